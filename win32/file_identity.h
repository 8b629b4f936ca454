#ifndef VANTORLEX_WIN32_FILE_IDENTITY_H_
#define VANTORLEX_WIN32_FILE_IDENTITY_H_

#include <windows.h>

#include <array>
#include <optional>
#include <string>

namespace win32 {

// Telling whether two names lead to one file, before writing to one of them
// destroys what the other holds.
//
// The authority is the system's own sharing check: it applies share modes
// per file, under every name (letter case, relative, a hard link, a short
// name, \\?\, and under Wine the same file through C: and Z:). A volume
// serial and a file id are two numbers that each name may report
// differently (one file shows two serials through two drives, and volumes
// without a serial give ids that collide), so they only speak where the
// sharing check cannot: two equal identities are then taken for one file.

enum class SameFile { kYes, kNo, kCannotTell };

// One file as a name reports it: the volume and the file's id there.
struct FileIdentity {
  ULONGLONG volume;
  std::array<BYTE, 16> id;
  bool operator==(const FileIdentity&) const = default;
};

// The identity of an open file: the 128-bit id, since the older 64-bit index
// is not unique on ReFS; that one only where the file system has no other.
// Nothing when neither can be read.
[[nodiscard]] std::optional<FileIdentity> IdentityOf(HANDLE file);

// The identity of the existing file at `path`, opened for attributes only,
// which needs no read permission and passes any share mode.
[[nodiscard]] std::optional<FileIdentity> IdentityAt(const std::wstring& path);

// Whether any handle holds a file open for writing (reading), as the sharing
// check shows it to an open that denies writers (readers): kHeld on a
// sharing violation, kFree when the open succeeds.
enum class Sharing { kFree, kHeld, kUnknown };
[[nodiscard]] Sharing WritersOf(HANDLE file);
[[nodiscard]] Sharing ReadersOf(HANDLE file);
// kFree too where nothing can be opened for reading: a name that cannot be
// read cannot lead to a file this process reads.
[[nodiscard]] Sharing ReadersAt(const std::wstring& path);

// What the sharing check showed of the other file before and after this
// process opened one of its own for reading (writing): held only after,
// and so by that handle, means the two are one file.
[[nodiscard]] SameFile JudgeBySharing(Sharing before, Sharing after);

// Where the sharing check cannot tell (another program holds the file, or
// the check is refused), equal identities still mean one file.
[[nodiscard]] SameFile OrByIdentity(SameFile judged, HANDLE first, HANDLE second);

// Whether `reader`, a file this process holds open for reading, is the file
// at `second`; `before` is what ReadersAt(second) showed before `reader`
// was opened. Nothing at `second` is no file at all.
[[nodiscard]] SameFile ReaderIsAt(HANDLE reader, Sharing before, const std::wstring& second);

// Whether `first` and `second` name one file. Opens `first` for reading for
// a moment, sharing everything; touches nothing.
[[nodiscard]] SameFile CompareFiles(const std::wstring& first, const std::wstring& second);

// Deletes the file that `file` holds open, through that handle and never by
// a name that may lead to another file by now (the file may have been
// renamed, and a new one put in its place). False when it cannot be
// deleted: another process holds it without sharing deletion, or its name
// no longer leads to it. The deletion takes effect when the last handle on
// the file closes.
bool DeleteOpenFile(HANDLE file);

}  // namespace win32

#endif  // VANTORLEX_WIN32_FILE_IDENTITY_H_
