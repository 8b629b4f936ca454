#include "win32/file_identity.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>
#include <vector>

#include "win32/status.h"
#include "win32/unique_handle.h"

namespace win32 {

namespace {

// One file as a name reports it: the volume and the file's id there.
struct FileIdentity {
  ULONGLONG volume;
  std::array<BYTE, 16> id;
  bool operator==(const FileIdentity&) const = default;
};

[[nodiscard]] std::optional<FileIdentity> LegacyIdentityOf(HANDLE file) {
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(file, &info)) return std::nullopt;
  const ULONGLONG index = ULONGLONG{info.nFileIndexHigh} << 32 | info.nFileIndexLow;
  FileIdentity identity{info.dwVolumeSerialNumber, {}};
  std::memcpy(identity.id.data(), &index, sizeof(index));
  return identity;
}

// The 128-bit id, since the older 64-bit index is not unique on ReFS; that
// one only where the file system has no other.
[[nodiscard]] std::optional<FileIdentity> IdentityOf(HANDLE file) {
  FILE_ID_INFO info;
  if (!GetFileInformationByHandleEx(file, FileIdInfo, &info, sizeof(info))) {
    return IsUnknownInformationClass(GetLastError()) ? LegacyIdentityOf(file) : std::nullopt;
  }
  FileIdentity identity{info.VolumeSerialNumber, {}};
  std::memcpy(identity.id.data(), info.FileId.Identifier, identity.id.size());
  return identity;
}

// Opened for attributes only, which needs no read permission, passes any
// share mode and, under Wine, does not wait on a FIFO.
[[nodiscard]] FileHandle OpenForAttributes(const std::wstring& path) {
  return FileHandle(CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr,
                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
}

[[nodiscard]] bool IsMissing(DWORD error) {
  return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

// Nothing when either identity cannot be read, or, unless `missing` is
// given, when nothing opens at `path`.
[[nodiscard]] std::optional<bool> SameIdentity(HANDLE file, const std::wstring& path,
                                               std::optional<bool> missing = std::nullopt) {
  const FileHandle other = OpenForAttributes(path);
  if (!other) return IsMissing(GetLastError()) ? missing : std::nullopt;
  const std::optional<FileIdentity> first = IdentityOf(file);
  const std::optional<FileIdentity> second = IdentityOf(other.get());
  if (!first || !second) return std::nullopt;
  return *first == *second;
}

// An open that denies readers, closed at once: only whether it could be
// opened counts. Only for a name known to lead to a disk file.
[[nodiscard]] Sharing ReadersAt(const std::wstring& path) {
  if (FileHandle(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                             nullptr, OPEN_EXISTING, 0, nullptr))) {
    return Sharing::kFree;
  }
  const DWORD error = GetLastError();
  if (error == ERROR_SHARING_VIOLATION) return Sharing::kHeld;
  return IsMissing(error) ? Sharing::kFree : Sharing::kCannotTell;
}

// For the path calls that answer the length of what they wrote when it
// fits, and the size that it needs otherwise; nothing when they fail.
template <typename Call>
[[nodiscard]] std::optional<std::wstring> PathFrom(Call call) {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = call(path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) return std::nullopt;
    const bool fits = length < path.size();
    path.resize(length);
    if (fits) return path;
  }
}

// Windows turns NUL, CON or COM1 in any folder into a name in the device
// namespace (\\.\NUL); \\?\ names a disk file only through a drive letter or
// UNC\.
[[nodiscard]] std::optional<PathKind> DeviceKindAt(const std::wstring& path) {
  const std::optional<std::wstring> full = FullPathAt(path);
  if (!full) return std::nullopt;
  if (_wcsicmp(full->c_str(), L"\\\\.\\NUL") == 0) return PathKind::kNul;
  if (full->starts_with(L"\\\\.\\")) return PathKind::kDevice;
  if (!full->starts_with(L"\\\\?\\")) return std::nullopt;
  const std::wstring_view rest = std::wstring_view(*full).substr(4);
  const bool drive = rest.size() >= 2 && rest[1] == L':';
  const bool unc = rest.size() >= 4 && _wcsnicmp(rest.data(), L"UNC\\", 4) == 0;
  return drive || unc ? std::nullopt : std::optional(PathKind::kDevice);
}

// Whether the file at `path`, a disk file, has the marked length and bytes.
[[nodiscard]] bool CarriesMark(const std::wstring& path, const ContentMark& mark) {
  if (mark.bytes.empty()) return false;
  const FileHandle file(CreateFileW(path.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                                    0, nullptr));
  LARGE_INTEGER size{};
  if (!file || !GetFileSizeEx(file.get(), &size) ||
      static_cast<std::uint64_t>(size.QuadPart) != mark.length) {
    return false;
  }
  std::vector<std::uint8_t> bytes(mark.bytes.size());
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>(mark.offset);
  at.OffsetHigh = static_cast<DWORD>(mark.offset >> 32);
  DWORD read = 0;
  return ReadFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &read, &at) &&
         read == bytes.size() && std::ranges::equal(bytes, mark.bytes);
}

}  // namespace

