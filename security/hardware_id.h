#ifndef VANTORLEX_SECURITY_HARDWARE_ID_H_
#define VANTORLEX_SECURITY_HARDWARE_ID_H_

#include <string>

#include "security/value_or_reason.h"

namespace security {

// The reasons ComputeHardwareId gives, as the UI receives them.
inline constexpr char kUnreadableGuidMessage[] = "Unable to read device identity";
inline constexpr char kSha256UnavailableMessage[] = "SHA-256 unavailable";

// The 64-digit hardware id (hardware_id_format.h says what it hashes), or
// one of the two reasons above. Throws std::bad_alloc when memory for the
// result or the hash object runs out, and nothing else.
[[nodiscard]] ValueOrReason<std::string> ComputeHardwareId();

}  // namespace security

#endif  // VANTORLEX_SECURITY_HARDWARE_ID_H_
