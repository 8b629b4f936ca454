#ifndef VANTORLEX_SECURITY_VALUE_OR_REASON_H_
#define VANTORLEX_SECURITY_VALUE_OR_REASON_H_

#include <string>
#include <utility>
#include <variant>

namespace security {

// What a step whose failure a person reads gives back: its value, or the
// reason it has none, in words (the hardware id's reply to the UI, make
// seal's message). Inside the package library a failure is an Outcome
// instead; a thin Windows call gives a bool or an optional.
template <typename Value>
class ValueOrReason {
 public:
  ValueOrReason(Value value) : content_(std::in_place_index<0>, std::move(value)) {}

  [[nodiscard]] static ValueOrReason Failure(std::string reason) {
    return ValueOrReason(FailureTag{}, std::move(reason));
  }

  [[nodiscard]] bool has_value() const { return content_.index() == 0; }
  // Only when has_value().
  [[nodiscard]] Value& value() { return std::get<0>(content_); }
  [[nodiscard]] const Value& value() const { return std::get<0>(content_); }
  // Only when !has_value().
  [[nodiscard]] const std::string& reason() const { return std::get<1>(content_); }

 private:
  struct FailureTag {};
  ValueOrReason(FailureTag, std::string reason)
      : content_(std::in_place_index<1>, std::move(reason)) {}

  // By index: the value may be a string too.
  std::variant<Value, std::string> content_;
};

}  // namespace security

#endif  // VANTORLEX_SECURITY_VALUE_OR_REASON_H_
