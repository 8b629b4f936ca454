#include "security/package/plain_file.h"

#include <algorithm>

#include "security/package/package_format.h"

namespace package {
namespace {

constexpr size_t kCapacity = kMaxFrameLength;

// Other processes may go on reading, writing, renaming and deleting the file
// meanwhile.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

}  // namespace

PlainFile::PlainFile(const std::wstring& path, HANDLE source)
    : path_(path), source_(source), buffer_(std::make_unique_for_overwrite<uint8_t[]>(kCapacity)) {}

std::span<uint8_t> PlainFile::Room(size_t length) {
  if (used_ + length > kCapacity && !Flush()) return {};
  return {buffer_.get() + used_, length};
}

Outcome PlainFile::Commit(size_t length) {
  used_ += length;
  return Open();
}

Outcome PlainFile::Finish() {
  if (const Outcome opened = Open(); opened != Outcome::kSucceeded) return opened;
  return Flush() && CloseHandle(file_.release()) ? Outcome::kSucceeded : Outcome::kWriteError;
}

// Cut again through our own handle, or overwritten with zeros where another
// program has it mapped, before it is deleted, which fails while another
// process holds it without sharing deletion.
void PlainFile::Discard() {
  Wipe();
  if (!owned_ || !file_) return;
  if (!CutToZero()) OverwriteWithZeros();
  win32::DeleteOpenFile(file_.get());
  file_.reset();
}

// Opened without being cut, so that it can first be told apart from the
// source: cutting the source, by whatever name, destroys the package. A file
// that only this call made goes again when it cannot be used.
Outcome PlainFile::Open() {
  if (file_) return Outcome::kSucceeded;
  const win32::Sharing before = win32::WritersOf(source_);
  file_.reset(CreateFileW(path_.c_str(), GENERIC_WRITE | FILE_READ_ATTRIBUTES, kShareAll, nullptr,
                          OPEN_ALWAYS, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  if (!file_) return Outcome::kWriteError;
  const bool created = GetLastError() != ERROR_ALREADY_EXISTS;
  const Outcome claimed = Claim(before);
  if (claimed != Outcome::kSucceeded) {
    if (created) win32::DeleteOpenFile(file_.get());
    file_.reset();
  }
  return claimed;
}

// A device such as NUL, or a pipe, cannot be the source, a disk file, and has
// no length to cut.
Outcome PlainFile::Claim(win32::Sharing before) {
  const DWORD type = GetFileType(file_.get());
  if (type == FILE_TYPE_CHAR || type == FILE_TYPE_PIPE) return Outcome::kSucceeded;
  switch (SameAsSource(before)) {
    case win32::SameFile::kYes:
      return Outcome::kSameFile;
    case win32::SameFile::kCannotTell:
      return Outcome::kWriteError;
    case win32::SameFile::kNo:
      break;
  }
  if (IsReadOnly()) return Outcome::kWriteError;
  owned_ = CutToZero();
  return owned_ ? Outcome::kSucceeded : Outcome::kWriteError;
}

// The source is open for reading and the destination now for writing: an
// open of the destination that denies readers succeeds only when it is
// another file, and one of the source that denies writers fails only now,
// after it was tried `before`, when it is the destination. Either tells
// where another program holds one of the two, unless it holds both.
win32::SameFile PlainFile::SameAsSource(win32::Sharing before) const {
  if (win32::ReadersOf(file_.get()) == win32::Sharing::kFree) return win32::SameFile::kNo;
  return win32::OrByIdentity(win32::JudgeBySharing(before, win32::WritersOf(source_)), file_.get(),
                             source_);
}

// Windows refuses to open such a file for writing; Wine, run by root, does
// not. Unreadable attributes count as read-only.
bool PlainFile::IsReadOnly() const {
  FILE_BASIC_INFO info;
  return !GetFileInformationByHandleEx(file_.get(), FileBasicInfo, &info, sizeof(info)) ||
         (info.FileAttributes & FILE_ATTRIBUTE_READONLY) != 0;
}

bool PlainFile::CutToZero() {
  FILE_END_OF_FILE_INFO empty{};
  return SetFileInformationByHandle(file_.get(), FileEndOfFileInfo, &empty, sizeof(empty));
}

// A file that another program has mapped cannot be cut (error 1224), but its
// bytes can be written over, from the buffer the plain bytes came from.
void PlainFile::OverwriteWithZeros() {
  std::fill_n(buffer_.get(), kCapacity, uint8_t{0});
  if (!SetFilePointerEx(file_.get(), LARGE_INTEGER{}, nullptr, FILE_BEGIN)) return;
  for (uint64_t left = written_; left > 0;) {
    const DWORD block = static_cast<DWORD>(std::min<uint64_t>(left, kCapacity));
    DWORD count = 0;
    if (!WriteFile(file_.get(), buffer_.get(), block, &count, nullptr) || count == 0) break;
    left -= count;
  }
  FlushFileBuffers(file_.get());
}

bool PlainFile::Flush() {
  DWORD count = 0;
  const bool written =
      WriteFile(file_.get(), buffer_.get(), static_cast<DWORD>(used_), &count, nullptr) &&
      count == used_;
  written_ += count;
  Wipe();
  return written;
}

void PlainFile::Wipe() {
  SecureZeroMemory(buffer_.get(), used_);
  used_ = 0;
}

}  // namespace package
