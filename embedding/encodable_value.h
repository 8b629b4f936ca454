#ifndef VANTORLEX_EMBEDDING_ENCODABLE_VALUE_H_
#define VANTORLEX_EMBEDDING_ENCODABLE_VALUE_H_

#include <any>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace flutter {

class EncodableValue;

using EncodableList = std::vector<EncodableValue>;
using EncodableMap = std::map<EncodableValue, EncodableValue>;

// A value of a type the standard codec does not know; it never crosses the
// channel, but holds its place among the alternatives.
class CustomEncodableValue {
 public:
  explicit CustomEncodableValue(std::any value) : value_(std::move(value)) {}
  const std::any& value() const { return value_; }

  // Custom values have no order of their own; they compare by identity.
  bool operator<(const CustomEncodableValue& other) const { return this < &other; }
  bool operator==(const CustomEncodableValue& other) const { return this == &other; }

 private:
  std::any value_;
};

// The alternatives, in the order that fixes their indices.
using EncodableVariant = std::variant<std::monostate,               // 0 null
                                      bool,                         // 1
                                      int32_t,                      // 2
                                      int64_t,                      // 3
                                      double,                       // 4
                                      std::string,                  // 5 UTF-8
                                      std::vector<uint8_t>,         // 6
                                      std::vector<int32_t>,         // 7
                                      std::vector<int64_t>,         // 8
                                      std::vector<double>,          // 9
                                      EncodableList,                // 10
                                      EncodableMap,                 // 11
                                      CustomEncodableValue,         // 12
                                      std::vector<float>>;          // 13

class EncodableValue : public EncodableVariant {
 public:
  using EncodableVariant::EncodableVariant;
  using EncodableVariant::operator=;

  EncodableValue() = default;
  // Without this a string literal would become a bool.
  EncodableValue(const char* text) : EncodableVariant(std::string(text)) {}

  bool IsNull() const { return std::holds_alternative<std::monostate>(*this); }
};

}  // namespace flutter

#endif  // VANTORLEX_EMBEDDING_ENCODABLE_VALUE_H_
