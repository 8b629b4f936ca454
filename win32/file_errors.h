#ifndef VANTORLEX_WIN32_FILE_ERRORS_H_
#define VANTORLEX_WIN32_FILE_ERRORS_H_

#include <windows.h>

#include <string>

namespace win32 {

// Why a call on the file at `path` failed, in plain words for whoever named
// it ("there is no such folder", "the disk is full"), from the error that the
// call left (GetLastError). A refusal, ERROR_ACCESS_DENIED, is told apart by
// what stands at the path: a folder, a read-only file, or neither.
[[nodiscard]] std::string FileErrorReason(DWORD error, const std::wstring& path);

}  // namespace win32

#endif  // VANTORLEX_WIN32_FILE_ERRORS_H_
