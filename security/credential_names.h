#ifndef VANTORLEX_SECURITY_CREDENTIAL_NAMES_H_
#define VANTORLEX_SECURITY_CREDENTIAL_NAMES_H_

#include <windows.h>

namespace security {

// The one generic credential that holds the session token. Other versions of
// the launcher read and write the same record, so these never change.
inline constexpr const wchar_t* kSessionTokenTargetName = L"Vantorlex.Launcher.DiscordSession";
inline constexpr const wchar_t* kSessionTokenUserName = L"Discord";

// The store's blob limit since Windows Vista (5 x 512 bytes); MinGW's
// wincred.h still carries the older 512 as CRED_MAX_CREDENTIAL_BLOB_SIZE.
inline constexpr DWORD kMaxCredentialBlobSize = 5 * 512;

}  // namespace security

#endif  // VANTORLEX_SECURITY_CREDENTIAL_NAMES_H_
