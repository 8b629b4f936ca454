#ifndef VANTORLEX_EMBEDDING_ENCODABLE_VALUE_H_
#define VANTORLEX_EMBEDDING_ENCODABLE_VALUE_H_

#include <algorithm>
#include <any>
#include <bit>
#include <compare>
#include <cstdint>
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
  std::strong_ordering operator<=>(const CustomEncodableValue& other) const {
    return std::compare_three_way()(this, &other);
  }
  bool operator==(const CustomEncodableValue& other) const { return this == &other; }

 private:
  std::any value_;
};

// The alternatives, in the order that fixes their indices.
using EncodableVariant = std::variant<std::monostate,        // 0 null
                                      bool,                  // 1
                                      int32_t,               // 2
                                      int64_t,               // 3
                                      double,                // 4
                                      std::string,           // 5 UTF-8
                                      std::vector<uint8_t>,  // 6
                                      std::vector<int32_t>,  // 7
                                      std::vector<int64_t>,  // 8
                                      std::vector<double>,   // 9
                                      EncodableList,         // 10
                                      EncodableMap,          // 11
                                      CustomEncodableValue,  // 12
                                      std::vector<float>>;   // 13

class EncodableValue : public EncodableVariant {
 public:
  using EncodableVariant::EncodableVariant;
  using EncodableVariant::operator=;

  EncodableValue() = default;
  // Without this a string literal would become a bool.
  EncodableValue(const char* text) : EncodableVariant(std::string(text)) {}

  [[nodiscard]] bool IsNull() const { return std::holds_alternative<std::monostate>(*this); }
};

namespace encodable_order {

// IEEE 754 totalOrder as a signed integer: the bits, with those of negative
// numbers below the sign flipped so that they count the other way. -0 comes
// before +0, and NaNs sort by sign and payload beyond the infinities.
inline int64_t TotalOrderKey(double value) {
  const auto bits = std::bit_cast<int64_t>(value);
  return bits ^ static_cast<int64_t>(static_cast<uint64_t>(bits >> 63) >> 1);
}
inline int32_t TotalOrderKey(float value) {
  const auto bits = std::bit_cast<int32_t>(value);
  return bits ^ static_cast<int32_t>(static_cast<uint32_t>(bits >> 31) >> 1);
}

// Lists of every kind and maps compare element by element.
template <typename Item>
inline constexpr bool kIsSequence = false;
template <typename Item>
inline constexpr bool kIsSequence<std::vector<Item>> = true;
template <>
inline constexpr bool kIsSequence<EncodableMap> = true;

inline std::strong_ordering Compare(const EncodableValue& left, const EncodableValue& right);

// One three-way comparison per level: asking "less?" both ways of equal items
// would double the work at every level of nesting.
template <typename Item>
std::strong_ordering CompareItems(const Item& left, const Item& right) {
  if constexpr (std::is_floating_point_v<Item>) {
    return TotalOrderKey(left) <=> TotalOrderKey(right);
  } else if constexpr (std::is_same_v<Item, EncodableValue>) {
    return Compare(left, right);
  } else if constexpr (std::is_same_v<Item, EncodableMap::value_type>) {
    const std::strong_ordering keys = Compare(left.first, right.first);
    return keys != 0 ? keys : Compare(left.second, right.second);
  } else if constexpr (kIsSequence<Item>) {
    return std::lexicographical_compare_three_way(left.begin(), left.end(), right.begin(),
                                                  right.end(),
                                                  CompareItems<typename Item::value_type>);
  } else {
    return left <=> right;
  }
}

// By alternative first, then by content.
inline std::strong_ordering Compare(const EncodableValue& left, const EncodableValue& right) {
  if (left.index() != right.index()) return left.index() <=> right.index();
  return std::visit(
      [&right](const auto& item) {
        using Item = std::decay_t<decltype(item)>;
        return CompareItems(item, std::get<Item>(right));
      },
      static_cast<const EncodableVariant&>(left));
}

}  // namespace encodable_order

// A strict total order, so that any keys a message holds make a valid map and
// only true repeats are repeats.
inline bool EncodableValueLess::operator()(const EncodableValue& left,
                                           const EncodableValue& right) const {
  return encodable_order::Compare(left, right) < 0;
}

}  // namespace flutter

#endif  // VANTORLEX_EMBEDDING_ENCODABLE_VALUE_H_
