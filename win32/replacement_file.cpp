#include "win32/replacement_file.h"

#include <algorithm>
#include <cstdint>
#include <new>

namespace win32 {

namespace {

// Longer names are cut, so that the new file's name stays within the 255
// units a file system allows.
constexpr size_t kMaxNameLength = 255;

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

[[nodiscard]] std::wstring NewName(const std::wstring& name, std::wstring_view label) {
  static unsigned made = 0;
  const std::wstring suffix = L"." + std::wstring(label) + L"-" +
                              std::to_wstring(GetCurrentProcessId()) + L"-" +
                              std::to_wstring(++made);
  return name.substr(0, kMaxNameLength - std::min(suffix.size(), kMaxNameLength)) + suffix;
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
                                                       std::wstring_view label) {
  const auto parts = SplitTarget(target);
  if (!parts) {
    SetLastError(ERROR_INVALID_NAME);
    return std::nullopt;
  }
  const auto& [folder, name] = *parts;
  // A stray file of an earlier process of the same number may hold a name.
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::wstring path = WithoutLengthLimit(folder + NewName(name, label));
    FileHandle file(CreateFileW(path.c_str(), GENERIC_WRITE | FILE_READ_ATTRIBUTES,
                                kShareAll, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (file) return ReplacementFile(target, std::move(path), std::move(file));
    if (GetLastError() != ERROR_FILE_EXISTS) return std::nullopt;
  }
  return std::nullopt;
}

ReplacementFile& ReplacementFile::operator=(ReplacementFile&& other) noexcept {
  if (this != &other) {
    Discard();
    target_ = std::move(other.target_);
    path_ = std::move(other.path_);
    file_ = std::move(other.file_);
    kept_ = other.kept_;
  }
  return *this;
}

bool ReplacementFile::Write(const void* bytes, size_t size) {
  const auto* next = static_cast<const uint8_t*>(bytes);
  while (size > 0) {
    const auto block = static_cast<DWORD>(std::min<size_t>(size, 1u << 30));
    DWORD written = 0;
    if (!WriteFile(file_.get(), next, block, &written, nullptr)) return false;
    if (written == 0) {
      SetLastError(ERROR_WRITE_FAULT);
      return false;
    }
    next += written;
    size -= written;
  }
  return true;
}

bool ReplacementFile::Flush() { return FlushFileBuffers(file_.get()); }

bool ReplacementFile::Replace() {
  // With nothing at the target, a rename is the one step, and nothing is
  // replaced that appeared there meanwhile.
  if (MoveFileExW(path_.c_str(), target_.c_str(), 0)) {
    kept_ = true;
    file_.reset();
    return true;
  }
  DWORD error = GetLastError();
  if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS) {
    error = ReplaceExisting();
    if (error == ERROR_SUCCESS) return true;
  }
  Discard();
  SetLastError(error);
  return false;
}

// ReplaceFileW keeps the target's attributes, access rights and streams (on
// Windows), and works while another program reads the target sharing
// deletion, where a rename is refused. It moves the target aside to a name
// given here, so that no way it fails loses it (without one, Windows may
// have removed it, and Wine leaves a stray file of its own). Under Wine it
// would move a folder aside too, and open a FIFO: what is there now is
// looked at first.
DWORD ReplacementFile::ReplaceExisting() {
  if (!CanReplace(KindAt(target_), target_)) return ERROR_ACCESS_DENIED;
  const std::wstring old = path_ + L".replaced";
  // ReplaceFileW opens the new file denying everyone (Wine, at least), this
  // process too.
  file_.reset();
  if (ReplaceFileW(target_.c_str(), path_.c_str(), old.c_str(), 0, nullptr, nullptr)) {
    kept_ = true;
    // The old content, which a reader that shares deletion goes on reading.
    DeleteFileW(old.c_str());
    return ERROR_SUCCESS;
  }
  const DWORD error = GetLastError();
  // The target was moved aside, and the new file could not take its name.
  if (error == ERROR_UNABLE_TO_MOVE_REPLACEMENT_2) MoveFileExW(old.c_str(), target_.c_str(), 0);
  // Under a name of this process's own: what is there is the new file.
  file_.reset(CreateFileW(path_.c_str(), GENERIC_WRITE | FILE_READ_ATTRIBUTES, kShareAll, nullptr,
                          OPEN_EXISTING, 0, nullptr));
  return error;
}

void ReplacementFile::Discard() {
  if (!file_ || kept_) return;
  const DWORD error = GetLastError();
  if (!CutToZero(file_.get())) OverwriteWithZeros(file_.get());
  // Looking up the file's name takes memory, which may be what ran out: the
  // file is empty by now, and staying is better than ending the process
  // from a destructor.
  try {
    DeleteOpenFile(file_.get());
  } catch (const std::bad_alloc&) {
  }
  file_.reset();
  SetLastError(error);
}

}  // namespace win32
