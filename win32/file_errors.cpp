#include "win32/file_errors.h"

namespace win32 {

namespace {

// The attributes are read after the failed call, so they show what stands at the path now. If they
// cannot be read, the general answer is given.
std::string Refusal(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES) {
    // Folders come first because a folder can carry the read-only attribute too.
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return "it is a folder";
    if ((attributes & FILE_ATTRIBUTE_READONLY) != 0) return "it is read-only";
  }
  return "access is denied";
}

}  // namespace

std::string FileErrorReason(DWORD error, const std::wstring& path) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
      return "there is no such file";
    case ERROR_PATH_NOT_FOUND:
      return "there is no such folder";
    case ERROR_INVALID_DRIVE:
      return "there is no such drive";
    case ERROR_ACCESS_DENIED:
      return Refusal(path);
    case ERROR_WRITE_PROTECT:
      return "the disk is read-only";
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
      return "another program has it open";
    case ERROR_BAD_FILE_TYPE:
      return "it is a pipe or a device, which cannot hold a file";
    case ERROR_FILE_INVALID:
      return "another program moved the file being written, or put a link to it there";
    case ERROR_HANDLE_DISK_FULL:
    case ERROR_DISK_FULL:
      return "the disk is full";
    case ERROR_INVALID_NAME:
      return "the name holds a character that Windows file names cannot hold (\" * < > ? | or a "
             "control character)";
    case ERROR_FILENAME_EXCED_RANGE:
      return "the path is too long";
    case ERROR_NOT_READY:
      return "the drive is not ready";
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
      return "memory ran out";
    default:
      return "Windows error " + std::to_string(error);
  }
}

}  // namespace win32
