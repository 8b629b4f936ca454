#ifndef VANTORLEX_WIN32_FILE_IDENTITY_H_
#define VANTORLEX_WIN32_FILE_IDENTITY_H_

#include <windows.h>

#include <array>
#include <optional>
#include <string>

namespace win32 {

// One file whatever names it (letter case, relative, ".\", Linux and Windows
// forms under Wine, a hard link or a symbolic link): its volume and its id
// there. Writing to one name of a file destroys what the others hold.
struct FileIdentity {
  ULONGLONG volume;
  std::array<BYTE, 16> id;
  bool operator==(const FileIdentity&) const = default;
};

// The identity of an open file: the 128-bit id, since the older 64-bit index
// is not unique on ReFS; that one only where the file system has no other.
// Nothing when neither can be read.
[[nodiscard]] std::optional<FileIdentity> IdentityOf(HANDLE file);

// The identity of the existing file at `path`, opened for attributes only,
// which needs no read permission and passes any share mode: a file that
// another process holds without sharing still shows as itself.
[[nodiscard]] std::optional<FileIdentity> IdentityAt(const std::wstring& path);

// True when both paths open one existing file. False when either identity
// cannot be read, so a caller that must not write over the first file checks
// again through the handles it uses.
[[nodiscard]] bool AreSameFile(const std::wstring& first, const std::wstring& second);

}  // namespace win32

#endif  // VANTORLEX_WIN32_FILE_IDENTITY_H_
