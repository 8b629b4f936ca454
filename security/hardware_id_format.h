#ifndef VANTORLEX_SECURITY_HARDWARE_ID_FORMAT_H_
#define VANTORLEX_SECURITY_HARDWARE_ID_FORMAT_H_

#include <cstddef>

namespace security {

// The hardware id is SHA-256 over the UTF-16LE units of
// <MachineGuid> "|" <C: serial in decimal> "|Mostrevel-DKEY-q4", without a
// terminator, written as 64 lower-case hex digits.
inline constexpr const wchar_t* kMachineGuidKey = L"SOFTWARE\\Microsoft\\Cryptography";
inline constexpr const wchar_t* kMachineGuidValue = L"MachineGuid";
inline constexpr size_t kMachineGuidBufferBytes = 512;
inline constexpr const wchar_t* kSystemVolumeRoot = L"C:\\";
inline constexpr wchar_t kHardwareIdSeparator = L'|';
inline constexpr wchar_t kHardwareIdSuffix[] = L"|Mostrevel-DKEY-q4";

}  // namespace security

#endif  // VANTORLEX_SECURITY_HARDWARE_ID_FORMAT_H_
