#include "win32/replacement_file.h"

#include <windows.h>
#include <winternl.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/allocation_seam.h"
#include "tests/support/child_process.h"
#include "tests/support/cng_seam.h"
#include "tests/support/file_seams.h"
#include "tests/support/files.h"
#include "tests/support/import_hook.h"
#include "win32/file_identity.h"
#include "win32/text.h"
#include "win32/unique_handle.h"

namespace {

namespace fs = std::filesystem;
using test_support::LinuxName;
using test_support::NamesIn;
using test_support::ReadFileText;
using test_support::UnderWine;
using test_support::WriteFileText;

using win32::kShareAll;

win32::FileHandle Hold(const fs::path& path, DWORD share) {
  return win32::FileHandle(
      CreateFileW(path.c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING, 0, nullptr));
}

DWORD Replaced(win32::ReplacementFile& file) { return file.Replace().code(); }

std::optional<win32::ReplacementFile> Made(const fs::path& target, DWORD& error) {
  win32::ErrorCode code;
  std::optional<win32::ReplacementFile> file =
      win32::ReplacementFile::Create(target.wstring(), L"writing", code);
  error = code.code();
  return file;
}

// What the Linux shell answers to `script`, `args` its $1, $2 and on.
std::string Linux(std::string_view script, const std::vector<std::string>& args) {
  return test_support::RunLinuxShell(script, args).value_or("no Linux shell");
}

// The last digit of a file's Linux mode: what others may do with it.
char OthersMode(const fs::path& path) {
  const std::string mode = Linux("stat -c %a \"$1\"", {LinuxName(path)});
  return mode.size() >= 2 ? mode[mode.size() - 2] : '?';
}

// Sleep as the replacement waits for a holder: each wait is counted and not
// slept, and `at_wait` runs at each.
class Waits {
 public:
  explicit Waits(std::function<void()> at_wait = nullptr) : at_wait_(std::move(at_wait)) {
    EXPECT_TRUE(sleep_.patched());
  }
  int count() const { return count_; }
  DWORD total_ms() const { return total_ms_; }

 private:
  std::function<void()> at_wait_;
  int count_ = 0;
  DWORD total_ms_ = 0;
  test_support::ScopedImportHook<decltype(&Sleep)> sleep_{L"kernel32.dll", "Sleep",
                                                          [this](DWORD ms) {
                                                            ++count_;
                                                            total_ms_ += ms;
                                                            if (at_wait_) at_wait_();
                                                          }};
};

class ReplacementFileTest : public ::testing::Test {
 protected:
  // A new file beside `target`, holding `text`.
  win32::ReplacementFile Written(const std::string& text, const fs::path& target) {
    DWORD error = ERROR_SUCCESS;
    std::optional<win32::ReplacementFile> file = Made(target, error);
    EXPECT_TRUE(file) << error;
    EXPECT_FALSE(file.value().Write(text.data(), text.size()));
    EXPECT_FALSE(file->Flush());
    return std::move(*file);
  }
  win32::ReplacementFile Written(const std::string& text) { return Written(text, target_); }

