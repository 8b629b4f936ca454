#ifndef VANTORLEX_PREVIEW_ENGINE_JSON_VALUE_H_
#define VANTORLEX_PREVIEW_ENGINE_JSON_VALUE_H_

#include <stdexcept>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "embedding/encodable_value.h"

namespace preview {

// Keeps keys in the order written, so reply lines read as they are built.
using Json = nlohmann::ordered_json;

class JsonMappingError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Integers in the 32-bit range become int32, larger ones int64, fractions
// double; objects become maps with string keys unless they are one of the
// tagged forms. Throws JsonMappingError for what has no value.
flutter::EncodableValue JsonToValue(const Json& json);

// Why a number that no channel value holds is refused, for an integer
// beyond 64 bits and for a number beyond a double, each as written (a long
// one cut to its first digits and how many it has).
std::string IntegerOutOfRange(std::string_view written);
std::string NumberOutOfRange(std::string_view written);

// Why `hex` spells no bytes ("not hex", "not an even number of hex
// digits"), or null when it does.
const char* HexFault(std::string_view hex);

// The inverse; typed number lists become plain arrays. A map is written as
// an object only when that reads back as the same map.
Json ValueToJson(const flutter::EncodableValue& value);

}  // namespace preview

#endif  // VANTORLEX_PREVIEW_ENGINE_JSON_VALUE_H_
