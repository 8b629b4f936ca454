#ifndef VANTORLEX_PREVIEW_ENGINE_TEXT_H_
#define VANTORLEX_PREVIEW_ENGINE_TEXT_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace preview {

// Invalid input gives an empty result in both directions.
std::wstring Utf8ToWide(std::string_view text);
std::string WideToUtf8(std::wstring_view text);

// Lower-case hexadecimal, two digits per byte.
std::string ToHex(const std::vector<uint8_t>& bytes);
// Either case; nothing for an odd length or a character that is not a digit.
std::optional<std::vector<uint8_t>> FromHex(std::string_view hex);

}  // namespace preview

#endif  // VANTORLEX_PREVIEW_ENGINE_TEXT_H_
