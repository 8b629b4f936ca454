/*
 * Converts between UTF-8 and UTF-16 in two passes: the first call measures the result, the second
 * fills a string of exactly that length.
 */
#include "win32/text.h"

#include <windows.h>

#include <climits>

namespace win32 {

std::optional<std::wstring> ToUtf16(std::string_view text) {
  // The Windows call rejects a zero length by returning 0, which would read as a failure below.
  if (text.empty()) return std::wstring();
  if (text.size() > INT_MAX) return std::nullopt;
  const int size = static_cast<int>(text.size());
  // The explicit size means no terminator is needed or counted: the two UTF-8 bytes of "é" measure
  // as 1 unit.
  const int length =
      MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), size, nullptr, 0);
  if (length <= 0) return std::nullopt;
  std::wstring wide(static_cast<size_t>(length), L'\0');
  if (MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), size, wide.data(), length) !=
      length) {
    return std::nullopt;
  }
  return wide;
}

std::optional<std::string> ToUtf8(std::wstring_view text) {
  if (text.empty()) return std::string();
  if (text.size() > INT_MAX) return std::nullopt;
  const int size = static_cast<int>(text.size());
  const int length = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text.data(), size, nullptr,
                                         0, nullptr, nullptr);
  if (length <= 0) return std::nullopt;
  std::string narrow(static_cast<size_t>(length), '\0');
  // A count other than the measured one is treated as failure, so no partly filled string is
  // returned.
  if (WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text.data(), size, narrow.data(), length,
                          nullptr, nullptr) != length) {
    return std::nullopt;
  }
  return narrow;
}

}  // namespace win32
