#ifndef VANTORLEX_SECURITY_SESSION_TOKEN_VAULT_H_
#define VANTORLEX_SECURITY_SESSION_TOKEN_VAULT_H_

#include <optional>
#include <string>

namespace security {

// The one session token, kept as a generic credential of the current user.
// The token is an opaque byte string; none of these operations throws.

// True when the credential store accepted the token.
[[nodiscard]] bool StoreSessionToken(const std::string& token);

// The stored token, or nothing when no record can be read.
[[nodiscard]] std::optional<std::string> ReadSessionToken();

void DeleteSessionToken();

}  // namespace security

#endif  // VANTORLEX_SECURITY_SESSION_TOKEN_VAULT_H_
