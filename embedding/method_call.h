#ifndef VANTORLEX_EMBEDDING_METHOD_CALL_H_
#define VANTORLEX_EMBEDDING_METHOD_CALL_H_

#include <memory>
#include <string>
#include <utility>

#include "embedding/encodable_value.h"

namespace flutter {

// One incoming call: a UTF-8 method name and arguments that may be absent.
class MethodCall {
 public:
  MethodCall(std::string method_name, std::unique_ptr<EncodableValue> arguments)
      : method_name_(std::move(method_name)), arguments_(std::move(arguments)) {}

  const std::string& method_name() const { return method_name_; }
  // Null when the call carries no arguments.
  const EncodableValue* arguments() const { return arguments_.get(); }

 private:
  std::string method_name_;
  std::unique_ptr<EncodableValue> arguments_;
};

}  // namespace flutter

#endif  // VANTORLEX_EMBEDDING_METHOD_CALL_H_
