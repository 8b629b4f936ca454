#ifndef VANTORLEX_WIN32_REPLACEMENT_FILE_H_
#define VANTORLEX_WIN32_REPLACEMENT_FILE_H_

#include <windows.h>

#include <optional>
#include <string>
#include <string_view>

#include "win32/file_identity.h"
#include "win32/status.h"
#include "win32/unique_handle.h"

namespace win32 {

// Whether a new file may take the name of `target`, of the kind KindAt
// found: not a folder or a device, nor a file marked read-only, which
// Windows refuses to replace (Wine, run by root, would not).
[[nodiscard]] bool CanReplace(PathKind kind, const std::wstring& target);

// A new file written beside a target, in its folder, that takes the
// target's name in one step once it is complete: a rename through the new
// file's own handle, relative to the folder's handle. Until then the target
// is not touched. The new file is marked for deletion from the moment it is
// made until right before the rename, so that the system removes it however
// the process ends (a power loss aside, which may leave it, with the part
// written so far). Other programs can neither rename nor delete it: it
// shares no deletion.
//
// Its name is TARGET.LABEL-RANDOM, the random part from the system's
// random source, cut from the target's name so that the whole stays within
// 255 UTF-8 bytes (the Linux limit under Wine, and with it the 255 UTF-16
// units of Windows), never inside a character.
//
// Each step answers its reason as a value.
class ReplacementFile {
 public:
  // Made empty and open for writing as `label` says (say "decrypting").
  // Where the target exists, the new file takes its access rights, so that
  // its content is never readable by more than the target was, also while
  // it is written, and its hidden, system and not-content-indexed
  // attributes. Nothing, and `error` set, when it cannot be made: a target
  // that is a folder or a file marked read-only (ERROR_ACCESS_DENIED), or no
  // disk file (ERROR_BAD_FILE_TYPE), included.
  [[nodiscard]] static std::optional<ReplacementFile> Create(const std::wstring& target,
                                                             std::wstring_view label,
                                                             ErrorCode& error);

  ReplacementFile(ReplacementFile&& other) noexcept = default;
  ReplacementFile& operator=(ReplacementFile&& other) noexcept;
  ReplacementFile(const ReplacementFile&) = delete;
  ReplacementFile& operator=(const ReplacementFile&) = delete;
  // A new file that did not take the target's name goes, as by Discard.
  ~ReplacementFile() { Discard(); }

  [[nodiscard]] HANDLE get() const { return file_.get(); }
  [[nodiscard]] const std::wstring& path() const { return path_; }

  ErrorCode Write(const void* bytes, size_t size);

  // The content is on the disk: what the replacement makes visible survives
  // a power loss.
  ErrorCode Flush();

  // The new file takes the target's name, replacing whatever file or link
  // the name then leads to as a name (a link's file stays as it was). A
  // reader of the target that shares deletion goes on reading the old
  // content where the system has renames with POSIX semantics (Windows 10
  // and later; not Wine 8). A holder of the target is waited for, about half
  // a second in all, then named: kTargetInUse. Refused, the new file goes
  // and the target stays as it was: a folder, a read-only file
  // (ERROR_ACCESS_DENIED) or no disk file (ERROR_BAD_FILE_TYPE) there by
  // then, or the new file's name no longer leading to it, or the target's
  // leading to it before the rename or to another file after it
  // (ERROR_FILE_INVALID: under Wine a Linux program may have moved it, or
  // linked it at the target's name).
  ErrorCode Replace();

  // Empties the new file through its own handle (overwrites it with zeros
  // where another program has it mapped), and lets the system delete it,
  // unless it took the target's name. Keeps the last error.
  void Discard();

 private:
  ReplacementFile(FileHandle folder, std::wstring target, std::wstring name, std::wstring path,
                  FileHandle file)
      : folder_(std::move(folder)),
        target_(std::move(target)),
        name_(std::move(name)),
        path_(std::move(path)),
        file_(std::move(file)) {}

  [[nodiscard]] ErrorCode TakeTargetsName();
  ErrorCode MarkForDeletion(bool marked);

  FileHandle folder_;    // the target's folder, held from the start
  std::wstring target_;  // the target's full path, for looks at it
  std::wstring name_;    // its name in the folder
  std::wstring path_;    // the name the new file was made under
  FileHandle file_;
  bool kept_ = false;  // it took the target's name
};

// What Replace answers when another program holds the target for longer
// than it waits.
inline constexpr ErrorCode kTargetInUse{ERROR_SHARING_VIOLATION};

}  // namespace win32

#endif  // VANTORLEX_WIN32_REPLACEMENT_FILE_H_
