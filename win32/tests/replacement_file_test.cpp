#include "win32/replacement_file.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/allocation_seam.h"
#include "tests/support/files.h"
#include "tests/support/import_hook.h"
#include "win32/file_identity.h"
#include "win32/unique_handle.h"

namespace {

namespace fs = std::filesystem;
using test_support::NamesIn;
using test_support::ReadFileText;
using test_support::WriteFileText;

using win32::kShareAll;

win32::FileHandle Hold(const fs::path& path, DWORD share) {
  return win32::FileHandle(
      CreateFileW(path.c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING, 0, nullptr));
}

class ReplacementFileTest : public ::testing::Test {
 protected:
  // A new file beside the target, holding `text`.
  win32::ReplacementFile Written(const std::string& text) {
    std::optional<win32::ReplacementFile> file =
        win32::ReplacementFile::Create(target_.wstring(), L"writing");
    EXPECT_TRUE(file) << GetLastError();
    EXPECT_TRUE(file->Write(text.data(), text.size()));
    EXPECT_TRUE(file->Flush());
    return std::move(*file);
  }

  const test_support::ScopedFolder dir_ = test_support::TemporaryFolder(L"replacement");
  const fs::path target_ = dir_ / "target.txt";
};

// The new file lies beside the target under a name that says whose it is
// and what it is for, one of its own for each; the target is not touched
// until the replacement, which leaves nothing else behind.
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

    ASSERT_TRUE(first.Replace()) << GetLastError();
    EXPECT_EQ(ReadFileText(target_), "new content");
    EXPECT_FALSE(fs::exists(path));
  }
  EXPECT_EQ(NamesIn(dir_.path()), std::vector<std::wstring>{L"target.txt"})
      << "the second new file went with its owner";
}

// A target name as long as a name may be still gets a new file beside it.
TEST_F(ReplacementFileTest, CutsTheNameOfALongTarget) {
  const fs::path target = dir_ / std::wstring(250, L'n');
  std::optional<win32::ReplacementFile> file = win32::ReplacementFile::Create(target, L"writing");
  ASSERT_TRUE(file) << GetLastError();
  EXPECT_LE(fs::path(file->path()).filename().wstring().size(), 255u);
  ASSERT_TRUE(file->Replace()) << GetLastError();
  EXPECT_TRUE(fs::exists(target));
}

// Another program that reads the target sharing deletion keeps reading what
// it opened; one that does not share deletion, or a read-only target, keeps
// the target as it was, and the new file goes.
TEST_F(ReplacementFileTest, ReplacesWhatOthersAllow) {
  WriteFileText(target_, "older content");
  {
    const win32::FileHandle reader = Hold(target_, kShareAll);
    ASSERT_TRUE(reader);
    win32::ReplacementFile file = Written("new content");
    ASSERT_TRUE(file.Replace()) << GetLastError();
    char seen[32] = {};
    DWORD read = 0;
    ASSERT_TRUE(ReadFile(reader.get(), seen, sizeof(seen), &read, nullptr));
    EXPECT_EQ(std::string(seen, read), "older content");
  }
  EXPECT_EQ(ReadFileText(target_), "new content");

  const struct {
    const char* name;
    DWORD error;
  } cases[] = {
      {"held without sharing deletion", ERROR_SHARING_VIOLATION},
      {"read-only", ERROR_ACCESS_DENIED},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFileText(target_, "older content");
    win32::FileHandle holder;
    if (c.error == ERROR_SHARING_VIOLATION) {
      holder = Hold(target_, FILE_SHARE_READ | FILE_SHARE_WRITE);
    } else {
      ASSERT_TRUE(SetFileAttributesW(target_.c_str(), FILE_ATTRIBUTE_READONLY));
    }
    win32::ReplacementFile file = Written("new content");
    EXPECT_FALSE(file.Replace());
    EXPECT_EQ(GetLastError(), c.error);
    holder.reset();
    SetFileAttributesW(target_.c_str(), FILE_ATTRIBUTE_NORMAL);
    EXPECT_EQ(ReadFileText(target_), "older content");
    EXPECT_EQ(NamesIn(dir_.path()), std::vector<std::wstring>{L"target.txt"});
  }
}

// Windows may move the target aside and then fail to give the new file its
// name (ERROR_UNABLE_TO_MOVE_REPLACEMENT_2), which leaves the target under
// the aside name alone: it must come back, and the new file go.
TEST_F(ReplacementFileTest, ATargetMovedAsideComesBack) {
  WriteFileText(target_, "older content");
  win32::ReplacementFile file = Written("new content");
  const test_support::ScopedImportHook<decltype(&ReplaceFileW)> half_done(
      L"kernel32.dll", "ReplaceFileW",
      [](LPCWSTR target, LPCWSTR, LPCWSTR aside, DWORD, LPVOID, LPVOID) -> BOOL {
        if (MoveFileExW(target, aside, 0)) SetLastError(ERROR_UNABLE_TO_MOVE_REPLACEMENT_2);
        return FALSE;
      });
  ASSERT_TRUE(half_done.patched());
  EXPECT_FALSE(file.Replace());
  EXPECT_EQ(GetLastError(), ERROR_UNABLE_TO_MOVE_REPLACEMENT_2);
  EXPECT_EQ(ReadFileText(target_), "older content");
  EXPECT_EQ(NamesIn(dir_.path()), std::vector<std::wstring>{L"target.txt"});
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

  EXPECT_FALSE(win32::ReplacementFile::Create((dir_ / "missing" / "target.txt").wstring(), L"w"));
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
}

// Memory that runs out on a failure's way out (the new file's name cannot
// be looked up) neither ends the process from a destructor nor leaves a
// plain byte: the new file stays, empty.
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
