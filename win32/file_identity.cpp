#include "win32/file_identity.h"

#include <windows.h>

#include <optional>

#include "win32/unique_handle.h"

namespace win32 {

namespace {

struct FileIdentity {
  DWORD volume;
  DWORD index_high;
  DWORD index_low;
  bool operator==(const FileIdentity&) const = default;
};

// Asks for attributes only, which needs no read permission and passes any
// share mode: a file that another process holds without sharing still shows
// as itself.
std::optional<FileIdentity> IdentityOf(const std::wstring& path) {
  const FileHandle file(CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, 0, nullptr));
  BY_HANDLE_FILE_INFORMATION info;
  if (!file || !GetFileInformationByHandle(file.get(), &info)) return std::nullopt;
  return FileIdentity{info.dwVolumeSerialNumber, info.nFileIndexHigh, info.nFileIndexLow};
}

}  // namespace

bool NameOneFile(const std::wstring& first, const std::wstring& second) {
  const std::optional<FileIdentity> identity = IdentityOf(first);
  return identity && identity == IdentityOf(second);
}

}  // namespace win32
