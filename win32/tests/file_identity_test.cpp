#include "win32/file_identity.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <ostream>
#include <string>

#include "tests/support/files.h"
#include "tests/support/import_hook.h"
#include "win32/unique_handle.h"

// A wrong verdict reads as its name, not as the bytes of an enum.
namespace win32 {

void PrintTo(SameFile verdict, std::ostream* out) {
  constexpr const char* kNames[] = {"kYes", "kNo", "kCannotTell"};
  *out << "SameFile::" << kNames[static_cast<int>(verdict)];
}

void PrintTo(PathKind kind, std::ostream* out) {
  constexpr const char* kNames[] = {"kNothing", "kFile",   "kFolder",
                                    "kNul",     "kDevice", "kCannotTell"};
  *out << "PathKind::" << kNames[static_cast<int>(kind)];
}

void PrintTo(Sharing sharing, std::ostream* out) {
  constexpr const char* kNames[] = {"kFree", "kHeld", "kCannotTell"};
  *out << "Sharing::" << kNames[static_cast<int>(sharing)];
}

}  // namespace win32

namespace {

namespace fs = std::filesystem;
using win32::PathKind;
using win32::SameFile;
using win32::Sharing;

win32::FileHandle Hold(const fs::path& path, DWORD access, DWORD share) {
  return win32::FileHandle(
      CreateFileW(path.c_str(), access, share, nullptr, OPEN_EXISTING, 0, nullptr));
}

// Every combination of what the sharing check showed of the name before and
// after this process opened its reader, and of the identities, with the
// answer worked out by hand: free after means another file, whatever the
// identities; held only after means this reader holds it; otherwise only
// equal identities speak.
TEST(FileIdentityTest, JudgesEveryCombination) {
  constexpr std::optional<bool> kEqual = true;
  constexpr std::optional<bool> kApart = false;
  constexpr std::optional<bool> kUnread = std::nullopt;
  const struct {
    Sharing before;
    Sharing after;
    std::optional<bool> identity;
    SameFile verdict;
  } cases[] = {
      {Sharing::kFree, Sharing::kFree, kEqual, SameFile::kNo},
      {Sharing::kFree, Sharing::kFree, kApart, SameFile::kNo},
      {Sharing::kFree, Sharing::kFree, kUnread, SameFile::kNo},
      {Sharing::kFree, Sharing::kHeld, kEqual, SameFile::kYes},
      {Sharing::kFree, Sharing::kHeld, kApart, SameFile::kYes},
      {Sharing::kFree, Sharing::kHeld, kUnread, SameFile::kYes},
      {Sharing::kFree, Sharing::kCannotTell, kEqual, SameFile::kYes},
      {Sharing::kFree, Sharing::kCannotTell, kApart, SameFile::kCannotTell},
      {Sharing::kFree, Sharing::kCannotTell, kUnread, SameFile::kCannotTell},
      {Sharing::kHeld, Sharing::kFree, kEqual, SameFile::kNo},
      {Sharing::kHeld, Sharing::kFree, kApart, SameFile::kNo},
      {Sharing::kHeld, Sharing::kFree, kUnread, SameFile::kNo},
      {Sharing::kHeld, Sharing::kHeld, kEqual, SameFile::kYes},
      {Sharing::kHeld, Sharing::kHeld, kApart, SameFile::kCannotTell},
      {Sharing::kHeld, Sharing::kHeld, kUnread, SameFile::kCannotTell},
      {Sharing::kHeld, Sharing::kCannotTell, kEqual, SameFile::kYes},
      {Sharing::kHeld, Sharing::kCannotTell, kApart, SameFile::kCannotTell},
      {Sharing::kHeld, Sharing::kCannotTell, kUnread, SameFile::kCannotTell},
      {Sharing::kCannotTell, Sharing::kFree, kEqual, SameFile::kNo},
      {Sharing::kCannotTell, Sharing::kFree, kApart, SameFile::kNo},
      {Sharing::kCannotTell, Sharing::kFree, kUnread, SameFile::kNo},
      {Sharing::kCannotTell, Sharing::kHeld, kEqual, SameFile::kYes},
      {Sharing::kCannotTell, Sharing::kHeld, kApart, SameFile::kCannotTell},
      {Sharing::kCannotTell, Sharing::kHeld, kUnread, SameFile::kCannotTell},
      {Sharing::kCannotTell, Sharing::kCannotTell, kEqual, SameFile::kYes},
      {Sharing::kCannotTell, Sharing::kCannotTell, kApart, SameFile::kCannotTell},
      {Sharing::kCannotTell, Sharing::kCannotTell, kUnread, SameFile::kCannotTell},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "before " << testing::PrintToString(c.before) << ", after "
                                    << testing::PrintToString(c.after) << ", identity "
                                    << (c.identity ? (*c.identity ? "equal" : "apart") : "unread"));
    EXPECT_EQ(win32::SameFileFromSharing(c.before, c.after, c.identity), c.verdict);
  }
}

