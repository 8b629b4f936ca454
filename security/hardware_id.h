#ifndef VANTORLEX_SECURITY_HARDWARE_ID_H_
#define VANTORLEX_SECURITY_HARDWARE_ID_H_

#include <string>

namespace security {

// Either the 64-digit device identifier or the message of the failure.
struct HardwareIdResult {
  bool ok = false;
  std::string identifier;
  std::string failure_message;
};

HardwareIdResult ComputeHardwareId();

}  // namespace security

#endif  // VANTORLEX_SECURITY_HARDWARE_ID_H_
