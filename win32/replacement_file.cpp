#include "win32/replacement_file.h"

#include <winternl.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "win32/random.h"

namespace win32 {

namespace {

// The Linux limit under Wine, in UTF-8 bytes; Windows counts 255 UTF-16
// units, never more than the bytes.
constexpr size_t kMaxNameBytes = 255;
// A random name is taken only by another file of the same random part: a
// few tries suffice.
constexpr int kNameTries = 16;
// What the rename waits for a holder of the target, on the UI thread.
constexpr int kHolderWaits = 10;
constexpr DWORD kHolderWaitMs = 50;
// How the target's file is treated, which the new file takes over.
constexpr DWORD kKeptAttributes =
    FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
// NtSetInformationFile with the information class as the number it is:
// this toolchain's enumeration stops short of FileRenameInformationEx. On
// x64 both are one 32-bit argument in a register.
using SetInformationFile = NTSTATUS(NTAPI*)(HANDLE, PIO_STATUS_BLOCK, PVOID, ULONG, ULONG);
constexpr ULONG kFileRenameInformation = 10;
constexpr ULONG kFileRenameInformationEx = 65;

// Beyond it, a path reaches the file system only in the \\?\ form.
[[nodiscard]] std::wstring WithoutLengthLimit(const std::wstring& full) {
  if (full.size() < MAX_PATH || full.starts_with(L"\\\\?\\")) return full;
  if (full.starts_with(L"\\\\")) return L"\\\\?\\UNC\\" + full.substr(2);
  return L"\\\\?\\" + full;
}

// `target`'s folder, as a full path ending in a separator, and its name.
[[nodiscard]] std::optional<std::pair<std::wstring, std::wstring>> SplitTarget(
    const std::wstring& target) {
  const std::optional<std::wstring> full = FullPathAt(target);
  if (!full) return std::nullopt;
  const size_t separator = full->find_last_of(L'\\');
  if (separator == std::wstring::npos || separator + 1 == full->size()) return std::nullopt;
  return std::pair(full->substr(0, separator + 1), full->substr(separator + 1));
}

[[nodiscard]] bool IsHighSurrogate(wchar_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }

// The longest start of `name` that leaves `room` UTF-8 bytes, cut between
// characters (a lone surrogate counts as three bytes, as Wine writes it).
[[nodiscard]] std::wstring_view StartWithin(std::wstring_view name, size_t room) {
  size_t bytes = 0;
  size_t units = 0;
  while (units < name.size()) {
    const wchar_t unit = name[units];
    const bool pair = IsHighSurrogate(unit) && units + 1 < name.size() &&
                      name[units + 1] >= 0xDC00 && name[units + 1] <= 0xDFFF;
    const size_t size = pair ? 4 : unit < 0x80 ? 1 : unit < 0x800 ? 2 : 3;
    if (bytes + size > room) break;
    bytes += size;
    units += pair ? 2 : 1;
  }
  return name.substr(0, units);
}

// TARGET.LABEL-RANDOM; nothing when the system gives no random bytes.
[[nodiscard]] std::optional<std::wstring> NewName(const std::wstring& name,
                                                  std::wstring_view label) {
  std::uint64_t random = 0;
  if (!FillRandom(std::span(reinterpret_cast<std::uint8_t*>(&random), sizeof(random)))) {
    return std::nullopt;
  }
  const std::wstring suffix = L"." + std::wstring(label) + L"-" + std::to_wstring(random);
  const size_t room = kMaxNameBytes - std::min(suffix.size(), kMaxNameBytes);
  return std::wstring(StartWithin(name, room)) + suffix;
}

// The target's folder, which the rename names the target relative to; a
// missing one is a missing part of the target's path.
[[nodiscard]] FileHandle OpenFolder(const std::wstring& folder, ErrorCode& error) {
  FileHandle handle(CreateFileW(WithoutLengthLimit(folder).c_str(), FILE_TRAVERSE | SYNCHRONIZE,
                                kShareAll, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS,
                                nullptr));
  error = handle ? ErrorCode() : ErrorCode::Last();
  if (error.code() == ERROR_FILE_NOT_FOUND) error = ErrorCode(ERROR_PATH_NOT_FOUND);
  return handle;
}

// Why nothing may take the name of what `target` leads to now; nothing
// when it may.
[[nodiscard]] ErrorCode RefusalAt(const std::wstring& target) {
  const PathKind kind = KindAt(target);
  if (kind == PathKind::kNul || kind == PathKind::kDevice) return ErrorCode(ERROR_BAD_FILE_TYPE);
  return CanReplace(kind, target) ? ErrorCode() : ErrorCode(ERROR_ACCESS_DENIED);
}

// What the new file takes over from an existing target: its access rights
// (a security descriptor holding its DACL) and attributes.
struct TargetFile {
  std::vector<BYTE> security;
  DWORD attributes = 0;
};

// Read through a handle for its security, which needs no read permission
// and, under Wine, does not wait on a FIFO; nothing when there is no target.
// What the handle opened is looked at again: the name may lead elsewhere
// since the last look.
[[nodiscard]] std::optional<TargetFile> ReadTarget(const std::wstring& target, ErrorCode& error) {
  const FileHandle file(CreateFileW(target.c_str(), READ_CONTROL | FILE_READ_ATTRIBUTES, kShareAll,
                                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!file) {
    const DWORD code = GetLastError();
    if (code != ERROR_FILE_NOT_FOUND && code != ERROR_PATH_NOT_FOUND) error = ErrorCode(code);
    return std::nullopt;
  }
  FILE_BASIC_INFO basic{};
  if (GetFileType(file.get()) != FILE_TYPE_DISK ||
      !GetFileInformationByHandleEx(file.get(), FileBasicInfo, &basic, sizeof(basic))) {
    error = ErrorCode(ERROR_BAD_FILE_TYPE);
    return std::nullopt;
  }
  if ((basic.FileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    error = ErrorCode(ERROR_ACCESS_DENIED);
    return std::nullopt;
  }
  TargetFile read{{}, basic.FileAttributes & kKeptAttributes};
  DWORD size = 0;
  GetKernelObjectSecurity(file.get(), DACL_SECURITY_INFORMATION, nullptr, 0, &size);
  read.security.resize(size);
  if (size == 0 || !GetKernelObjectSecurity(file.get(), DACL_SECURITY_INFORMATION,
                                            read.security.data(), size, &size)) {
    error = ErrorCode::Last();
    return std::nullopt;
  }
  return read;
}

// Wine reads rights that give this user nothing (a target of another
// user's) as a read-only file, and marks no read-only file for deletion.
// The new file is never asked to be read-only.
[[nodiscard]] ErrorCode ClearReadOnly(HANDLE file) {
  FILE_BASIC_INFO basic{};
  if (!GetFileInformationByHandleEx(file, FileBasicInfo, &basic, sizeof(basic))) {
    return ErrorCode::Last();
  }
  if ((basic.FileAttributes & FILE_ATTRIBUTE_READONLY) == 0) return {};
  FILE_BASIC_INFO cleared{};  // times of zero are left as they are
  cleared.FileAttributes = basic.FileAttributes & ~DWORD{FILE_ATTRIBUTE_READONLY};
  if (cleared.FileAttributes == 0) cleared.FileAttributes = FILE_ATTRIBUTE_NORMAL;
  return SetFileInformationByHandle(file, FileBasicInfo, &cleared, sizeof(cleared))
             ? ErrorCode()
             : ErrorCode::Last();
}

[[nodiscard]] bool CutToZero(HANDLE file) {
  FILE_END_OF_FILE_INFO empty{};
  return SetFileInformationByHandle(file, FileEndOfFileInfo, &empty, sizeof(empty));
}

// A file that another program has mapped cannot be cut (error 1224), but its
// bytes can be written over.
void OverwriteWithZeros(HANDLE file) {
  static constexpr uint8_t kZeros[65536] = {};
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(file, &size) || !SetFilePointerEx(file, LARGE_INTEGER{}, nullptr, FILE_BEGIN)) {
    return;
  }
  for (auto left = static_cast<uint64_t>(size.QuadPart); left > 0;) {
    const auto block = static_cast<DWORD>(std::min<uint64_t>(left, sizeof(kZeros)));
    DWORD count = 0;
    if (!WriteFile(file, kZeros, block, &count, nullptr) || count == 0) break;
    left -= count;
  }
  FlushFileBuffers(file);
}

// Gives `file` the name `name` in `folder`, replacing what is there, with
// POSIX semantics where the system has them. Through the native call, since
// Wine 8's SetFileInformationByHandle takes the name from the current
// folder and then refuses the folder's handle (87); on Windows it is the
// call that one makes.
[[nodiscard]] ErrorCode RenameIn(HANDLE file, HANDLE folder, const std::wstring& name) {
  const size_t name_bytes = name.size() * sizeof(wchar_t);
  std::vector<BYTE> buffer(sizeof(FILE_RENAME_INFO) + name_bytes);
  auto* info = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
  info->RootDirectory = folder;
  info->FileNameLength = static_cast<DWORD>(name_bytes);
  std::memcpy(info->FileName, name.data(), name_bytes);
  const auto size = static_cast<ULONG>(buffer.size());
  const auto set_information =
      reinterpret_cast<SetInformationFile>(reinterpret_cast<void (*)()>(&NtSetInformationFile));
  const auto rename = [&](ULONG kind) {
    IO_STATUS_BLOCK io{};
    const NTSTATUS status = set_information(file, &io, info, size, kind);
    return NtSucceeded(status) ? ErrorCode() : ErrorCode(RtlNtStatusToDosError(status));
  };
  info->Flags = FILE_RENAME_FLAG_REPLACE_IF_EXISTS | FILE_RENAME_FLAG_POSIX_SEMANTICS;
  const ErrorCode error = rename(kFileRenameInformationEx);
  if (!IsUnknownInformationClass(error.code())) return error;
  info->Flags = 0;
  info->ReplaceIfExists = TRUE;
  return rename(kFileRenameInformation);
}

// Whether the file at `target` is certainly not `file`, which took that
// name: another identity, and, since no identity holds on every file system
// (a serial may differ from look to look), another length or none at all.
[[nodiscard]] bool IsAnotherFileAt(const std::wstring& target, HANDLE file) {
  if (NameLeadsTo(target, file) != false) return false;
  const FileHandle other(CreateFileW(target.c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr,
                                     OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!other) return GetLastError() == ERROR_FILE_NOT_FOUND;
  LARGE_INTEGER length{};
  LARGE_INTEGER other_length{};
  return GetFileSizeEx(file, &length) && GetFileSizeEx(other.get(), &other_length) &&
         length.QuadPart != other_length.QuadPart;
}

// Whether another program holds the target: an open that denies everyone
// fails then. It asks for deletion only, which needs no read permission,
// and is made only for a disk file.
[[nodiscard]] bool IsHeldAt(const std::wstring& target) {
  if (KindAt(target) != PathKind::kFile) return false;
  const FileHandle probe(CreateFileW(target.c_str(), DELETE, 0, nullptr, OPEN_EXISTING,
                                     FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  return !probe && GetLastError() == ERROR_SHARING_VIOLATION;
}

}  // namespace

bool CanReplace(PathKind kind, const std::wstring& target) {
  switch (kind) {
    case PathKind::kFolder:
    case PathKind::kNul:
    case PathKind::kDevice:
      return false;
    case PathKind::kFile: {
      const DWORD attributes = GetFileAttributesW(target.c_str());
      return attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_READONLY) == 0;
    }
    case PathKind::kNothing:
    case PathKind::kCannotTell:
      break;
  }
  return true;
}

std::optional<ReplacementFile> ReplacementFile::Create(const std::wstring& target,
                                                       std::wstring_view label, ErrorCode& error) {
  const auto parts = SplitTarget(target);
  if (!parts) {
    error = ErrorCode(ERROR_INVALID_NAME);
    return std::nullopt;
  }
  const auto& [folder_path, name] = *parts;
  const std::wstring full_target = WithoutLengthLimit(folder_path + name);
  if ((error = RefusalAt(full_target))) return std::nullopt;
  FileHandle folder = OpenFolder(folder_path, error);
  if (error) return std::nullopt;
  std::optional<TargetFile> existing = ReadTarget(full_target, error);
  if (error) return std::nullopt;
  SECURITY_ATTRIBUTES rights{sizeof(rights), existing ? existing->security.data() : nullptr, FALSE};
  const DWORD attributes = existing ? existing->attributes : FILE_ATTRIBUTE_NORMAL;
  for (int attempt = 0; attempt < kNameTries; ++attempt) {
    const std::optional<std::wstring> new_name = NewName(name, label);
    if (!new_name) {
      error = ErrorCode(ERROR_GEN_FAILURE);
      return std::nullopt;
    }
    std::wstring path = WithoutLengthLimit(folder_path + *new_name);
    FileHandle file(CreateFileW(path.c_str(), GENERIC_WRITE | DELETE | FILE_READ_ATTRIBUTES,
                                FILE_SHARE_READ | FILE_SHARE_WRITE, &rights, CREATE_NEW,
                                attributes | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!file) {
      error = ErrorCode::Last();
      if (error.code() == ERROR_FILE_EXISTS || error.code() == ERROR_ALREADY_EXISTS) continue;
      return std::nullopt;
    }
    ReplacementFile made(std::move(folder), full_target, name, std::move(path), std::move(file));
    if ((error = ClearReadOnly(made.get())) || (error = made.MarkForDeletion(true))) {
      return std::nullopt;
    }
    return made;
  }
  return std::nullopt;
}

ReplacementFile& ReplacementFile::operator=(ReplacementFile&& other) noexcept {
  if (this != &other) {
    Discard();
    folder_ = std::move(other.folder_);
    target_ = std::move(other.target_);
    name_ = std::move(other.name_);
    path_ = std::move(other.path_);
    file_ = std::move(other.file_);
    kept_ = other.kept_;
  }
  return *this;
}

ErrorCode ReplacementFile::Write(const void* bytes, size_t size) {
  const auto* next = static_cast<const uint8_t*>(bytes);
  while (size > 0) {
    const auto block = static_cast<DWORD>(std::min<size_t>(size, 1u << 30));
    DWORD written = 0;
    if (!WriteFile(file_.get(), next, block, &written, nullptr)) return ErrorCode::Last();
    if (written == 0) return ErrorCode(ERROR_WRITE_FAULT);
    next += written;
    size -= written;
  }
  return {};
}

ErrorCode ReplacementFile::Flush() {
  return FlushFileBuffers(file_.get()) ? ErrorCode() : ErrorCode::Last();
}

ErrorCode ReplacementFile::Replace() {
  ErrorCode error = TakeTargetsName();
  for (int wait = 0; error == kTargetInUse && wait < kHolderWaits; ++wait) {
    Sleep(kHolderWaitMs);
    error = TakeTargetsName();
  }
  if (error) {
    Discard();
    return error;
  }
  kept_ = true;
  file_.reset();
  folder_.reset();
  return {};
}

// One try. Under Wine the rename goes by the name the new file was made
// under, which a Linux program may have moved it from: that name must
// still lead to it. And the target's must not yet: a link to the new file
// there (symbolic or hard) makes the rename a no-op that answers success.
// A swap in the instant between these looks and the rename gives the other
// program's file the target's name, as that program could write there at
// any time; the look after it keeps the call from answering success then.
ErrorCode ReplacementFile::TakeTargetsName() {
  if (const ErrorCode refused = RefusalAt(target_)) return refused;
  if (NameLeadsTo(path_, file_.get()) == false || NameLeadsTo(target_, file_.get()) == true) {
    return ErrorCode(ERROR_FILE_INVALID);
  }
  if (const ErrorCode error = MarkForDeletion(false)) return error;
  const ErrorCode error = RenameIn(file_.get(), folder_.get(), name_);
  if (!error) return IsAnotherFileAt(target_, file_.get()) ? ErrorCode(ERROR_FILE_INVALID) : error;
  // No wait with the plain content unmarked: a kill then would leave it.
  if (const ErrorCode unmarked = MarkForDeletion(true)) return unmarked;
  // A rename over a file that another handle holds is refused as access
  // denied under Wine and without POSIX semantics.
  const bool held =
      error == kTargetInUse || (error.code() == ERROR_ACCESS_DENIED && IsHeldAt(target_));
  return held ? kTargetInUse : error;
}

ErrorCode ReplacementFile::MarkForDeletion(bool marked) {
  FILE_DISPOSITION_INFO disposition{static_cast<BOOLEAN>(marked)};
  return SetFileInformationByHandle(file_.get(), FileDispositionInfo, &disposition,
                                    sizeof(disposition))
             ? ErrorCode()
             : ErrorCode::Last();
}

// Under Wine the mark for deletion goes by the name the new file was made
// under too: where that name now leads to another program's file, the mark
// comes off, and the emptied file stays where it was moved.
void ReplacementFile::Discard() {
  if (!file_ || kept_) return;
  const DWORD last_error = GetLastError();
  if (!CutToZero(file_.get())) OverwriteWithZeros(file_.get());
  static_cast<void>(MarkForDeletion(NameLeadsTo(path_, file_.get()) != false));
  file_.reset();
  folder_.reset();
  SetLastError(last_error);
}

}  // namespace win32