// What a name leads to, without waiting and without opening a device: a
// look at a pipe would spend one of its server's instances, at a serial port
// could stall Wine's server. \\?\UNC\ is a disk path like any other.
TEST(FileIdentityTest, TellsWhatANameLeadsTo) {
  const test_support::ScopedFolder dir = test_support::TemporaryFolder(L"kinds");
  test_support::WriteFileText(dir / "file.txt", "text");
  const struct {
    std::wstring path;
    PathKind kind;
  } cases[] = {
      {L"NUL", PathKind::kNul},
      {L"nul", PathKind::kNul},
      {(dir / "nul.txt").wstring(), PathKind::kNul},
      {L"CON", PathKind::kDevice},
      {L"COM1", PathKind::kDevice},
      {(dir / "aux").wstring(), PathKind::kDevice},
      {L"\\\\.\\pipe\\vantorlex_nobody_serves_this", PathKind::kDevice},
      {L"\\\\?\\GLOBALROOT\\Device\\Null", PathKind::kDevice},
      {(dir / "file.txt").wstring(), PathKind::kFile},
      {L"\\\\?\\" + (dir / "file.txt").wstring(), PathKind::kFile},
      {dir.path().wstring(), PathKind::kFolder},
      {(dir / "missing.txt").wstring(), PathKind::kNothing},
      {(dir / "missing" / "file.txt").wstring(), PathKind::kNothing},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(fs::path(c.path).string());
    EXPECT_EQ(win32::KindAt(c.path), c.kind);
  }
  for (const wchar_t* path : {L"\\\\?\\UNC\\server\\share\\file.txt", L"\\\\server\\share\\file.txt"}) {
    SCOPED_TRACE(fs::path(path).string());
    const PathKind kind = win32::KindAt(path);
    EXPECT_NE(kind, PathKind::kDevice);
    EXPECT_NE(kind, PathKind::kNul);
  }
  if (const wchar_t* fifo = _wgetenv(L"VANTORLEX_FIFO")) {
    EXPECT_EQ(win32::KindAt(fifo), PathKind::kDevice) << "a FIFO";
  }
  if (const std::optional<fs::path> dev_null = test_support::DevNullThroughDriveZ()) {
    EXPECT_EQ(win32::KindAt(dev_null->wstring()), PathKind::kDevice) << "a character device";
  }
}

// Comparing files that another program holds: nothing at the second name is
// no file at all; a second file that someone else reads is not taken for the
// first for that; a link to the first is the first.
TEST(FileIdentityTest, ComparesFilesThatOthersHold) {
  const test_support::ScopedFolder dir = test_support::TemporaryFolder(L"compare");
  const fs::path first = dir / "first.txt";
  const fs::path second = dir / "second.txt";
  test_support::WriteFileText(first, "first");
  test_support::WriteFileText(second, "second");
  ASSERT_TRUE(CreateHardLinkW((dir / "link.txt").c_str(), first.c_str(), nullptr));

  EXPECT_EQ(win32::CompareFiles(first, second), SameFile::kNo);
  EXPECT_EQ(win32::CompareFiles(first, dir / "FIRST.TXT"), SameFile::kYes);
  EXPECT_EQ(win32::CompareFiles(first, dir / "link.txt"), SameFile::kYes);

  const win32::FileHandle first_held = Hold(first, GENERIC_READ | GENERIC_WRITE, 0);
  ASSERT_TRUE(first_held);
  EXPECT_EQ(win32::CompareFiles(first, dir / "missing.txt"), SameFile::kNo);
  EXPECT_EQ(win32::CompareFiles(first, dir / "link.txt"), SameFile::kYes);
  const win32::FileHandle second_read = Hold(second, GENERIC_READ, FILE_SHARE_READ);
  ASSERT_TRUE(second_read);
  EXPECT_EQ(win32::CompareFiles(first, second), SameFile::kCannotTell);
}

// A look that the system refuses for another reason than sharing (access
// denied, say) shows nothing: it is no sign of another file, and only the
// identities speak.
TEST(FileIdentityTest, ARefusedLookIsNoAnswer) {
  const test_support::ScopedFolder dir = test_support::TemporaryFolder(L"refused");
  const fs::path first = dir / "first.txt";
  test_support::WriteFileText(first, "first");
  test_support::WriteFileText(dir / "second.txt", "second");
  ASSERT_TRUE(CreateHardLinkW((dir / "link.txt").c_str(), first.c_str(), nullptr));
  const test_support::ScopedImportHook<decltype(&CreateFileW)> refused(
      L"kernel32.dll", "CreateFileW",
      [&](LPCWSTR name, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security,
          DWORD disposition, DWORD flags, HANDLE template_file) -> HANDLE {
        if ((access & GENERIC_READ) && !(share & FILE_SHARE_READ)) {
          SetLastError(ERROR_ACCESS_DENIED);
          return INVALID_HANDLE_VALUE;
        }
        return refused.original()(name, access, share, security, disposition, flags,
                                  template_file);
      });
  ASSERT_TRUE(refused.patched());

  EXPECT_EQ(win32::CompareFiles(first, dir / "link.txt"), SameFile::kYes);
  EXPECT_EQ(win32::CompareFiles(first, dir / "second.txt"), SameFile::kCannotTell);
}

}  // namespace
