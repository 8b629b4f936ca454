#ifndef VANTORLEX_TEXT_HEX_H_
#define VANTORLEX_TEXT_HEX_H_

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace text {

// Lower-case hexadecimal, two digits per byte, high four bits first.
[[nodiscard]] std::string ToHex(std::span<const std::uint8_t> bytes);
// Digits of either case; nothing for an odd length or any other character.
[[nodiscard]] std::optional<std::vector<std::uint8_t>> FromHex(std::string_view hex);
// Whether every character is a digit FromHex takes; true for none at all.
// With an even count, FromHex takes the whole.
[[nodiscard]] bool IsHexDigits(std::string_view text);

}  // namespace text

#endif  // VANTORLEX_TEXT_HEX_H_
