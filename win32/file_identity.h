#ifndef VANTORLEX_WIN32_FILE_IDENTITY_H_
#define VANTORLEX_WIN32_FILE_IDENTITY_H_

#include <windows.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace win32 {

// Telling whether a name leads to a file this process holds open for
// reading, before a file put at that name takes the place of what is read.
//
// Functions named ...At take a path; ...Of, an open file.
//
// The first authority is the system's own sharing check, which applies share
// modes per file under every name (letter case, relative, a hard link, \\?\,
// and under Wine one file through C: and Z:): while this process reads the
// file, an open of it that denies readers fails, whatever name it goes by.
// Volume serials and file ids are numbers that each name may report
// differently, so they only speak where the sharing check cannot: equal ones
// are then taken for one file. A file system that shows one file as two (a
// FUSE mirror of a folder) deceives both; a file's length and a few of its
// bytes still know it again. Nothing here is proof: whoever acts on a "no"
// writes beside and replaces at the end, where a miss costs nothing.
//
// No look waits: a name is opened for reading only once it is known to lead
// to a disk file (opening a FIFO for reading waits for a writer), and a name
// in the device namespace is never opened (opening a pipe only to look at it
// spends one of its server's instances).

enum class SameFile { kYes, kNo, kCannotTell };

// Other processes may go on reading, writing, renaming and deleting a file
// this process holds open.
inline constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// The full path the system makes of `path` (from the current folder, with
// . and .. resolved); nothing when it makes none.
[[nodiscard]] std::optional<std::wstring> FullPathAt(const std::wstring& path);

// What a name leads to, looked at without waiting. kNul is the device that
// takes any bytes and keeps none; kDevice any other (a pipe, a FIFO, a serial
// port, a console); kCannotTell when the system does not say.
enum class PathKind { kNothing, kFile, kFolder, kNul, kDevice, kCannotTell };
[[nodiscard]] PathKind KindAt(const std::wstring& path);

// What the sharing check showed to an open of a name that denies readers:
// kFree when it succeeded (or nothing is there), kHeld on a sharing
// violation, kCannotTell when it failed for another reason.
enum class Sharing { kFree, kHeld, kCannotTell };

// The verdict on whether the file at a name is the one this process reads,
// from what the sharing check showed of the name before and after the reader
// was opened, and whether the two identities are equal (nothing when either
// cannot be read). Held only after means held by that reader: one file.
[[nodiscard]] SameFile Judge(Sharing before, Sharing after, std::optional<bool> same_identity);

// A file's length and some of its bytes where they lie: enough to know the
// file again through a name that hides its identity, without reading it whole.
struct ContentMark {
  std::uint64_t length = 0;
  std::uint64_t offset = 0;
  std::span<const std::uint8_t> bytes;
};

// The mark of content held whole in memory: its length and its last bytes.
// Empty content marks nothing, since every empty file would carry it.
[[nodiscard]] ContentMark EndMarkOf(std::span<const std::uint8_t> content);

// Whether a file that this process opens for reading after this object is
// made is the file at `path`. Made first, since what the sharing check
// showed of the name before the file was opened is part of the answer.
class SameFileWatch {
 public:
  explicit SameFileWatch(std::wstring path);

  // What the name led to when the watch began.
  [[nodiscard]] PathKind kind() const { return kind_; }

  // `reader` is held open for reading by this process.
  [[nodiscard]] SameFile ReaderIsAt(HANDLE reader) const;

 private:
  std::wstring path_;
  PathKind kind_;
  Sharing before_;
};

// Whether `reader`, held open for reading by this process all along, is the
// file at `path` now, or a file there carries its `mark`.
[[nodiscard]] SameFile ReaderIsAt(HANDLE reader, const std::wstring& path,
                                  const ContentMark& mark);

// Whether `first` and `second` name one file. Opens `first` for reading for a
// moment, sharing everything; writes nothing.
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
