#ifndef VANTORLEX_EMBEDDING_METHOD_RESULT_H_
#define VANTORLEX_EMBEDDING_METHOD_RESULT_H_

#include <string>

#include "embedding/encodable_value.h"

namespace flutter {

// The error a call gets when something unexpected keeps its handler from
// answering, for example when its answer cannot be encoded.
inline constexpr char kInternalErrorCode[] = "internal";
inline constexpr char kInternalErrorMessage[] = "Unexpected failure";

// The reply handle of one call. Only the first answer counts; later ones are
// ignored. A handle released without an answer leaves the call unanswered.
class MethodResult {
 public:
  MethodResult() = default;
  virtual ~MethodResult() = default;
  MethodResult(const MethodResult&) = delete;
  MethodResult& operator=(const MethodResult&) = delete;

  void Success(const EncodableValue& result);
  void Success();
  void Error(const std::string& code, const std::string& message,
             const EncodableValue* details = nullptr);
  void NotImplemented();

 protected:
  // `result` is null for a success without a value.
  virtual void SuccessInternal(const EncodableValue* result) = 0;
  virtual void ErrorInternal(const std::string& code, const std::string& message,
                             const EncodableValue* details) = 0;
  virtual void NotImplementedInternal() = 0;

 private:
  [[nodiscard]] bool TakeAnswer();

  bool answered_ = false;
};

}  // namespace flutter

#endif  // VANTORLEX_EMBEDDING_METHOD_RESULT_H_
