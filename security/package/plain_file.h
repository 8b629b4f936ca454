#ifndef VANTORLEX_SECURITY_PACKAGE_PLAIN_FILE_H_
#define VANTORLEX_SECURITY_PACKAGE_PLAIN_FILE_H_

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "security/package/frame_reader.h"
#include "security/package/outcome.h"
#include "win32/file_identity.h"
#include "win32/unique_handle.h"

namespace package {

// The destination of a package's plain content. It gathers opened pieces and
// writes them out in blocks of up to a frame's length. It opens the file only
// when the first piece has been committed, so a call that fails before leaves
// whatever was there, and cuts it to zero only once it is shown to be
// another file than the source and is not marked read-only. What has been
// written is wiped, and so is what is left on every way out; only the bytes
// used, never the whole buffer.
class PlainFile final : public PlainSink {
 public:
  // `source` is the package's open file, which the destination must not be.
  PlainFile(const std::wstring& path, HANDLE source);
  ~PlainFile() { Wipe(); }
  PlainFile(const PlainFile&) = delete;
  PlainFile& operator=(const PlainFile&) = delete;

  // After writing out what was gathered, if need be; empty when that fails.
  [[nodiscard]] std::span<uint8_t> Room(size_t length) override;
  // kSameFile or kWriteError when the destination cannot be made ours.
  [[nodiscard]] Outcome Commit(size_t length) override;

  // Writes out the rest and closes the file, made empty if no piece came.
  [[nodiscard]] Outcome Finish();

  // After a failure: leaves no plain byte in a file this call has cut, and
  // deletes it where it can. Only the file this call opened is touched,
  // through its handle, wherever it has been moved meanwhile.
  void Discard();

 private:
  [[nodiscard]] Outcome Open();
  [[nodiscard]] Outcome Claim(win32::Sharing before);
  [[nodiscard]] win32::SameFile SameAsSource(win32::Sharing before) const;
  [[nodiscard]] bool IsReadOnly() const;
  [[nodiscard]] bool CutToZero();
  void OverwriteWithZeros();
  [[nodiscard]] bool Flush();
  void Wipe();

  const std::wstring& path_;
  const HANDLE source_;
  std::unique_ptr<uint8_t[]> buffer_;
  size_t used_ = 0;
  uint64_t written_ = 0;  // bytes in the file, for overwriting them
  win32::FileHandle file_;
  bool owned_ = false;  // cut by this call: its bytes are ours to erase
};

}  // namespace package

#endif  // VANTORLEX_SECURITY_PACKAGE_PLAIN_FILE_H_
