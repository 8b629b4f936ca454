#ifndef VANTORLEX_WIN32_RANDOM_H_
#define VANTORLEX_WIN32_RANDOM_H_

#include <cstdint>
#include <span>

namespace win32 {

// Fills `bytes` from the system's preferred random number generator
// (BCryptGenRandom, found by GetProcAddress in bcrypt.dll from System32),
// fit for keys and nonces. False when the system cannot give them.
[[nodiscard]] bool FillRandom(std::span<std::uint8_t> bytes);

}  // namespace win32

#endif  // VANTORLEX_WIN32_RANDOM_H_
