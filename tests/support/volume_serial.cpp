/*
 * Changes the volume serial of C: by rewriting Wine's serial file and defining the drive again
 * through the mount manager. The constructor records the serial, the file and the drive's
 * definition, which every later change relies on. Set and Restore both check the outcome by asking
 * Windows for the volume information again.
 */
#include "tests/support/volume_serial.h"

#include <winioctl.h>

#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "tests/support/files.h"
#include "win32/unique_handle.h"

namespace test_support {
namespace {

// Wine's own control codes and request layout (Wine 8).
struct WineUnixDrive {
  ULONG size;
  ULONG type;
  ULONG fs_type;
  DWORD serial;
  ULONGLONG unix_dev;
  WCHAR letter;
  // Counted in bytes from the start of the structure, as are the strings that follow it.
  USHORT mount_point_offset;
  USHORT device_offset;
  USHORT label_offset;
};
constexpr DWORD kDefineUnixDrive =
    CTL_CODE('m', 32, METHOD_BUFFERED, FILE_READ_ACCESS | FILE_WRITE_ACCESS);
constexpr DWORD kQueryUnixDrive = CTL_CODE('m', 33, METHOD_BUFFERED, FILE_READ_ACCESS);
// Wine reads 0 in it as "no serial".
constexpr wchar_t kSerialFile[] = L"C:\\.windows-serial";

bool ControlMountManager(DWORD code, const void* request, DWORD request_size, void* reply,
                         DWORD reply_size, DWORD* returned) {
  const win32::FileHandle manager(
      CreateFileW(L"\\\\.\\MountPointManager", GENERIC_READ | GENERIC_WRITE,
                  FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr));
  // The byte count must have somewhere to go even when the caller ignores it, because the call is
  // not overlapped.
  return DeviceIoControl(manager.get(), code, const_cast<void*>(request), request_size, reply,
                         reply_size, returned, nullptr) != FALSE;
}

std::optional<std::string> ReadSerialFile() {
  // ReadFileText gives an empty string for a missing file too; restoring must tell the two apart,
  // to delete the one and write the other.
  if (GetFileAttributesW(kSerialFile) == INVALID_FILE_ATTRIBUTES) return std::nullopt;
  return ReadFileText(kSerialFile);
}

std::string SerialFileText(DWORD serial) {
  char text[16];
  // Eight hex digits and a line feed: 10 becomes "0000000a\n", which fits the array with its
  // terminator.
  std::snprintf(text, sizeof text, "%08lx\n", serial);
  return text;
}

}  // namespace

DWORD VolumeSerialOfC() {
  DWORD serial = 0;
  GetVolumeInformationW(L"C:\\", nullptr, 0, &serial, nullptr, nullptr, nullptr, 0);
  return serial;
}

ScopedVolumeSerial::ScopedVolumeSerial()
    : saved_serial_(VolumeSerialOfC()),
      saved_file_(ReadSerialFile()),
      drive_(QueryDriveC(saved_serial_)) {}

ScopedVolumeSerial::~ScopedVolumeSerial() { (void)Restore(); }

bool ScopedVolumeSerial::Set(std::optional<DWORD> serial) {
  if (!drive_) return false;
  // Set before the attempt, so that a change that fails halfway is undone as well.
  changed_ = true;
  if (!serial) {
    return DefineDriveC(Drive{DRIVE_NO_ROOT_DIR, ""}) &&
           !GetVolumeInformationW(L"C:\\", nullptr, 0, nullptr, nullptr, nullptr, nullptr, 0);
  }
  return UseSerialFile(SerialFileText(*serial)) && VolumeSerialOfC() == *serial;
}

bool ScopedVolumeSerial::Restore() {
  if (!changed_) return true;
  // Cleared first, so the destructor does not repeat an explicit Restore, whatever its result.
  changed_ = false;
  return UseSerialFile(saved_file_) && VolumeSerialOfC() == saved_serial_;
}

// Nothing unless the reply has the layout above and agrees with the serial
// that Windows reports, so that a changed layout can never redefine C: with a
// wrong mount point.
std::optional<ScopedVolumeSerial::Drive> ScopedVolumeSerial::QueryDriveC(DWORD expected_serial) {
  WineUnixDrive request{};
  request.size = sizeof request;
  request.letter = L'c';
  alignas(WineUnixDrive) char reply[1024] = {};
  DWORD returned = 0;
  // The last byte of the zeroed buffer is withheld from the call, so the mount point read from it
  // below always ends in a zero.
  if (!ControlMountManager(kQueryUnixDrive, &request, sizeof request, reply, sizeof reply - 1,
                           &returned)) {
    return std::nullopt;
  }
  const auto* drive = reinterpret_cast<const WineUnixDrive*>(reply);
  if (drive->size != returned || drive->serial != expected_serial || drive->type != DRIVE_FIXED ||
      drive->mount_point_offset < sizeof(WineUnixDrive) || drive->mount_point_offset >= returned) {
    return std::nullopt;
  }
  return Drive{drive->type, reply + drive->mount_point_offset};
}

bool ScopedVolumeSerial::DefineDriveC(const Drive& drive) {
  // A mount point takes its length plus a terminator after the 32-byte header: "/x" makes a
  // request of 35 bytes with offset 32. An empty one sends the header alone with offset 0, which
  // Set uses to take C: away.
  const size_t text_size = drive.mount_point.empty() ? 0 : drive.mount_point.size() + 1;
  std::vector<char> request(sizeof(WineUnixDrive) + text_size);
  WineUnixDrive header{};
  header.size = static_cast<ULONG>(request.size());
  header.type = drive.type;
  header.letter = L'c';
  header.mount_point_offset = text_size == 0 ? 0 : sizeof(WineUnixDrive);
  std::memcpy(request.data(), &header, sizeof header);
  std::memcpy(request.data() + sizeof header, drive.mount_point.c_str(), text_size);
  DWORD returned = 0;
  return ControlMountManager(kDefineUnixDrive, request.data(), static_cast<DWORD>(request.size()),
                             nullptr, 0, &returned);
}

// Brings C: back first, in case it was taken away, then has Wine read the
// file.
bool ScopedVolumeSerial::UseSerialFile(const std::optional<std::string>& content) {
  // The serial file lies on C: itself, so the drive must exist before the file can be written or
  // deleted.
  if (!DefineDriveC(*drive_)) return false;
  try {
    if (content) {
      WriteFileText(kSerialFile, *content);
    } else {
      DeleteFileW(kSerialFile);
    }
  } catch (const std::runtime_error&) {
    return false;
  }
  // Without this second definition the mount manager would keep the serial it read before the file
  // changed.
  return DefineDriveC(*drive_);
}

}  // namespace test_support
