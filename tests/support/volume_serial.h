#ifndef VANTORLEX_TESTS_SUPPORT_VOLUME_SERIAL_H_
#define VANTORLEX_TESTS_SUPPORT_VOLUME_SERIAL_H_

#include <windows.h>

#include <optional>
#include <string>

namespace test_support {

// The serial that the test prefix gives C: (tools/wine-run.sh
// --fixed-serial), on which hardware ids are known answers.
inline constexpr DWORD kFixedVolumeSerial = 10;

// The serial of C: as Windows reports it; 0 when the query fails.
DWORD VolumeSerialOfC();

// Gives C: another serial, or takes the drive away, under Wine, and puts both
// back when it goes. Wine takes the serial from the file C:\.windows-serial,
// but reads that file only when its mount manager creates the drive; defining
// C: again with the mount point it has makes it read the file anew.
class ScopedVolumeSerial {
 public:
  ScopedVolumeSerial();
  ~ScopedVolumeSerial();
  ScopedVolumeSerial(const ScopedVolumeSerial&) = delete;
  ScopedVolumeSerial& operator=(const ScopedVolumeSerial&) = delete;

  // False when Wine's mount manager did not describe C: as expected; then
  // nothing can be changed.
  bool ready() const { return drive_.has_value(); }

  // Makes `serial` the serial of C:; with nothing, C: is taken away so that
  // its volume query fails. True when Windows then reports just that.
  [[nodiscard]] bool Set(std::optional<DWORD> serial);

  // Brings C: and its serial file back as they were; true when C: has its
  // old serial again.
  [[nodiscard]] bool Restore();

 private:
  struct Drive {
    ULONG type;
    std::string mount_point;  // empty: no drive
  };

  static std::optional<Drive> QueryDriveC(DWORD expected_serial);
  static bool DefineDriveC(const Drive& drive);
  bool UseSerialFile(const std::optional<std::string>& content);

  DWORD saved_serial_;
  std::optional<std::string> saved_file_;
  std::optional<Drive> drive_;
  bool changed_ = false;
};

}  // namespace test_support

#endif  // VANTORLEX_TESTS_SUPPORT_VOLUME_SERIAL_H_
