#include "security/package/plain_file.h"

#include <windows.h>

#include <utility>

#include "security/package/package_format.h"

namespace package {
namespace {

constexpr size_t kCapacity = kMaxFrameLength;

// Says what the new file is while the call runs, and after a power loss.
constexpr wchar_t kNewFileLabel[] = L"decrypting";

}  // namespace

PlainFile::PlainFile(const std::wstring& destination, bool check_only)
    : destination_(destination),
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
  return Flush() && (check_only_ || file_->Flush()) ? Outcome::kSucceeded
                                                         : Outcome::kWriteError;
}

Outcome PlainFile::Replace() {
  return check_only_ || file_->Replace() ? Outcome::kSucceeded : Outcome::kWriteError;
}

void PlainFile::Discard() {
  Wipe();
  file_.reset();
}

Outcome PlainFile::Open() {
  if (check_only_ || file_) return Outcome::kSucceeded;
  file_ = win32::ReplacementFile::Create(destination_, kNewFileLabel);
  return file_ ? Outcome::kSucceeded : Outcome::kWriteError;
}

bool PlainFile::Flush() {
  const bool written = check_only_ || file_->Write(buffer_.get(), used_);
  Wipe();
  return written;
}

void PlainFile::Wipe() {
  SecureZeroMemory(buffer_.get(), used_);
  used_ = 0;
}

}  // namespace package
