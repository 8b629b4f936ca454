#ifndef VANTORLEX_WIN32_STATUS_H_
#define VANTORLEX_WIN32_STATUS_H_

#include <windows.h>

namespace win32 {

// The one place where a CNG status becomes success or failure: negative
// NTSTATUS values are errors, everything else (warnings included) is not.
[[nodiscard]] inline bool NtSucceeded(LONG status) { return status >= 0; }

// The one place where a registry status becomes success or failure.
[[nodiscard]] inline bool RegSucceeded(LSTATUS status) { return status == ERROR_SUCCESS; }

// A Windows error code as the answer of a step, carried as a value, as the
// standard library's file system layer answers: the last error would be
// changed by whatever runs next (a destructor that closes a handle, a wait
// before another try). True when it holds an error, as std::error_code.
class [[nodiscard]] ErrorCode {
 public:
  constexpr ErrorCode() = default;
  constexpr explicit ErrorCode(DWORD code) : code_(code) {}
  // The last error, read at once.
  [[nodiscard]] static ErrorCode Last() { return ErrorCode(GetLastError()); }

  [[nodiscard]] constexpr DWORD code() const { return code_; }
  constexpr explicit operator bool() const { return code_ != ERROR_SUCCESS; }
  constexpr bool operator==(const ErrorCode&) const = default;

 private:
  DWORD code_ = ERROR_SUCCESS;
};

// How older Windows versions, some file systems and redirectors, and Wine
// refuse a kind of file information they do not know, as opposed to
// failing to give or take it.
[[nodiscard]] inline bool IsUnknownInformationClass(DWORD error) {
  return error == ERROR_INVALID_PARAMETER || error == ERROR_INVALID_FUNCTION ||
         error == ERROR_NOT_SUPPORTED;
}

}  // namespace win32

#endif  // VANTORLEX_WIN32_STATUS_H_
