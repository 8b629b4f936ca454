#include "win32/random.h"

#include <windows.h>
#include <bcrypt.h>

#include "win32/status.h"

namespace win32 {

// Nothing to fill is no failure, whatever CNG makes of an empty buffer.
bool FillRandom(std::span<std::uint8_t> bytes) {
  return bytes.empty() ||
         NtSucceeded(BCryptGenRandom(nullptr, bytes.data(), static_cast<ULONG>(bytes.size()),
                                     BCRYPT_USE_SYSTEM_PREFERRED_RNG));
}

}  // namespace win32
