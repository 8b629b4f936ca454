#ifndef VANTORLEX_WIN32_FILE_IDENTITY_H_
#define VANTORLEX_WIN32_FILE_IDENTITY_H_

#include <string>

namespace win32 {

// True when both paths open one existing file: any spelling (letter case,
// relative, ".\", Linux and Windows forms under Wine), a hard link or a
// symbolic link. Writing to one of them would destroy the other.
[[nodiscard]] bool NameOneFile(const std::wstring& first, const std::wstring& second);

}  // namespace win32

#endif  // VANTORLEX_WIN32_FILE_IDENTITY_H_