std::optional<std::wstring> FullPathAt(const std::wstring& path) {
  return PathFrom([&path](wchar_t* buffer, DWORD size) {
    return GetFullPathNameW(path.c_str(), size, buffer, nullptr);
  });
}

PathKind KindAt(const std::wstring& path) {
  if (const std::optional<PathKind> device = DeviceKindAt(path)) return *device;
  const FileHandle file = OpenForAttributes(path);
  if (!file) return IsMissing(GetLastError()) ? PathKind::kNothing : PathKind::kCannotTell;
  if (GetFileType(file.get()) != FILE_TYPE_DISK) return PathKind::kDevice;
  FILE_BASIC_INFO info;
  if (!GetFileInformationByHandleEx(file.get(), FileBasicInfo, &info, sizeof(info))) {
    return PathKind::kCannotTell;
  }
  return (info.FileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? PathKind::kFolder
                                                                 : PathKind::kFile;
}

ContentMark EndMarkOf(std::span<const std::uint8_t> content) {
  const std::size_t size = std::min<std::size_t>(content.size(), 64);
  return {content.size(), content.size() - size, content.last(size)};
}

SameFile SameFileFromSharing(Sharing before, Sharing after, std::optional<bool> same_identity) {
  if (after == Sharing::kFree) return SameFile::kNo;
  if (after == Sharing::kHeld && before == Sharing::kFree) return SameFile::kYes;
  return same_identity.value_or(false) ? SameFile::kYes : SameFile::kCannotTell;
}

SameFileWatch::SameFileWatch(std::wstring path)
    : path_(std::move(path)),
      kind_(KindAt(path_)),
      before_(kind_ == PathKind::kFile ? ReadersAt(path_) : Sharing::kFree) {}

SameFile SameFileWatch::IsWatched(HANDLE reader) const {
  if (KindAt(path_) != PathKind::kFile) return SameFile::kNo;
  return SameFileFromSharing(before_, ReadersAt(path_), SameIdentity(reader, path_));
}

SameFile ReaderOrItsMarkIsAt(HANDLE reader, const std::wstring& path, const ContentMark& mark) {
  if (KindAt(path) != PathKind::kFile) return SameFile::kNo;
  const SameFile judged =
      SameFileFromSharing(Sharing::kCannotTell, ReadersAt(path), SameIdentity(reader, path));
  return judged == SameFile::kYes || CarriesMark(path, mark) ? SameFile::kYes : judged;
}

SameFile CompareFiles(const std::wstring& first, const std::wstring& second) {
  const auto may_be_file = [](PathKind kind) {
    return kind == PathKind::kFile || kind == PathKind::kCannotTell;
  };
  if (!may_be_file(KindAt(first))) return SameFile::kNo;
  const SameFileWatch watch(second);
  if (!may_be_file(watch.kind())) return SameFile::kNo;
  if (const FileHandle reader(CreateFileW(first.c_str(), GENERIC_READ, kShareAll, nullptr,
                                          OPEN_EXISTING, 0, nullptr));
      reader) {
    return watch.IsWatched(reader.get());
  }
  // Another program keeps it from being read, and so from being read under
  // the second name too, if that is the same file: the second name is free
  // only when it leads elsewhere.
  const FileHandle file = OpenForAttributes(first);
  if (!file) return SameFile::kNo;
  return SameFileFromSharing(Sharing::kCannotTell, ReadersAt(second),
                             SameIdentity(file.get(), second));
}

std::optional<bool> NameLeadsTo(const std::wstring& path, HANDLE file) {
  return SameIdentity(file, path, false);
}

}  // namespace win32
