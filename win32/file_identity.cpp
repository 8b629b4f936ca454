#include "win32/file_identity.h"

#include <cstring>

#include "win32/unique_handle.h"

namespace win32 {

namespace {

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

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

// A probe handle is closed at once; only whether it could be opened counts.
[[nodiscard]] Sharing SharingShownBy(HANDLE probe) {
  if (FileHandle(probe)) return Sharing::kFree;
  return GetLastError() == ERROR_SHARING_VIOLATION ? Sharing::kHeld : Sharing::kUnknown;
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

// The name the system holds for an open file now, in the \\?\ form.
[[nodiscard]] std::optional<std::wstring> CurrentNameOf(HANDLE file) {
  return PathFrom([file](wchar_t* buffer, DWORD size) {
    return GetFinalPathNameByHandleW(file, buffer, size, 0);
  });
}

// A name in the device namespace is no disk file, whatever it names; Windows
// turns NUL, CON or COM1 into one in any folder. \\?\ names a disk file only
// through a drive letter or UNC\.
[[nodiscard]] bool IsDeviceName(const std::wstring& path) {
  const std::optional<std::wstring> full = PathFrom([&path](wchar_t* buffer, DWORD size) {
    return GetFullPathNameW(path.c_str(), size, buffer, nullptr);
  });
  if (!full) return false;
  if (full->starts_with(L"\\\\.\\")) return true;
  if (!full->starts_with(L"\\\\?\\")) return false;
  const std::wstring_view rest = std::wstring_view(*full).substr(4);
  const bool drive = rest.size() >= 2 && rest[1] == L':';
  return !drive && !(rest.size() >= 4 && _wcsnicmp(rest.data(), L"UNC\\", 4) == 0);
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
  const FileHandle file(CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr,
                                    OPEN_EXISTING, 0, nullptr));
  return file ? IdentityOf(file.get()) : std::nullopt;
}

Sharing WritersOf(HANDLE file) {
  return SharingShownBy(ReOpenFile(file, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, 0));
}

Sharing ReadersOf(HANDLE file) {
  return SharingShownBy(ReOpenFile(file, GENERIC_READ, FILE_SHARE_WRITE | FILE_SHARE_DELETE, 0));
}

// Opening a pipe only to look at it would take one of its server's
// instances, and a device cannot be a file that is read as one.
Sharing ReadersAt(const std::wstring& path) {
  if (IsDeviceName(path)) return Sharing::kFree;
  const Sharing sharing =
      SharingShownBy(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                 nullptr, OPEN_EXISTING, 0, nullptr));
  return sharing == Sharing::kUnknown ? Sharing::kFree : sharing;
}

SameFile JudgeBySharing(Sharing before, Sharing after) {
  if (before != Sharing::kFree || after == Sharing::kUnknown) return SameFile::kCannotTell;
  return after == Sharing::kHeld ? SameFile::kYes : SameFile::kNo;
}

SameFile OrByIdentity(SameFile judged, HANDLE first, HANDLE second) {
  if (judged != SameFile::kCannotTell) return judged;
  const std::optional<FileIdentity> identity = IdentityOf(first);
  return identity && identity == IdentityOf(second) ? SameFile::kYes : SameFile::kCannotTell;
}

SameFile ReaderIsAt(HANDLE reader, Sharing before, const std::wstring& second) {
  if (IsDeviceName(second)) return SameFile::kNo;
  const SameFile judged = JudgeBySharing(before, ReadersAt(second));
  if (judged != SameFile::kCannotTell) return judged;
  const FileHandle other(CreateFileW(second.c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr,
                                     OPEN_EXISTING, 0, nullptr));
  return other ? OrByIdentity(judged, reader, other.get()) : SameFile::kNo;
}

SameFile CompareFiles(const std::wstring& first, const std::wstring& second) {
  // A device name at `second` is answered by ReadersAt and ReaderIsAt.
  if (IsDeviceName(first)) return SameFile::kNo;
  const Sharing before = ReadersAt(second);
  if (const FileHandle reader(
          CreateFileW(first.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING, 0, nullptr));
      reader) {
    return ReaderIsAt(reader.get(), before, second);
  }
  // Another program keeps it from being read: only the identities can tell.
  const FileHandle file(CreateFileW(first.c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr,
                                    OPEN_EXISTING, 0, nullptr));
  return file ? ReaderIsAt(file.get(), Sharing::kUnknown, second) : SameFile::kNo;
}

// Wine marks a file for deletion by the name it was opened under, which a
// rename does not update, so the mark is set only while that name still
// leads to the file; on Windows it always does.
bool DeleteOpenFile(HANDLE file) {
  const std::optional<std::wstring> name = CurrentNameOf(file);
  const std::optional<FileIdentity> identity = IdentityOf(file);
  if (!name || !identity || IdentityAt(*name) != identity) return false;
  const FileHandle deleter(ReOpenFile(file, DELETE, kShareAll, 0));
  FILE_DISPOSITION_INFO disposition{TRUE};
  return deleter && SetFileInformationByHandle(deleter.get(), FileDispositionInfo, &disposition,
                                               sizeof(disposition));
}

}  // namespace win32
