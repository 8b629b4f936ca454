// Where the launcher's delay-loaded system libraries come from.
//
// Windows looks for a library that is no KnownDLL in the program's folder
// first, so a copy planted beside the executable would load into the process
// that holds the keys. The build delay-loads every such library the launcher
// imports (cmake/system_dll_imports.cmake), and this hook loads each from
// System32 alone. The process-wide search order stays as it is: the engine
// library is the application's own and loads its files from the bundle.
//
// It is linked as an object of its own, never from a static library: the
// runtime's delay-load helper would otherwise take its own empty hook. It
// calls kernel32 only, which is a KnownDLL.

#include <windows.h>
#include <delayimp.h>

namespace {

// What the delay-load helper raises for a library it cannot load.
constexpr DWORD kLibraryNotFound = VcppException(ERROR_SEVERITY_ERROR, ERROR_MOD_NOT_FOUND);

FARPROC WINAPI LoadFromSystem32(unsigned notification, PDelayLoadInfo info) {
  if (notification != dliNotePreLoadLibrary) return nullptr;
  // The names come from the import table, plain ASCII.
  HMODULE library = LoadLibraryExA(info->szDll, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  if (library == nullptr) {
    // Answering nothing would make the helper search by name after all, the
    // program's folder first. Fail as the helper fails for a missing library,
    // but for good: should a handler resume even so, the process ends here.
    info->dwLastError = GetLastError();
    ULONG_PTR argument = reinterpret_cast<ULONG_PTR>(info);
    RaiseException(kLibraryNotFound, EXCEPTION_NONCONTINUABLE, 1, &argument);
    TerminateProcess(GetCurrentProcess(), kLibraryNotFound);
  }
  return reinterpret_cast<FARPROC>(library);
}

// Newer MSVC headers declare the hook const, so that nothing can change it
// once the program runs, unless DELAYIMP_INSECURE_WRITABLE_HOOKS asks for
// the old form; MinGW's declares it writable. The definition takes the form
// of its header's declaration.
#if defined(_MSC_VER) && !defined(DELAYIMP_INSECURE_WRITABLE_HOOKS)
using NotifyHook = const PfnDliHook;
#else
using NotifyHook = PfnDliHook;
#endif

}  // namespace

extern "C" {
NotifyHook __pfnDliNotifyHook2 = LoadFromSystem32;
}
