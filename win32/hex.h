#ifndef VANTORLEX_WIN32_HEX_H_
#define VANTORLEX_WIN32_HEX_H_

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// Hexadecimal text for bytes: plain C++, no Windows call, so not in win32.
namespace text {

// Lower-case hexadecimal, two digits per byte, high four bits first.
[[nodiscard]] std::string ToHex(std::span<const std::uint8_t> bytes);
// Digits of either case; nothing for an odd length or any other character.
[[nodiscard]] std::optional<std::vector<std::uint8_t>> FromHex(std::string_view hex);

}  // namespace text

#endif  // VANTORLEX_WIN32_HEX_H_
