#include "security/package/plain_file.h"

#include <windows.h>

#include <utility>

#include "security/package/package_format.h"

namespace package {
namespace {

constexpr size_t kCapacity = kMaxFrameLength;

// Says what the new file is while the call runs, and after a power loss.
constexpr wchar_t kNewFileLabel[] = L"decrypting";

// What the new file's failure means for the caller.
Outcome OutcomeOf(win32::ErrorCode error) {
  if (!error) return Outcome::kSucceeded;
  if (error == win32::kTargetInUse) return Outcome::kDestinationInUse;
  if (error.code() == ERROR_BAD_FILE_TYPE) return Outcome::kNotAFile;
  return Outcome::kWriteError;
}

}  // namespace

PlainFile::PlainFile(std::wstring destination, bool check_only)
    : destination_(std::move(destination)),
      check_only_(check_only),
      buffer_(std::make_unique_for_overwrite<uint8_t[]>(kCapacity)) {}

Outcome PlainFile::Reserve(size_t length) {
  if (used_ + length > kCapacity && !Flush()) return Outcome::kWriteError;
  reserved_ = length;
  return Outcome::kSucceeded;
}

Outcome PlainFile::Commit() {
  used_ += std::exchange(reserved_, 0);
  return Open();
}

Outcome PlainFile::Complete() {
  if (const Outcome opened = Open(); opened != Outcome::kSucceeded) return opened;
  return Flush() && (check_only_ || !file_->Flush()) ? Outcome::kSucceeded : Outcome::kWriteError;
}

Outcome PlainFile::Replace() {
  return check_only_ ? Outcome::kSucceeded : OutcomeOf(file_->Replace());
}

void PlainFile::Discard() {
  Wipe();
  file_.reset();
}

Outcome PlainFile::Open() {
  if (check_only_ || file_) return Outcome::kSucceeded;
  win32::ErrorCode error;
  file_ = win32::ReplacementFile::Create(destination_, kNewFileLabel, error);
  if (file_) return Outcome::kSucceeded;
  return error ? OutcomeOf(error) : Outcome::kWriteError;
}

bool PlainFile::Flush() {
  const bool written = check_only_ || !file_->Write(buffer_.get(), used_);
  Wipe();
  return written;
}

void PlainFile::Wipe() {
  SecureZeroMemory(buffer_.get(), used_);
  used_ = 0;
}

}  // namespace package
