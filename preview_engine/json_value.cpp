#include "preview_engine/json_value.h"

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

#include "preview_engine/script_format.h"
#include "text/hex.h"
#include "win32/text.h"

namespace preview {

namespace {

using flutter::EncodableList;
using flutter::EncodableMap;
using flutter::EncodableValue;
namespace format = script_format;

// The tag must be the only key: an object with "$bytes" and a second key is an ordinary map.
[[nodiscard]] bool IsTaggedObject(const Json& json, const char* tag) {
  return json.is_object() && json.size() == 1 && json.contains(tag);
}

// The channel's values tell 32-bit from 64-bit integers, so the smallest that fits is chosen:
// 2147483647 becomes an int32_t, 2147483648 stays an int64_t.
EncodableValue IntegerToValue(int64_t number) {
  if (number >= std::numeric_limits<int32_t>::min() &&
      number <= std::numeric_limits<int32_t>::max()) {
    return static_cast<int32_t>(number);
  }
  return number;
}

EncodableValue UnsignedToValue(uint64_t number) {
  // Checked before the cast, which would turn 9223372036854775808 into a negative number.
  if (number > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) {
    throw JsonMappingError(IntegerOutOfRange(std::to_string(number)));
  }
  return IntegerToValue(static_cast<int64_t>(number));
}

EncodableValue BytesToValue(const Json& hex) {
  if (!hex.is_string()) throw JsonMappingError("\"$bytes\" needs a hex string");
  const std::string& digits = hex.get_ref<const std::string&>();
  if (const char* fault = HexFault(digits)) {
    throw JsonMappingError(std::string("\"$bytes\" is ") + fault);
  }
  return text::FromHex(digits).value();
}

// A key given twice is refused, as in an object: one of the two would be
// dropped unseen.
EncodableValue PairsToMap(const Json& pairs) {
  if (!pairs.is_array()) throw JsonMappingError("\"$map\" needs an array of [key, value] pairs");
  EncodableMap map;
  for (const Json& pair : pairs) {
    if (!pair.is_array() || pair.size() != 2) {
      throw JsonMappingError("\"$map\" needs an array of [key, value] pairs");
    }
    if (!map.try_emplace(JsonToValue(pair[0]), JsonToValue(pair[1])).second) {
      throw JsonMappingError("the key " + pair[0].dump() + " is given twice in one \"$map\"");
    }
  }
  return map;
}

EncodableValue ObjectToMap(const Json& object) {
  EncodableMap map;
  for (const auto& [key, value] : object.items())
    map.insert_or_assign(EncodableValue(key), JsonToValue(value));
  return map;
}

// An object with one tag as its only key would read back as tagged.
[[nodiscard]] bool MapFitsObject(const EncodableMap& map) {
  for (const auto& [key, value] : map) {
    if (!std::holds_alternative<std::string>(key)) return false;
  }
  if (map.size() != 1) return true;
  const std::string& key = std::get<std::string>(map.begin()->first);
  return key != format::kBytesTag && key != format::kMapTag;
}

// A map from "x" to 1 becomes {"x": 1}, while one from 1 to "a" becomes {"$map": [[1, "a"]]}. A
// map whose sole key is "$bytes" also takes the pair form, or it would be read back as bytes.
Json MapToJson(const EncodableMap& map) {
  if (MapFitsObject(map)) {
    Json object = Json::object();
    for (const auto& [key, value] : map) object[std::get<std::string>(key)] = ValueToJson(value);
    return object;
  }
  Json pairs = Json::array();
  // Json::array is spelled out because a bare braced list can turn into an object when its
  // elements are themselves pairs that begin with a string.
  for (const auto& [key, value] : map)
    pairs.push_back(Json::array({ValueToJson(key), ValueToJson(value)}));
  return Json{{format::kMapTag, std::move(pairs)}};
}

// A number as written, for an error line: whole up to kWholeNumber
// characters; beyond, its first kShownCharacters and `size` (how many digits
// or characters it has), so that thousands of digits do not come back whole.
constexpr size_t kWholeNumber = 24;
constexpr size_t kShownCharacters = 20;

std::string Shortened(std::string_view written, const std::string& size) {
  if (written.size() <= kWholeNumber) return std::string(written);
  return std::string(written.substr(0, kShownCharacters)) + "... (" + size + ")";
}

}  // namespace

std::string IntegerOutOfRange(std::string_view written) {
  const size_t digits = written.size() - (written.starts_with('-') ? 1 : 0);
  return "the integer " + Shortened(written, std::to_string(digits) + " digits") +
         " is out of range: the channel takes integers from " +
         std::to_string(std::numeric_limits<int64_t>::min()) + " to " +
         std::to_string(std::numeric_limits<int64_t>::max());
}

std::string NumberOutOfRange(std::string_view written) {
  return "the number " + Shortened(written, std::to_string(written.size()) + " characters") +
         " is out of range: the channel takes numbers from about -1.8e308 to 1.8e308";
}

const char* HexFault(std::string_view hex) {
  if (!text::IsHexDigits(hex)) return "not hex";
  if (hex.size() % 2 != 0) return "not an even number of hex digits";
  return nullptr;
}

EncodableValue JsonToValue(const Json& json) {
  switch (json.type()) {
    case Json::value_t::null:
      return EncodableValue();
    case Json::value_t::boolean:
      return json.get<bool>();
    case Json::value_t::number_integer:
      return IntegerToValue(json.get<int64_t>());
    // The parser stores integers without a minus sign as unsigned, so 5 arrives here and -5 in the
    // case above; both end in IntegerToValue.
    case Json::value_t::number_unsigned:
      return UnsignedToValue(json.get<uint64_t>());
    case Json::value_t::number_float:
      return json.get<double>();
    case Json::value_t::string:
      return json.get<std::string>();
    case Json::value_t::array: {
      EncodableList list;
      for (const Json& item : json) list.push_back(JsonToValue(item));
      return list;
    }
    case Json::value_t::object:
      if (IsTaggedObject(json, format::kBytesTag)) return BytesToValue(json[format::kBytesTag]);
      if (IsTaggedObject(json, format::kMapTag)) return PairsToMap(json[format::kMapTag]);
      return ObjectToMap(json);
    // Binary and discarded values, which parsed JSON text does not contain.
    default:
      throw JsonMappingError("JSON of this kind has no value");
  }
}

Json ValueToJson(const EncodableValue& value) {
  return std::visit(
      [](const auto& item) -> Json {
        using Item = std::decay_t<decltype(item)>;
        if constexpr (std::is_same_v<Item, std::monostate>) {
          return nullptr;
        } else if constexpr (std::is_same_v<Item, std::vector<uint8_t>>) {
          return Json{{format::kBytesTag, text::ToHex(item)}};
        } else if constexpr (std::is_same_v<Item, EncodableList>) {
          Json array = Json::array();
          for (const EncodableValue& element : item) array.push_back(ValueToJson(element));
          return array;
        } else if constexpr (std::is_same_v<Item, EncodableMap>) {
          return MapToJson(item);
        } else if constexpr (std::is_same_v<Item, flutter::CustomEncodableValue>) {
          return nullptr;  // never decoded from the channel
        } else {
          // Booleans, numbers and strings convert directly. A typed vector of numbers becomes a
          // plain array, which reads back as a list and not as the same vector type.
          return Json(item);
        }
      },
      static_cast<const flutter::EncodableVariant&>(value));
}

}  // namespace preview
