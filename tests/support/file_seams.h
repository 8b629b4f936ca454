#ifndef VANTORLEX_TESTS_SUPPORT_FILE_SEAMS_H_
#define VANTORLEX_TESTS_SUPPORT_FILE_SEAMS_H_

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "tests/support/import_hook.h"
#include "win32/unique_handle.h"

// Fault injection for the file calls that the code linked into a test
// executable makes, through its import table: writes, reads and flushes that
// fail or let a test act at a chosen call, file identities as odd file
// systems report them, and another program's mapped view of a file. One seam
// of each kind at a time; each throws std::logic_error when its function is
// not in the import table, so that a seam never silently does nothing.
namespace test_support {

// One WriteFile call; `number` counts the calls since the seam was made, from 1.
struct WriteCall {
  HANDLE file;
  std::span<const std::uint8_t> bytes;
  int number;
};

// Every WriteFile while it lives. `before` sees each call first and answers
// it with an error of its own, or with nothing to pass it on; `after` sees
// each call that was passed on, once it has returned.
class WriteSeam {
 public:
  using Before = std::function<std::optional<DWORD>(const WriteCall&)>;
  using After = std::function<void(const WriteCall&)>;

  explicit WriteSeam(Before before, After after = nullptr);
  WriteSeam(const WriteSeam&) = delete;
  WriteSeam& operator=(const WriteSeam&) = delete;

 private:
  BOOL Write(HANDLE file, LPCVOID data, DWORD size, LPDWORD written, LPOVERLAPPED overlapped);

  Before before_;
  After after_;
  int calls_ = 0;
  ScopedImportHook<decltype(&WriteFile)> hook_;
};

// Runs `action` once, just after the first WriteFile: another program's move
// while a call has written its first plain bytes.
class AfterFirstWrite {
 public:
  explicit AfterFirstWrite(std::function<void()> action);

 private:
  std::function<void()> action_;
  WriteSeam seam_;
};

// WriteFile as a disk that fails the `failing`-th write and every one after.
class FailingWrites {
 public:
  explicit FailingWrites(int failing);

 private:
  WriteSeam seam_;
};

// ReadFile as a disk that fails from `offset` on, as a failing disk or a
// dropped network share answers: a read before it stops there, and every read
// from there fails. `at_failure` runs once, as the first read fails.
class FailingReads {
 public:
  explicit FailingReads(std::size_t offset, std::function<void()> at_failure = nullptr);
  FailingReads(const FailingReads&) = delete;
  FailingReads& operator=(const FailingReads&) = delete;

 private:
  BOOL Read(HANDLE file, LPVOID data, DWORD size, LPDWORD read, LPOVERLAPPED overlapped);

  const std::size_t offset_;
  std::function<void()> at_failure_;
  ScopedImportHook<decltype(&ReadFile)> hook_;
};

// Every FlushFileBuffers while it lives: `before` sees the file first and
// answers with an error of its own, or with nothing to pass the call on.
class FlushSeam {
 public:
  using Before = std::function<std::optional<DWORD>(HANDLE)>;
  explicit FlushSeam(Before before);
  FlushSeam(const FlushSeam&) = delete;
  FlushSeam& operator=(const FlushSeam&) = delete;

  // A disk that reports a lost write only when the file is flushed (a
  // network share, a disk full under delayed allocation).
  static std::optional<DWORD> DiskFull(HANDLE) { return ERROR_DISK_FULL; }

 private:
  Before before_;
  ScopedImportHook<decltype(&FlushFileBuffers)> hook_;
};

// Every CreateFileW while it lives: `instead` sees the path and the access
// first, and answers with a handle of its own (the call's to close), or
// with nothing to pass the call on: another file swapped in at a name
// between two looks.
class OpenSeam {
 public:
  using Instead = std::function<std::optional<HANDLE>(const wchar_t* path, DWORD access)>;
  explicit OpenSeam(Instead instead);
  OpenSeam(const OpenSeam&) = delete;
  OpenSeam& operator=(const OpenSeam&) = delete;

