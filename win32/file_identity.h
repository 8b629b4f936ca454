#ifndef VANTORLEX_WIN32_FILE_IDENTITY_H_
#define VANTORLEX_WIN32_FILE_IDENTITY_H_

#include <windows.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace win32 {

// Whether a name leads to a file this process reads, before a file put at
// that name would take its place. The sharing check sees one file under
// every name and speaks first; ids and serials differ between names of one
// file, and a file's end knows it through a FUSE mirror. A "no" is no proof:
// it is acted on only by writing beside and replacing at the end. No look
// waits: a FIFO is never opened for reading, a device name never at all.
//
// Functions named ...At take a path; ...Of, an open file.

enum class SameFile { kYes, kNo, kCannotTell };

// Other processes may go on reading, writing, renaming and deleting a file
// this process holds open.
inline constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// The full path the system makes of `path` (from the current folder, with
// . and .. resolved); nothing when it makes none.
[[nodiscard]] std::optional<std::wstring> FullPathAt(const std::wstring& path);

// What a name leads to, looked at without waiting. kNul is the device that
// keeps no byte; kDevice any other (a pipe, a FIFO, a serial port).
enum class PathKind { kNothing, kFile, kFolder, kNul, kDevice, kCannotTell };
[[nodiscard]] PathKind KindAt(const std::wstring& path);

// What an open of a name that denies readers showed: kFree when it
// succeeded (or nothing is there), kHeld on a sharing violation.
enum class Sharing { kFree, kHeld, kCannotTell };

// Whether the file at a name is the one this process reads, from the
// sharing before and after the reader was opened and whether the two
// identities are equal (nothing when either cannot be read). Held only
// after means held by that reader.
[[nodiscard]] SameFile SameFileFromSharing(Sharing before, Sharing after,
                                           std::optional<bool> same_identity);

// A file's length and some of its bytes where they lie, to know it again
// without reading it whole.
struct ContentMark {
  std::uint64_t length = 0;
  std::uint64_t offset = 0;
  std::span<const std::uint8_t> bytes;
};

// The mark of content held whole in memory: its length and last bytes.
// Empty content marks nothing: every empty file would carry it.
[[nodiscard]] ContentMark EndMarkOf(std::span<const std::uint8_t> content);

// Watches a name from before this process opens a file for reading, since
// the sharing of the name before the open is part of the answer.
class SameFileWatch {
 public:
  explicit SameFileWatch(std::wstring path);

  // What the name led to when the watch began.
  [[nodiscard]] PathKind kind() const { return kind_; }

  // Whether `reader`, opened for reading since the watch began, is the file
  // at the watched name.
  [[nodiscard]] SameFile IsWatched(HANDLE reader) const;

 private:
  std::wstring path_;
  PathKind kind_;
  Sharing before_;
};

// The last look: whether the file at `path` now is `reader`'s, held open for
// reading all along, or carries its `mark`.
[[nodiscard]] SameFile ReaderOrItsMarkIsAt(HANDLE reader, const std::wstring& path,
                                           const ContentMark& mark);

// Whether `first` and `second` name one file. Opens `first` for reading for a
// moment, sharing everything; writes nothing.
[[nodiscard]] SameFile CompareFiles(const std::wstring& first, const std::wstring& second);

// Whether `path` leads to the file that `file` holds open, by identity: no
// when nothing is there, nothing when an identity cannot be read. Under Wine
// a rename and a mark for deletion through a handle go by the name the file
// was opened under, which another program may have moved it from.
[[nodiscard]] std::optional<bool> NameLeadsTo(const std::wstring& path, HANDLE file);

}  // namespace win32

#endif  // VANTORLEX_WIN32_FILE_IDENTITY_H_
