#ifndef VANTORLEX_WIN32_TEXT_H_
#define VANTORLEX_WIN32_TEXT_H_

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace win32 {

// Strict conversions between UTF-8 and UTF-16: an invalid sequence (or a text
// too long for the Windows calls) gives nothing, never replacement characters.
// An empty text converts to an empty one.
[[nodiscard]] std::optional<std::wstring> Utf8ToWide(std::string_view text);
[[nodiscard]] std::optional<std::string> WideToUtf8(std::wstring_view text);

// Lower-case hexadecimal, two digits per byte, high four bits first.
[[nodiscard]] std::string ToHex(std::span<const std::uint8_t> bytes);
// Digits of either case; nothing for an odd length or any other character.
[[nodiscard]] std::optional<std::vector<std::uint8_t>> FromHex(std::string_view hex);

}  // namespace win32

#endif  // VANTORLEX_WIN32_TEXT_H_
