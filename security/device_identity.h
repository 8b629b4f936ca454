#ifndef VANTORLEX_SECURITY_DEVICE_IDENTITY_H_
#define VANTORLEX_SECURITY_DEVICE_IDENTITY_H_

#include <string>

namespace security {

// Either the 64-digit device identifier or the message of the failure.
struct DeviceIdentityResult {
  bool ok = false;
  std::string identifier;
  std::string failure_message;
};

// Failures come back in the result; throws std::bad_alloc when memory for the
// result or the hash object runs out, and nothing else.
[[nodiscard]] DeviceIdentityResult ComputeHardwareId();

}  // namespace security

#endif  // VANTORLEX_SECURITY_DEVICE_IDENTITY_H_
