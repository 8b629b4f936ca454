#ifndef VANTORLEX_SECURITY_DEVICE_IDENTITY_FORMAT_H_
#define VANTORLEX_SECURITY_DEVICE_IDENTITY_FORMAT_H_

#include <cstddef>

namespace security {

// The device identifier is SHA-256 over the UTF-16LE units of
// <MachineGuid> "|" <C: serial in decimal> "|Mostrevel-DKEY-q4", without a
// terminator, written as 64 lower-case hex digits.
inline constexpr const wchar_t* kMachineGuidKey = L"SOFTWARE\\Microsoft\\Cryptography";
inline constexpr const wchar_t* kMachineGuidValue = L"MachineGuid";
inline constexpr size_t kMachineGuidBufferBytes = 512;
inline constexpr const wchar_t* kSystemVolumeRoot = L"C:\\";
inline constexpr wchar_t kIdentitySeparator = L'|';
inline constexpr wchar_t kIdentitySuffix[] = L"|Mostrevel-DKEY-q4";

inline constexpr const char* kUnreadableIdentityMessage = "Unable to read device identity";
inline constexpr const char* kSha256UnavailableMessage = "SHA-256 unavailable";

}  // namespace security

#endif  // VANTORLEX_SECURITY_DEVICE_IDENTITY_FORMAT_H_