  const test_support::ScopedFolder dir_ = test_support::TemporaryFolder(L"replacement");
  const fs::path target_ = dir_ / "target.txt";
};

// The new file lies beside the target under a name that says what it is
// for, one of its own for each; the target is not touched until the
// replacement, which leaves nothing else behind.
TEST_F(ReplacementFileTest, TakesTheTargetsNameOnlyWhenReplacing) {
  for (const bool existing : {true, false}) {
    SCOPED_TRACE(existing ? "an earlier target" : "no target");
    fs::remove(target_);
    if (existing) WriteFileText(target_, "older content");
    win32::ReplacementFile first = Written("new content");
    const win32::ReplacementFile second = Written("other content");
    const fs::path path = first.path();
    EXPECT_EQ(path.parent_path(), dir_.path());
    EXPECT_TRUE(path.filename().wstring().starts_with(L"target.txt.writing-")) << path;
    EXPECT_NE(path, second.path());
    EXPECT_EQ(ReadFileText(target_), existing ? "older content" : "");

    ASSERT_EQ(Replaced(first), ERROR_SUCCESS);
    EXPECT_EQ(ReadFileText(target_), "new content");
    EXPECT_FALSE(fs::exists(path));
  }
  EXPECT_EQ(NamesIn(dir_.path()), std::vector<std::wstring>{L"target.txt"})
      << "the second new file went with its owner";
}

// However long the target's name, the new file's name fits both limits: 255
// UTF-16 units on Windows and, under Wine, 255 UTF-8 bytes of the Linux file
// system; it is cut between characters, never inside one.
TEST_F(ReplacementFileTest, LongNamesGetANewFileBeside) {
  std::wstring astral;
  for (int i = 0; i < 60; ++i) astral += L"\U0001D11E";
  const struct {
    const char* name;
    std::wstring file;
    bool existing;
  } cases[] = {
      {"250 letters, no target", std::wstring(250, L'n'), false},
      {"240 letters over an earlier file", std::wstring(240, L'l'), true},
      {"120 e-acute, no target", std::wstring(120, L'\u00E9'), false},
      {"120 e-acute over an earlier file", std::wstring(120, L'\u00E9'), true},
      {"60 characters of four UTF-8 bytes over an earlier file", astral, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const test_support::ScopedFolder folder(dir_ / "long");
    const fs::path target = folder / c.file;
    if (c.existing) WriteFileText(target, "older content");
    win32::ReplacementFile file = Written("new content", target);
    const std::optional<std::string> name =
        win32::ToUtf8(fs::path(file.path()).filename().wstring());
    ASSERT_TRUE(name) << "a character was cut in half";
    EXPECT_LE(name->size(), 255u);
    ASSERT_EQ(Replaced(file), ERROR_SUCCESS);
    EXPECT_EQ(ReadFileText(target), "new content");
    EXPECT_EQ(NamesIn(folder.path()), std::vector<std::wstring>{c.file});
  }
}

// Whatever the target's name leads to when the new file takes it, the name
// is replaced, and nothing else: a link is replaced by the new file, and the
// file it pointed to keeps its bytes and its name.
TEST_F(ReplacementFileTest, ALinkAtTheTargetIsReplacedAsAName) {
  if (!UnderWine()) GTEST_SKIP() << "the links are made from the Linux side, under Wine";
  const fs::path other = dir_ / "other";
  fs::create_directory(other);
  WriteFileText(other / "user.txt", "the user's file");
  for (const char* pointed : {"other/user.txt", "other/missing.txt"}) {
    SCOPED_TRACE(pointed);
    ASSERT_EQ(
        Linux("rm -f \"$1\" && ln -s \"$2\" \"$1\" && echo linked", {LinuxName(target_), pointed}),
        "linked\n");
    win32::ReplacementFile file = Written("new content");
    EXPECT_EQ(Replaced(file), ERROR_SUCCESS);
    EXPECT_EQ(Linux("[ -L \"$1\" ] && echo link || echo file", {LinuxName(target_)}), "file\n");
    EXPECT_EQ(ReadFileText(target_), "new content");
    EXPECT_EQ(ReadFileText(other / "user.txt"), "the user's file");
    EXPECT_EQ(NamesIn(other), std::vector<std::wstring>{L"user.txt"});
    EXPECT_EQ(NamesIn(dir_.path()), (std::vector<std::wstring>{L"other", L"target.txt"}));
  }
}

// The file written through the handle is the one that takes the name. Other
// Windows programs cannot move the new file (it shares no deletion); a Linux
// program under Wine can, and may put a file of its own at its name: the
// replacement is refused, that file stays as it is, and the new file is
// emptied wherever it went.
TEST_F(ReplacementFileTest, OnlyTheFileWrittenTakesTheName) {
  WriteFileText(target_, "older content");
  win32::ReplacementFile file = Written("plain content");
  const fs::path path = file.path();
  const fs::path moved = dir_ / "moved";
  EXPECT_FALSE(MoveFileExW(path.c_str(), moved.c_str(), 0)) << "another program moved it";
  EXPECT_FALSE(DeleteFileW(path.c_str())) << "another program deleted it";
  if (!UnderWine()) GTEST_SKIP() << "no program here ignores the new file's share mode";

  ASSERT_TRUE(test_support::SwappedFromLinux(path, moved, "a stranger's file"));
  EXPECT_EQ(Replaced(file), ERROR_FILE_INVALID);
  EXPECT_EQ(ReadFileText(target_), "older content");
  EXPECT_EQ(ReadFileText(path), "a stranger's file");
  EXPECT_EQ(ReadFileText(moved), "") << "plain bytes stayed where the new file went";
}

// Under Wine the swap may also fall between the last look and the rename,
// which then gives the other program's file the target's name. The earlier
// target is lost to that program, as it would be to any program that
// writes the target, but the call answers no success for bytes it did not
// write, and leaves no plain byte where the new file went.
TEST_F(ReplacementFileTest, AFileSwappedInAtTheRenameIsNoSuccess) {
  if (!UnderWine()) GTEST_SKIP() << "no program here ignores the new file's share mode";
  WriteFileText(target_, "older content");
  win32::ReplacementFile file = Written("plain content");
  const fs::path path = file.path();
  const fs::path moved = dir_ / "moved";
  bool swapped = false;
  using SetInformation = decltype(&NtSetInformationFile);
  const test_support::ScopedImportHook<SetInformation> at_rename(
      L"ntdll.dll", "NtSetInformationFile",
      [&](HANDLE handle, PIO_STATUS_BLOCK io, PVOID info, ULONG size,
          FILE_INFORMATION_CLASS kind) -> NTSTATUS {
        if (!swapped) swapped = test_support::SwappedFromLinux(path, moved, "a stranger's file");
        return at_rename.original()(handle, io, info, size, kind);
      });
  ASSERT_TRUE(at_rename.patched());
  EXPECT_EQ(Replaced(file), ERROR_FILE_INVALID);
  ASSERT_TRUE(swapped);
  EXPECT_EQ(ReadFileText(moved), "") << "plain bytes stayed where the new file went";
}

// No file identity holds on every file system: one whose ids or serials
// differ from look to look must not make the replacement take its own file
// for another's once it took the name, which would empty the target and
// answer a failure.
TEST_F(ReplacementFileTest, IdentitiesThatDifferPerLookCostNothing) {
  WriteFileText(target_, "older content");
  win32::ReplacementFile file = Written("new content");
  const test_support::IdentitySeam serials(test_support::IdentitySeam::kSerialPerQuery,
                                           {L"target.txt"});
  EXPECT_EQ(Replaced(file), ERROR_SUCCESS);
  EXPECT_EQ(ReadFileText(target_), "new content");
  EXPECT_EQ(NamesIn(dir_.path()), std::vector<std::wstring>{L"target.txt"});
}

// A Linux program under Wine may put at the target's name a link to the
// new file, symbolic or hard, once it is made. A rename of a file onto
// another name of itself does nothing and answers success, which would
// leave the plain content beside, under the new file's own name, no longer
// marked for deletion. The replacement is refused, and no plain byte stays.
TEST_F(ReplacementFileTest, ALinkToTheNewFileAtTheTargetIsRefused) {
  if (!UnderWine()) GTEST_SKIP() << "the links are made from the Linux side, under Wine";
  const struct {
    const char* name;
    const char* link;  // $1 the target, $2 the new file
  } cases[] = {{"a symbolic link", "ln -sf \"${2##*/}\" \"$1\""},
               {"a hard link", "ln -f \"$2\" \"$1\""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFileText(target_, "older content");
    win32::ReplacementFile file = Written("plain content");
    const fs::path path = file.path();
    ASSERT_EQ(Linux(std::string(c.link) + " && echo linked", {LinuxName(target_), LinuxName(path)}),
              "linked\n");
    EXPECT_EQ(Replaced(file), ERROR_FILE_INVALID);
    EXPECT_EQ(Linux("ls -A \"$1\"", {LinuxName(dir_.path())}), "target.txt\n")
        << "Wine lists no link that leads nowhere";
    EXPECT_NE(ReadFileText(target_), "plain content");
    Linux("rm -f \"$1\"", {LinuxName(target_)});
  }
}

// An earlier scheme named the new file TARGET.LABEL-PID-N, N counting the
// files of the process, and moved the target aside to that name and
// .replaced; Wine's process ids repeat from run to run. Files at all those
// names are left alone.
TEST_F(ReplacementFileTest, LeavesFilesAtTheNamesOfAnEarlierSchemeAlone) {
  std::vector<fs::path> planted;
  const auto plant = [&](DWORD pid, int names, int aside) {
    for (int n = 1; n <= std::max(names, aside); ++n) {
      const std::wstring name =
          L"target.txt.writing-" + std::to_wstring(pid) + L"-" + std::to_wstring(n);
      if (n <= names) planted.push_back(dir_ / name);
      if (n <= aside) planted.push_back(dir_ / (name + L".replaced"));
    }
  };
  plant(GetCurrentProcessId(), 60, 400);
  for (DWORD pid = 4; pid <= 1024; pid += 4) {
    if (pid != GetCurrentProcessId()) plant(pid, 2, 2);
  }
  for (const fs::path& path : planted) WriteFileText(path, "planted");
  WriteFileText(target_, "older content");
  for (const char* content : {"first content", "second content"}) {
    win32::ReplacementFile file = Written(content);
    ASSERT_EQ(Replaced(file), ERROR_SUCCESS);
    EXPECT_EQ(ReadFileText(target_), content);
  }
  for (const fs::path& path : planted) ASSERT_EQ(ReadFileText(path), "planted") << path;
  EXPECT_EQ(NamesIn(dir_.path()).size(), planted.size() + 1);
}

// The plain content is never readable by more than the target was, also
// while it is written; where no target exists, the folder's inherited
// rights apply. Under Wine, rights become Linux modes only roughly: what
// holds is that others read nothing where they read nothing of the target.
// A target of another user's is replaced too, though Wine reads its rights
// as giving this user nothing. The attributes that say how to treat the
// file go with it too.
TEST_F(ReplacementFileTest, KeepsTheTargetsRightsAndAttributes) {
  if (!UnderWine()) GTEST_SKIP() << "the modes are set and read from the Linux side, under Wine";
  const struct {
    const char* mode;
    const char* owner;  // this user where empty
    bool others_read;
  } cases[] = {{"600", "", false},
               {"640", "", false},
               {"644", "", true},
               {"600", "nobody", false},
               {"644", "nobody", true}};
  bool owner_kept = false;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.mode) + " " + c.owner);
    WriteFileText(target_, "older content");
    ASSERT_EQ(Linux("chmod \"$2\" \"$1\" && echo set", {LinuxName(target_), c.mode}), "set\n");
    if (*c.owner != '\0' &&
        Linux("chown \"$2\" \"$1\" && echo set", {LinuxName(target_), c.owner}) != "set\n") {
      owner_kept = true;
      continue;
    }
    win32::ReplacementFile file = Written("plain content");
    EXPECT_EQ(OthersMode(file.path()) != '0', c.others_read) << "while it is written";
    ASSERT_EQ(Replaced(file), ERROR_SUCCESS);
    EXPECT_EQ(OthersMode(target_) != '0', c.others_read) << "once it took the name";
    EXPECT_EQ(NamesIn(dir_.path()), std::vector<std::wstring>{L"target.txt"});
  }

