#ifndef VANTORLEX_SECURITY_SECURITY_CHANNEL_H_
#define VANTORLEX_SECURITY_SECURITY_CHANNEL_H_

#include <memory>

#include "embedding/method_call.h"
#include "embedding/method_result.h"

namespace security {

// Serves one call of the security channel and answers it exactly once.
void HandleSecurityCall(const flutter::MethodCall& call,
                        std::unique_ptr<flutter::MethodResult> result);

}  // namespace security

#endif  // VANTORLEX_SECURITY_SECURITY_CHANNEL_H_
