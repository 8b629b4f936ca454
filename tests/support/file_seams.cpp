/*
 * Lets tests fail, watch or alter the file calls this executable makes through its import table.
 * Each seam keeps its callbacks or settings in members declared ahead of its hook, whose lambda
 * captures the seam; a hooked call asks those first, then is answered through Refuse or goes on to
 * original(). AfterFirstWrite and FailingWrites are thin layers over WriteSeam. IdentitySeam hooks
 * two queries and uses Hit to pick the files it lies about. MappedViewer hooks nothing: it holds a
 * real handle, mapping and view.
 */
#include "tests/support/file_seams.h"

#include <algorithm>
#include <iterator>
#include <stdexcept>
#include <utility>

namespace test_support {
namespace {

namespace fs = std::filesystem;

// Called from constructor bodies, when the hook member is already built, so a throw here still
// runs the hook's destructor.
void RequirePatched(bool patched, const char* function) {
  if (!patched) {
    throw std::logic_error(std::string(function) + " is not in this executable's import table");
  }
}

// Fails the Win32 way, FALSE plus a last error. Keep it the last step of a hooked call, as later
// calls could overwrite the error.
BOOL Refuse(DWORD error) {
  SetLastError(error);
  return FALSE;
}

}  // namespace

WriteSeam::WriteSeam(Before before, After after)
    : before_(std::move(before)),
      after_(std::move(after)),
      hook_(L"kernel32.dll", "WriteFile",
            [this](auto... arguments) { return Write(arguments...); }) {
  RequirePatched(hook_.patched(), "WriteFile");
}

BOOL WriteSeam::Write(HANDLE file, LPCVOID data, DWORD size, LPDWORD written,
                      LPOVERLAPPED overlapped) {
  // Counted before `before_` is asked, so refused writes have numbers too.
  const WriteCall call{file, std::span(static_cast<const std::uint8_t*>(data), size), ++calls_};
  if (before_) {
    if (const std::optional<DWORD> error = before_(call)) {
      // WriteFile lets `written` be null for overlapped calls.
      if (written) *written = 0;
      return Refuse(*error);
    }
  }
  const BOOL result = hook_.original()(file, data, size, written, overlapped);
  if (after_) {
    // `after_` may make system calls of its own; the caller must still find the last error of its
    // write. It runs after a failed write as well.
    const DWORD error = GetLastError();
    after_(call);
    SetLastError(error);
  }
  return result;
}

AfterFirstWrite::AfterFirstWrite(std::function<void()> action)
    : action_(std::move(action)), seam_(nullptr, [this](const WriteCall&) {
        // Emptied before it is called, so a write made by the action itself does not start it
        // again.
        if (action_) std::exchange(action_, nullptr)();
      }) {}

FailingWrites::FailingWrites(int failing)
    : seam_([failing](const WriteCall& call) -> std::optional<DWORD> {
        // With `failing` 3, writes 1 and 2 go through and the third is the first to fail; with 1,
        // none succeeds.
        if (call.number >= failing) return ERROR_DISK_FULL;
        return std::nullopt;
      }) {}

FailingReads::FailingReads(std::size_t offset, std::function<void()> at_failure)
    : offset_(offset),
      at_failure_(std::move(at_failure)),
      hook_(L"kernel32.dll", "ReadFile", [this](auto... arguments) { return Read(arguments...); }) {
  RequirePatched(hook_.patched(), "ReadFile");
}

BOOL FailingReads::Read(HANDLE file, LPVOID data, DWORD size, LPDWORD read,
                        LPOVERLAPPED overlapped) {
  LARGE_INTEGER position{};
  // Moving by zero only reports the file pointer. The limit thus applies to the position in each
  // file, not to a total over all reads.
  SetFilePointerEx(file, LARGE_INTEGER{}, &position, FILE_CURRENT);
  const auto at = static_cast<std::size_t>(position.QuadPart);
  if (at >= offset_) {
    if (at_failure_) std::exchange(at_failure_, nullptr)();
    *read = 0;
    return Refuse(ERROR_IO_DEVICE);
  }
  // With offset_ 100 and reads of 64 bytes, the first gets 64, the second, at 64, is cut to 36,
  // and the third, at 100, fails. Here `at` is below offset_, so the difference is at least 1 and
  // a cut never turns into a zero-byte read, which would look like the end of the file.
  const auto allowed = static_cast<DWORD>(std::min<std::size_t>(size, offset_ - at));
  return hook_.original()(file, data, allowed, read, overlapped);
}

FlushSeam::FlushSeam(Before before)
    : before_(std::move(before)), hook_(L"kernel32.dll", "FlushFileBuffers", [this](HANDLE file) {
        // Called without a check, so `before` must hold a function, unlike WriteSeam's.
        if (const std::optional<DWORD> error = before_(file)) return Refuse(*error);
        return hook_.original()(file);
      }) {
  RequirePatched(hook_.patched(), "FlushFileBuffers");
}

OpenSeam::OpenSeam(Instead instead)
    : instead_(std::move(instead)),
      hook_(L"kernel32.dll", "CreateFileW",
            [this](LPCWSTR path, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security,
                   DWORD disposition, DWORD flags, HANDLE model) {
              // The handle is returned as it is. To make the open fail, `instead_` answers
              // INVALID_HANDLE_VALUE and sets the last error itself.
              if (const std::optional<HANDLE> handle = instead_(path, access)) return *handle;
              return hook_.original()(path, access, share, security, disposition, flags, model);
            }) {
  RequirePatched(hook_.patched(), "CreateFileW");
}

FileInformationSeam::FileInformationSeam(Before before)
    : before_(std::move(before)),
      hook_(L"kernel32.dll", "SetFileInformationByHandle",
            [this](HANDLE file, FILE_INFO_BY_HANDLE_CLASS kind, LPVOID info, DWORD size) {
              // The size is not passed on: `before_` must tell from `kind` what `info` points to.
              if (const std::optional<DWORD> error = before_(file, kind, info)) {
                return Refuse(*error);
              }
              return hook_.original()(file, kind, info, size);
            }) {
  RequirePatched(hook_.patched(), "SetFileInformationByHandle");
}

namespace {

constexpr BYTE kSharedByte = 0x5A;

}  // namespace

IdentitySeam::IdentitySeam(Fault fault, std::vector<std::wstring> names)
    : fault_(fault),
      names_(std::move(names)),
      by_id_(L"kernel32.dll", "GetFileInformationByHandleEx",
             [this](auto... arguments) { return ById(arguments...); }),
      legacy_(L"kernel32.dll", "GetFileInformationByHandle",
              [this](auto... arguments) { return Legacy(arguments...); }) {
  RequirePatched(by_id_.patched(), "GetFileInformationByHandleEx");
  RequirePatched(legacy_.patched(), "GetFileInformationByHandle");
}

// The index of the file's name in `names_`, if it is one of them.
std::optional<std::size_t> IdentitySeam::Hit(HANDLE file) const {
  wchar_t path[MAX_PATH * 2];
  const DWORD length = GetFinalPathNameByHandleW(file, path, std::size(path), 0);
  // A buffer that is too small yields the size needed, not 0, so both ends are checked. A file
  // without a readable name counts as no hit.
  if (length == 0 || length >= std::size(path)) return std::nullopt;
  const std::wstring name = fs::path(path).filename().wstring();
  for (std::size_t i = 0; i < names_.size(); ++i) {
    if (_wcsicmp(names_[i].c_str(), name.c_str()) == 0) return i;
  }
  return std::nullopt;
}

BOOL IdentitySeam::FileIdInfoOf(HANDLE file, std::size_t index, FILE_ID_INFO& info) {
  switch (fault_) {
    case kUnreadable:
    case kFileIdInfoFails:
      return Refuse(ERROR_ACCESS_DENIED);
    case kNoFileIdInfo:
    case kIndexesApartInHighWord:
      // Refused as an unsupported class, which leaves Legacy's 64-bit index as the identity.
      return Refuse(ERROR_INVALID_PARAMETER);
    case kOneIdNoSerial:
    case kOneIdVolumesApart:
      std::fill(std::begin(info.FileId.Identifier), std::end(info.FileId.Identifier), kSharedByte);
      // Starts at 1, so that no file gets the 0 of kOneIdNoSerial: the first is on volume 1, the
      // second on 2.
      info.VolumeSerialNumber = fault_ == kOneIdNoSerial ? 0 : 1 + index;
      return TRUE;
    case kSerialPerQuery:
    case kIdsApartInTopByte:
      if (!by_id_.original()(file, FileIdInfo, &info, sizeof(info))) return FALSE;
      if (fault_ == kSerialPerQuery) {
        // One counter serves all the files, so looks get 1, 2, 3 and on, even at the same file;
        // the id stays the real one.
        info.VolumeSerialNumber = ++queries_;
      } else {
        // Bytes 0 to 14 become equal; the last is 1 for the first file and 2 for the second.
        std::fill(std::begin(info.FileId.Identifier), std::end(info.FileId.Identifier) - 1,
                  kSharedByte);
        info.FileId.Identifier[15] = static_cast<BYTE>(1 + index);
      }
      return TRUE;
  }
  return FALSE;
}

BOOL IdentitySeam::ById(HANDLE file, FILE_INFO_BY_HANDLE_CLASS kind, LPVOID info, DWORD size) {
  // The size is checked because FileIdInfoOf writes a whole FILE_ID_INFO into the caller's buffer.
  if (kind == FileIdInfo && size == sizeof(FILE_ID_INFO)) {
    if (const std::optional<std::size_t> index = Hit(file)) {
      return FileIdInfoOf(file, *index, *static_cast<FILE_ID_INFO*>(info));
    }
  }
  return by_id_.original()(file, kind, info, size);
}

// Indexes whose high words land on bits of the low word if they are put
// together at the wrong place: the first file's 0, the second's 0x5A5A.
BOOL IdentitySeam::Legacy(HANDLE file, LPBY_HANDLE_FILE_INFORMATION info) {
  const std::optional<std::size_t> index = Hit(file);
  if (index && fault_ == kUnreadable) return Refuse(ERROR_ACCESS_DENIED);
  if (!legacy_.original()(file, info)) return FALSE;
  if (index && fault_ == kIndexesApartInHighWord) {
    info->dwVolumeSerialNumber = 7;
    info->nFileIndexLow = 0x5A5A5A5A;
    // Put together rightly, the indexes are 0x5A5A5A5A and 0x5A5A5A5A5A5A. With the high word
    // shifted by 16 instead of 32, 0x5A5A0000 vanishes in the low word and both look the same.
    info->nFileIndexHigh = *index == 0 ? 0 : 0x5A5A;
  }
  return TRUE;
}

MappedViewer::MappedViewer(const fs::path& path, DWORD share)
    : file_(CreateFileW(path.c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING,
                        FILE_ATTRIBUTE_NORMAL, nullptr)) {
  std::error_code ignored;
  size_ = fs::file_size(path, ignored);
  if (!file_) return;
  mapping_.reset(CreateFileMappingW(file_.get(), nullptr, PAGE_READONLY, 0, 0, nullptr));
  // An empty file cannot be mapped, so mapped() is then false. The members' order releases the
  // view first, then the mapping, then the file.
  if (mapping_) view_.reset(MapViewOfFile(mapping_.get(), FILE_MAP_READ, 0, 0, 0));
}

// Call only when mapped() is true.
std::vector<std::uint8_t> MappedViewer::bytes() const {
  const auto* first = static_cast<const std::uint8_t*>(view_.get());
  return std::vector<std::uint8_t>(first, first + size_);
}

}  // namespace test_support