  WriteFileText(target_, "older content");
  constexpr DWORD kKept = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
  ASSERT_TRUE(SetFileAttributesW(target_.c_str(), kKept));
  win32::ReplacementFile file = Written("plain content");
  EXPECT_EQ(GetFileAttributesW(file.path().c_str()) & kKept, kKept) << "while it is written";
  ASSERT_EQ(Replaced(file), ERROR_SUCCESS);
  EXPECT_EQ(GetFileAttributesW(target_.c_str()) & kKept, kKept);
  if (owner_kept) GTEST_SKIP() << "only root may give the target to another user";
}

// Virus scanners, indexers and sync clients hold new files for a moment: a
// holder that lets go while the replacement waits is waited for; one that
// does not is named, within about half a second (the UI thread waits), and
// the target stays as it was with nothing beside it.
TEST_F(ReplacementFileTest, WaitsBrieflyForAHolderThenNamesIt) {
  WriteFileText(target_, "older content");
  {
    win32::FileHandle holder = Hold(target_, FILE_SHARE_READ | FILE_SHARE_WRITE);
    ASSERT_TRUE(holder);
    win32::ReplacementFile file = Written("new content");
    const Waits waits([&] { holder.reset(); });
    EXPECT_EQ(Replaced(file), ERROR_SUCCESS);
    EXPECT_EQ(waits.count(), 1);
  }
  EXPECT_EQ(ReadFileText(target_), "new content");

  WriteFileText(target_, "older content");
  {
    const win32::FileHandle holder = Hold(target_, FILE_SHARE_READ | FILE_SHARE_WRITE);
    ASSERT_TRUE(holder);
    win32::ReplacementFile file = Written("new content");
    const Waits waits;
    EXPECT_EQ(Replaced(file), ERROR_SHARING_VIOLATION);
    EXPECT_GE(waits.total_ms(), 300u);
    EXPECT_LE(waits.total_ms(), 600u);
  }
  EXPECT_EQ(ReadFileText(target_), "older content");
  EXPECT_EQ(NamesIn(dir_.path()), std::vector<std::wstring>{L"target.txt"});
}

