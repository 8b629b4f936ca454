/*
 * Lets the first answer to a call through to the subclass hook and drops the others.
 */
#include "embedding/method_result.h"

namespace flutter {

void MethodResult::Success(const EncodableValue& result) {
  if (TakeAnswer()) SuccessInternal(&result);
}

void MethodResult::Success() {
  if (TakeAnswer()) SuccessInternal(nullptr);
}

void MethodResult::Error(const std::string& code, const std::string& message,
                         const EncodableValue* details) {
  if (TakeAnswer()) ErrorInternal(code, message, details);
}

void MethodResult::NotImplemented() {
  if (TakeAnswer()) NotImplementedInternal();
}

bool MethodResult::TakeAnswer() {
  if (answered_) return false;
  // Set before the hook runs, so an answer that throws is still spent.
  answered_ = true;
  return true;
}

}  // namespace flutter
