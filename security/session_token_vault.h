#ifndef VANTORLEX_SECURITY_SESSION_TOKEN_VAULT_H_
#define VANTORLEX_SECURITY_SESSION_TOKEN_VAULT_H_

#include <optional>
#include <string>

namespace security {

// The one session token, kept as a generic credential of the current user.
// The token is an opaque byte string. The store's refusals come back as
// results; only reading needs memory of its own, for the token's copies.

// True when the credential store accepted the token.
[[nodiscard]] bool StoreSessionToken(const std::string& token) noexcept;

// The stored token, or nothing when no record can be read. Throws
// std::bad_alloc when memory for the token runs out, and nothing else.
[[nodiscard]] std::optional<std::string> ReadSessionToken();

void DeleteSessionToken() noexcept;

}  // namespace security

#endif  // VANTORLEX_SECURITY_SESSION_TOKEN_VAULT_H_