// A kill while the replacement waits for a holder must leave no plain byte:
// the mark for deletion, taken off for each try, is back before each wait.
// Where it cannot be put back, the wait ends and the new file is emptied.
TEST_F(ReplacementFileTest, NoPlainByteWaitsUnmarkedForAHolder) {
  WriteFileText(target_, "older content");
  const win32::FileHandle holder = Hold(target_, FILE_SHARE_READ | FILE_SHARE_WRITE);
  ASSERT_TRUE(holder);
  win32::ReplacementFile file = Written("new content");
  const fs::path path = file.path();
  bool marked = true;
  const test_support::FileInformationSeam marks(
      [&](HANDLE, FILE_INFO_BY_HANDLE_CLASS kind, const void* info) -> std::optional<DWORD> {
        if (kind != FileDispositionInfo) return std::nullopt;
        if (!test_support::FileInformationSeam::ClearsDeletion(kind, info)) {
          return ERROR_ACCESS_DENIED;  // the mark cannot be put back
        }
        marked = false;
        return std::nullopt;
      });
  // Read as another program may, sharing deletion with the call.
  const auto holds_bytes = [&] {
    const win32::FileHandle reader = Hold(path, kShareAll);
    char byte = 0;
    DWORD read = 0;
    return reader && ReadFile(reader.get(), &byte, 1, &read, nullptr) && read == 1;
  };
  int unmarked_waits = 0;
  const Waits waits([&] { unmarked_waits += !marked && holds_bytes(); });
  EXPECT_NE(Replaced(file), ERROR_SUCCESS);
  EXPECT_EQ(unmarked_waits, 0) << "waits while the plain bytes would outlive a kill";
  EXPECT_FALSE(holds_bytes());
  EXPECT_EQ(ReadFileText(target_), "older content");
}

