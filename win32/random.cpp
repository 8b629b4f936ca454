#include "win32/random.h"

#include <windows.h>
#include <bcrypt.h>

#include "win32/status.h"
#include "win32/unique_handle.h"

namespace win32 {

// bcrypt.dll is no KnownDLL: a module that imported it would load a copy
// planted beside the program. The launcher delay-loads it from System32;
// this takes it from there too, for every module that fills random bytes
// (the stand-in engine names its replies' new file with them). Nothing to
// fill is no failure, whatever CNG makes of an empty buffer.
bool FillRandom(std::span<std::uint8_t> bytes) {
  if (bytes.empty()) return true;
  const ModuleHandle bcrypt(LoadLibraryExW(L"bcrypt.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32));
  if (!bcrypt) return false;
  const auto generate = reinterpret_cast<decltype(&BCryptGenRandom)>(
      reinterpret_cast<void (*)()>(GetProcAddress(bcrypt.get(), "BCryptGenRandom")));
  return generate && NtSucceeded(generate(nullptr, bytes.data(), static_cast<ULONG>(bytes.size()),
                                          BCRYPT_USE_SYSTEM_PREFERRED_RNG));
}

}  // namespace win32