 private:
  Instead instead_;
  ScopedImportHook<decltype(&CreateFileW)> hook_;
};

// Every SetFileInformationByHandle while it lives (a mark for deletion, a
// cut): `before` sees the call first and answers with an error of its own,
// or with nothing to pass it on.
class FileInformationSeam {
 public:
  using Before =
      std::function<std::optional<DWORD>(HANDLE, FILE_INFO_BY_HANDLE_CLASS, const void* info)>;
  explicit FileInformationSeam(Before before);
  FileInformationSeam(const FileInformationSeam&) = delete;
  FileInformationSeam& operator=(const FileInformationSeam&) = delete;

  // Whether a call takes a mark for deletion off, as a replacement does
  // right before the rename.
  static bool ClearsDeletion(FILE_INFO_BY_HANDLE_CLASS kind, const void* info) {
    return kind == FileDispositionInfo &&
           !static_cast<const FILE_DISPOSITION_INFO*>(info)->DeleteFile;
  }

 private:
  Before before_;
  ScopedImportHook<decltype(&SetFileInformationByHandle)> hook_;
};

// The identity queries on the files of the given names (any folder, any
// case), as file systems and redirectors answer that cannot read them, or
// whose numbers do not tell files apart as a whole: the same id for
// different files, another volume serial for each look at one file, ids
// that differ only in their top byte (or 64-bit indexes only in their high
// word). The n-th name's file is the n-th file.
class IdentitySeam {
 public:
  enum Fault {
    kUnreadable,             // both queries fail
    kFileIdInfoFails,        // the 128-bit query fails otherwise than unsupported
    kNoFileIdInfo,           // no 128-bit ids: the 64-bit index, as it is
    kOneIdNoSerial,          // volume 0 and one id for every file, as tmpfs mounts may
    kOneIdVolumesApart,      // one id, but each file on a volume of its own
    kSerialPerQuery,         // one file through several drives: a serial each time
    kIdsApartInTopByte,      // 128-bit ids equal but for their top byte
    kIndexesApartInHighWord  // no 128-bit ids; 64-bit indexes equal but for the high word
  };

  IdentitySeam(Fault fault, std::vector<std::wstring> names);
  IdentitySeam(const IdentitySeam&) = delete;
  IdentitySeam& operator=(const IdentitySeam&) = delete;

 private:
  std::optional<std::size_t> Hit(HANDLE file) const;
  BOOL FileIdInfoOf(HANDLE file, std::size_t index, FILE_ID_INFO& info);
  BOOL ById(HANDLE file, FILE_INFO_BY_HANDLE_CLASS kind, LPVOID info, DWORD size);
  BOOL Legacy(HANDLE file, LPBY_HANDLE_FILE_INFORMATION info);

  const Fault fault_;
  const std::vector<std::wstring> names_;
  DWORD queries_ = 0;
  ScopedImportHook<decltype(&GetFileInformationByHandleEx)> by_id_;
  ScopedImportHook<decltype(&GetFileInformationByHandle)> legacy_;
};

// Another program that holds a file open and mapped for reading, as viewers
// and indexers do, sharing what `share` says.
class MappedViewer {
 public:
  MappedViewer(const std::filesystem::path& path, DWORD share);

  [[nodiscard]] bool mapped() const { return static_cast<bool>(view_); }
  // What the view shows now, as long as the file was when it was mapped.
  [[nodiscard]] std::vector<std::uint8_t> bytes() const;

 private:
  win32::FileHandle file_;
  std::uintmax_t size_ = 0;
  win32::KernelHandle mapping_;
  win32::MappedView view_;
};

}  // namespace test_support

#endif  // VANTORLEX_TESTS_SUPPORT_FILE_SEAMS_H_