// A reader that shares deletion goes on reading what it opened, where the
// system can replace a file that is open (a rename with POSIX semantics,
// Windows 10 and later).
TEST_F(ReplacementFileTest, AReaderThatSharesDeletionGoesOnReadingTheOldContent) {
  WriteFileText(target_, "older content");
  const win32::FileHandle reader = Hold(target_, kShareAll);
  ASSERT_TRUE(reader);
  win32::ReplacementFile file = Written("new content");
  const Waits waits;
  const DWORD error = Replaced(file);
  if (UnderWine()) {
    EXPECT_EQ(error, ERROR_SHARING_VIOLATION);
    EXPECT_EQ(ReadFileText(target_), "older content");
    EXPECT_EQ(NamesIn(dir_.path()), std::vector<std::wstring>{L"target.txt"});
    GTEST_SKIP() << "Wine 8 has no rename with POSIX semantics (FileRenameInfoEx is not "
                    "implemented) and refuses to replace a file that any handle holds: the "
                    "target is in use";
  }
  EXPECT_EQ(error, ERROR_SUCCESS);
  char seen[32] = {};
  DWORD read = 0;
  ASSERT_TRUE(ReadFile(reader.get(), seen, sizeof(seen), &read, nullptr));
  EXPECT_EQ(std::string(seen, read), "older content");
  EXPECT_EQ(ReadFileText(target_), "new content");
}

// What cannot hold the new file, found at the target's name when the new
// file would take it (a read-only file, which Windows refuses and Wine run
// by root would not; a folder or a FIFO put there once the new file was
// made), keeps the target as it was, and the new file goes.
TEST_F(ReplacementFileTest, RefusesWhatCannotBeReplaced) {
  const struct {
    const char* name;
    bool from_linux;            // put and removed from the Linux side, under Wine only
    std::function<bool()> put;  // after the new file was made
    DWORD error;
  } cases[] = {
      {"read-only", false,
       [&] { return SetFileAttributesW(target_.c_str(), FILE_ATTRIBUTE_READONLY) != 0; },
       ERROR_ACCESS_DENIED},
      {"a folder", false, [&] { return fs::remove(target_) && fs::create_directory(target_); },
       ERROR_ACCESS_DENIED},
      {"a FIFO", true,
       [&] {
         return Linux("rm \"$1\" && mkfifo \"$1\" && echo made", {LinuxName(target_)}) == "made\n";
       },
       ERROR_BAD_FILE_TYPE},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.from_linux && !UnderWine()) continue;
    WriteFileText(target_, "older content");
    win32::ReplacementFile file = Written("new content");
    ASSERT_TRUE(c.put());
    EXPECT_EQ(Replaced(file), c.error);
    EXPECT_EQ(NamesIn(dir_.path()), std::vector<std::wstring>{L"target.txt"});
    SetFileAttributesW(target_.c_str(), FILE_ATTRIBUTE_NORMAL);
    if (fs::is_regular_file(target_)) {
      EXPECT_EQ(ReadFileText(target_), "older content");
    }
    std::error_code ignored;
    fs::remove(target_, ignored);
    if (c.from_linux) Linux("rm -f \"$1\"", {LinuxName(target_)});
  }
}

