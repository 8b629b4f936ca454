#include "win32/file_identity.h"

#include <cstring>

#include "win32/unique_handle.h"

namespace win32 {

namespace {

// How older Windows versions and some file systems and redirectors refuse
// the query as unknown, as opposed to failing to answer it.
[[nodiscard]] bool LacksFileIdInfo(DWORD error) {
  return error == ERROR_INVALID_PARAMETER || error == ERROR_INVALID_FUNCTION ||
         error == ERROR_NOT_SUPPORTED;
}

[[nodiscard]] std::optional<FileIdentity> LegacyIdentityOf(HANDLE file) {
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(file, &info)) return std::nullopt;
  const ULONGLONG index = ULONGLONG{info.nFileIndexHigh} << 32 | info.nFileIndexLow;
  FileIdentity identity{info.dwVolumeSerialNumber, {}};
  std::memcpy(identity.id.data(), &index, sizeof(index));
  return identity;
}

}  // namespace

std::optional<FileIdentity> IdentityOf(HANDLE file) {
  FILE_ID_INFO info;
  if (!GetFileInformationByHandleEx(file, FileIdInfo, &info, sizeof(info))) {
    return LacksFileIdInfo(GetLastError()) ? LegacyIdentityOf(file) : std::nullopt;
  }
  FileIdentity identity{info.VolumeSerialNumber, {}};
  std::memcpy(identity.id.data(), info.FileId.Identifier, identity.id.size());
  return identity;
}

std::optional<FileIdentity> IdentityAt(const std::wstring& path) {
  const FileHandle file(CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, 0, nullptr));
  return file ? IdentityOf(file.get()) : std::nullopt;
}

bool AreSameFile(const std::wstring& first, const std::wstring& second) {
  const std::optional<FileIdentity> identity = IdentityAt(first);
  return identity && identity == IdentityAt(second);
}

}  // namespace win32
