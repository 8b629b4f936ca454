#ifndef VANTORLEX_TESTS_SUPPORT_FILES_H_
#define VANTORLEX_TESTS_SUPPORT_FILES_H_

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace test_support {

// The whole file; empty when there is none.
std::vector<std::uint8_t> ReadFileBytes(const std::filesystem::path& path);
std::string ReadFileText(const std::filesystem::path& path);

// Replaces the file's content; throws std::runtime_error when it cannot.
void WriteFileBytes(const std::filesystem::path& path, std::span<const std::uint8_t> bytes);
void WriteFileText(const std::filesystem::path& path, std::string_view text);

// The names of what a folder holds, sorted: what a call left there.
std::vector<std::wstring> NamesIn(const std::filesystem::path& folder);

// Whether this process runs under Wine, which tells by functions of its own.
bool UnderWine();

// The Linux path that Wine gives a Windows path, in UTF-8; empty outside
// Wine.
std::string LinuxName(const std::filesystem::path& path);

// The same file under Wine's drive Z:, which maps the Linux root: another
// name, through another drive, for a file on C:. Nothing outside Wine.
std::optional<std::filesystem::path> ThroughDriveZ(const std::filesystem::path& path);

// Linux's /dev/null through Wine's drive Z:, a character device other than
// NUL. Wine refuses its attributes (error 87), so std::filesystem finds
// nothing there; the folder that holds it shows that Z: maps the Linux
// root. Nothing outside Wine.
std::optional<std::filesystem::path> DevNullThroughDriveZ();

// A folder of its own beside drive C: of this Wine prefix, reached through
// Z:, whose files report another volume serial than those of C:. Nothing
// outside Wine.
std::optional<std::filesystem::path> BesideDriveC(std::wstring_view name);

// A folder that exists, empty at first, for as long as this object does; it
// goes with all it holds when the object goes.
class ScopedFolder {
 public:
  explicit ScopedFolder(std::filesystem::path path);
  ~ScopedFolder();
  ScopedFolder(const ScopedFolder&) = delete;
  ScopedFolder& operator=(const ScopedFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::filesystem::path& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

// A folder of its own in the temporary folder, named after `name` and this
// process, so that runs side by side keep apart.
ScopedFolder TemporaryFolder(std::wstring_view name);

}  // namespace test_support

#endif  // VANTORLEX_TESTS_SUPPORT_FILES_H_
