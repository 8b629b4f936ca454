#ifndef VANTORLEX_WIN32_TEXT_H_
#define VANTORLEX_WIN32_TEXT_H_

#include <optional>
#include <string>
#include <string_view>

namespace win32 {

// Strict conversions between UTF-8 and UTF-16: an invalid sequence (or a text
// too long for the Windows calls) gives nothing, never replacement characters.
// An empty text converts to an empty one.
[[nodiscard]] std::optional<std::wstring> ToUtf16(std::string_view text);
[[nodiscard]] std::optional<std::string> ToUtf8(std::wstring_view text);

}  // namespace win32

#endif  // VANTORLEX_WIN32_TEXT_H_
