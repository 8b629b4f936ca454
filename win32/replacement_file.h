#ifndef VANTORLEX_WIN32_REPLACEMENT_FILE_H_
#define VANTORLEX_WIN32_REPLACEMENT_FILE_H_

#include <windows.h>

#include <optional>
#include <string>
#include <string_view>

#include "win32/file_identity.h"
#include "win32/unique_handle.h"

namespace win32 {

// Whether a new file may take the name of `target`, of the kind KindAt
// found: not a folder or a device, nor a file marked read-only, which
// Windows refuses to replace (Wine, run by root, would not).
[[nodiscard]] bool CanReplace(PathKind kind, const std::wstring& target);

// A new file written beside a target (in its folder, under a name of its own)
// that takes the target's name in one step once it is complete. Until then the
// target is not touched, so a failure on the way, or a power loss, leaves it
// as it was; and writing to the new file can never destroy whatever the
// target's name leads to.
//
// The new file is named `TARGET.LABEL-PID-N`, N counting the files this
// process has made, so that calls side by side keep apart and a stray one,
// left by a power loss, says what it was.
class ReplacementFile {
 public:
  // Made empty and open for writing, sharing everything, as `label` says
  // (say "decrypting"). Nothing when it cannot be made; GetLastError says why.
  [[nodiscard]] static std::optional<ReplacementFile> Create(const std::wstring& target,
                                                             std::wstring_view label);

  ReplacementFile(ReplacementFile&& other) noexcept = default;
  ReplacementFile& operator=(ReplacementFile&& other) noexcept;
  ReplacementFile(const ReplacementFile&) = delete;
  ReplacementFile& operator=(const ReplacementFile&) = delete;
  // A new file that did not take the target's name goes, as by Discard.
  ~ReplacementFile() { Discard(); }

  [[nodiscard]] HANDLE get() const { return file_.get(); }
  [[nodiscard]] const std::wstring& path() const { return path_; }

  // Writes all of `bytes`; false (GetLastError says why) when a write fails.
  [[nodiscard]] bool Write(const void* bytes, size_t size);

  // The content is on the disk: what the replacement makes visible survives
  // a power loss.
  [[nodiscard]] bool Flush();

  // The new file takes the target's name, replacing a file there. One there
  // keeps its attributes, access rights and streams on Windows, and another
  // program that reads it sharing deletion goes on reading the old content.
  // False when the target cannot be replaced (another program holds it
  // without sharing deletion, it is read-only, a folder or a device): then
  // the new file is gone, the target as it was, and GetLastError says why.
  [[nodiscard]] bool Replace();

  // Empties the new file through its own handle (overwrites it with zeros
  // where another program has it mapped) and deletes it, unless it took the
  // target's name. Keeps the last error.
  void Discard();

 private:
  [[nodiscard]] DWORD ReplaceExisting();

  ReplacementFile(std::wstring target, std::wstring path, FileHandle file)
      : target_(std::move(target)), path_(std::move(path)), file_(std::move(file)) {}

  std::wstring target_;
  std::wstring path_;
  FileHandle file_;
  bool kept_ = false;  // it took the target's name
};

}  // namespace win32

#endif  // VANTORLEX_WIN32_REPLACEMENT_FILE_H_
