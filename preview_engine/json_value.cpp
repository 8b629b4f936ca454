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

[[nodiscard]] bool IsTaggedObject(const Json& json, const char* tag) {
  return json.is_object() && json.size() == 1 && json.contains(tag);
}

EncodableValue IntegerToValue(int64_t number) {
  if (number >= std::numeric_limits<int32_t>::min() &&
      number <= std::numeric_limits<int32_t>::max()) {
    return static_cast<int32_t>(number);
  }
  return number;
}

EncodableValue UnsignedToValue(uint64_t number) {
  if (number > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) {
    throw JsonMappingError(IntegerOutOfRange(std::to_string(number)));
  }
  return IntegerToValue(static_cast<int64_t>(number));
}

EncodableValue BytesToValue(const Json& hex) {
  if (!hex.is_string()) throw JsonMappingError("\"$bytes\" needs a hex string");
  std::optional<std::vector<uint8_t>> bytes = text::FromHex(hex.get_ref<const std::string&>());
  if (!bytes) throw JsonMappingError("\"$bytes\" is not an even number of hex digits");
  return std::move(*bytes);
}

EncodableValue PairsToMap(const Json& pairs) {
  if (!pairs.is_array()) throw JsonMappingError("\"$map\" needs an array of [key, value] pairs");
  EncodableMap map;
  for (const Json& pair : pairs) {
    if (!pair.is_array() || pair.size() != 2) {
      throw JsonMappingError("\"$map\" needs an array of [key, value] pairs");
    }
    map.insert_or_assign(JsonToValue(pair[0]), JsonToValue(pair[1]));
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

Json MapToJson(const EncodableMap& map) {
  if (MapFitsObject(map)) {
    Json object = Json::object();
    for (const auto& [key, value] : map) object[std::get<std::string>(key)] = ValueToJson(value);
    return object;
  }
  Json pairs = Json::array();
  for (const auto& [key, value] : map)
    pairs.push_back(Json::array({ValueToJson(key), ValueToJson(value)}));
  return Json{{format::kMapTag, std::move(pairs)}};
}

}  // namespace

std::string IntegerOutOfRange(std::string_view written) {
  return "the integer " + std::string(written) + " is out of range: the channel takes integers from " +
         std::to_string(std::numeric_limits<int64_t>::min()) + " to " +
         std::to_string(std::numeric_limits<int64_t>::max());
}

EncodableValue JsonToValue(const Json& json) {
  switch (json.type()) {
    case Json::value_t::null:
      return EncodableValue();
    case Json::value_t::boolean:
      return json.get<bool>();
    case Json::value_t::number_integer:
      return IntegerToValue(json.get<int64_t>());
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
          return Json(item);
        }
      },
      static_cast<const flutter::EncodableVariant&>(value));
}

}  // namespace preview
