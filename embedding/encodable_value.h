#ifndef VANTORLEX_EMBEDDING_ENCODABLE_VALUE_H_
#define VANTORLEX_EMBEDDING_ENCODABLE_VALUE_H_

#include <algorithm>
#include <any>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace flutter {

class EncodableValue;

// The order of map keys. The variant's own ordering cannot serve: in C++20
// its operator<=> asks whether the list alternative is comparable, which
// asks the same of the value again, and the compiler rejects the cycle.
struct EncodableValueLess {
  bool operator()(const EncodableValue& left, const EncodableValue& right) const;
};

using EncodableList = std::vector<EncodableValue>;
using EncodableMap = std::map<EncodableValue, EncodableValue, EncodableValueLess>;

// A value of a type the standard codec does not know; it never crosses the
// channel, but holds its place among the alternatives.
class CustomEncodableValue {
 public:
  explicit CustomEncodableValue(std::any value) : value_(std::move(value)) {}
  const std::any& value() const { return value_; }

  // Custom values have no order of their own; they compare by identity.
  bool operator<(const CustomEncodableValue& other) const {
    return std::less<const CustomEncodableValue*>()(this, &other);
  }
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

// By alternative first, then by content.
inline bool EncodableValueLess::operator()(const EncodableValue& left,
                                           const EncodableValue& right) const {
  if (left.index() != right.index()) return left.index() < right.index();
  return std::visit(
      [&right](const auto& item) {
        using Item = std::decay_t<decltype(item)>;
        const Item& other = std::get<Item>(right);
        if constexpr (std::is_same_v<Item, EncodableList>) {
          return std::lexicographical_compare(item.begin(), item.end(), other.begin(), other.end(),
                                              EncodableValueLess());
        } else if constexpr (std::is_same_v<Item, EncodableMap>) {
          return std::lexicographical_compare(
              item.begin(), item.end(), other.begin(), other.end(),
              [](const auto& a, const auto& b) {
                const EncodableValueLess less;
                if (less(a.first, b.first)) return true;
                if (less(b.first, a.first)) return false;
                return less(a.second, b.second);
              });
        } else {
          return item < other;
        }
      },
      static_cast<const EncodableVariant&>(left));
}

}  // namespace flutter

#endif  // VANTORLEX_EMBEDDING_ENCODABLE_VALUE_H_
