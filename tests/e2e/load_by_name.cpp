// Loads each library named on the command line by its name alone, as Windows
// loads a program's imports: the program's folder first. Beside planted
// libraries it shows that they would be loaded. Exit code 0 when all loaded.

#include <windows.h>

#include <cwchar>

int wmain(int argc, wchar_t** argv) {
  for (int i = 1; i < argc; ++i) {
    if (LoadLibraryW(argv[i]) == nullptr) {
      std::fwprintf(stderr, L"%ls: not loaded (error %lu)\n", argv[i], GetLastError());
      return 1;
    }
  }
  return 0;
}