// A rename that the system refuses for a reason of its own (a disk gone,
// say) leaves the target as it was, and nothing beside it: the new file's
// mark for deletion, taken off for the rename, is back.
TEST_F(ReplacementFileTest, ARefusedRenameLeavesTheTargetAndNothingBeside) {
  WriteFileText(target_, "older content");
  win32::ReplacementFile file = Written("new content");
  using SetInformation = decltype(&NtSetInformationFile);
  const test_support::ScopedImportHook<SetInformation> refused(
      L"ntdll.dll", "NtSetInformationFile",
      [](HANDLE, PIO_STATUS_BLOCK, PVOID, ULONG, FILE_INFORMATION_CLASS) -> NTSTATUS {
        return static_cast<NTSTATUS>(0xC00000A3);  // STATUS_DEVICE_NOT_READY
      });
  ASSERT_TRUE(refused.patched());
  EXPECT_EQ(Replaced(file), ERROR_NOT_READY);
  EXPECT_EQ(ReadFileText(target_), "older content");
  EXPECT_EQ(NamesIn(dir_.path()), std::vector<std::wstring>{L"target.txt"});
}

// A name already taken is never written over: another is drawn, even when
// the random source gives the same part again for a while.
TEST_F(ReplacementFileTest, TriesAnotherNameWhereOneIsTaken) {
  const auto same_part = [](int times) {
    return [times, calls = 0](std::span<std::uint8_t> bytes) mutable -> NTSTATUS {
      std::fill(bytes.begin(), bytes.end(), static_cast<std::uint8_t>(++calls > times ? calls : 7));
      return 0;
    };
  };
  fs::path taken;
  {
    const test_support::ScopedRandomSeam random(same_part(1));
    ASSERT_TRUE(random.patched());
    taken = Written("first").path();
  }
  WriteFileText(taken, "a file of that name");
  const test_support::ScopedRandomSeam random(same_part(3));
  win32::ReplacementFile file = Written("second");
  EXPECT_NE(fs::path(file.path()), taken);
  ASSERT_EQ(Replaced(file), ERROR_SUCCESS);
  EXPECT_EQ(ReadFileText(taken), "a file of that name");
  EXPECT_EQ(ReadFileText(target_), "second");
}

// Discarded, or let go without a replacement, the new file goes, emptied
// first through its own handle, and the target stays as it was.
TEST_F(ReplacementFileTest, DiscardLeavesTheTargetAlone) {
  WriteFileText(target_, "older content");
  {
    win32::ReplacementFile file = Written("new content");
    file.Discard();
    EXPECT_EQ(NamesIn(dir_.path()), std::vector<std::wstring>{L"target.txt"});
    const win32::ReplacementFile dropped = Written("new content");
  }
  EXPECT_EQ(NamesIn(dir_.path()), std::vector<std::wstring>{L"target.txt"});
  EXPECT_EQ(ReadFileText(target_), "older content");

  DWORD error = ERROR_SUCCESS;
  EXPECT_FALSE(Made(dir_ / "missing" / "target.txt", error));
  EXPECT_EQ(error, ERROR_PATH_NOT_FOUND);
}

// Memory that runs out on a failure's way out neither ends the process from
// a destructor nor leaves a plain byte.
TEST_F(ReplacementFileTest, DiscardWithoutMemoryLeavesAnEmptyFile) {
  WriteFileText(target_, "older content");
  std::wstring path;
  {
    win32::ReplacementFile file = Written("new content");
    path = file.path();
    const test_support::ScopedAllocationLimit limit(64);
    file.Discard();
  }
  EXPECT_EQ(ReadFileText(path), "");
  EXPECT_EQ(ReadFileText(target_), "older content");
}

}  // namespace
