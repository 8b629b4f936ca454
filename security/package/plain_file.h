#ifndef VANTORLEX_SECURITY_PACKAGE_PLAIN_FILE_H_
#define VANTORLEX_SECURITY_PACKAGE_PLAIN_FILE_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "security/package/frame_reader.h"
#include "security/package/outcome.h"
#include "win32/replacement_file.h"

namespace package {

// The destination of a package's plain content. It gathers opened pieces and
// writes them out in blocks of up to a frame's length, into a new file beside
// the destination that takes the destination's name only once the whole
// package has been written; the destination itself is opened only for its
// access rights, never for reading or writing. The new file is made when the
// first piece has been committed, so a call that fails before makes none.
// What has been written is wiped from the buffer, and so is what is left on
// every way out: the bytes used, not the whole buffer.
class PlainFile final : public PlainSink {
 public:
  // `check_only`: the destination is NUL, which takes the content and keeps
  // none of it: the package is only checked, and no file made.
  PlainFile(std::wstring destination, bool check_only);
  ~PlainFile() { Wipe(); }
  PlainFile(const PlainFile&) = delete;
  PlainFile& operator=(const PlainFile&) = delete;

  // kWriteError when writing out what was gathered fails.
  [[nodiscard]] Outcome Reserve(size_t length) override;
  [[nodiscard]] std::span<uint8_t> Room() override { return {buffer_.get() + used_, reserved_}; }
  [[nodiscard]] Outcome Commit() override;

  // Writes out the rest and puts it on the disk, in a new file made empty if
  // no piece came.
  [[nodiscard]] Outcome Complete();

  // The new file takes the destination's name, replacing a file there:
  // kDestinationInUse when another program holds it and does not let go,
  // kNotAFile when a device is there by then.
  [[nodiscard]] Outcome Replace();

  // After a failure: the new file is emptied and deleted through its own
  // handle, and the destination is as it was.
  void Discard();

 private:
  [[nodiscard]] Outcome Open();
  [[nodiscard]] bool Flush();
  void Wipe();

  const std::wstring destination_;
  const bool check_only_;
  std::unique_ptr<uint8_t[]> buffer_;
  size_t used_ = 0;
  size_t reserved_ = 0;
  std::optional<win32::ReplacementFile> file_;
};

}  // namespace package

#endif  // VANTORLEX_SECURITY_PACKAGE_PLAIN_FILE_H_
