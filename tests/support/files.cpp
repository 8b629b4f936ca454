/*
 * Gives tests whole-file reads and writes, sorted listings, folders that remove themselves, and
 * Linux paths under Wine. LinuxName asks Wine for a file's Linux path and ThroughDriveZ turns that
 * into a Z: path; outside Wine the first is empty and the second nothing. TemporaryFolder and
 * BesideDriveC share one naming scheme.
 */
#include "tests/support/files.h"

#include <windows.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <utility>

#include "win32/text.h"

namespace test_support {

namespace fs = std::filesystem;

std::vector<std::uint8_t> ReadFileBytes(const fs::path& path) {
  // A file that cannot be opened reads as empty, with no error.
  std::ifstream file(path, std::ios::binary);
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(file),
                                   std::istreambuf_iterator<char>());
}

std::string ReadFileText(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

void WriteFileText(const fs::path& path, std::string_view text) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(text.data(), static_cast<std::streamsize>(text.size()));
  // Closed before the check, because buffered bytes may reach the disk only now and fail only now.
  file.close();
  if (!file) {
    // Taken as UTF-8, since string() can throw on a name outside the code page.
    const std::u8string name = path.u8string();
    throw std::runtime_error("cannot write " + std::string(name.begin(), name.end()));
  }
}

void WriteFileBytes(const fs::path& path, std::span<const std::uint8_t> bytes) {
  WriteFileText(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

std::vector<std::wstring> NamesIn(const fs::path& folder) {
  std::vector<std::wstring> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
    names.push_back(entry.path().filename().wstring());
  }
  // Directory order is unspecified; sorting makes lists comparable.
  std::sort(names.begin(), names.end());
  return names;
}

// Deletes whatever stands at `path` first, such as the remains of a run with the same process id.
ScopedFolder::ScopedFolder(fs::path path) : path_(std::move(path)) {
  fs::remove_all(path_);
  fs::create_directories(path_);
}

ScopedFolder::~ScopedFolder() {
  // A destructor must not throw, so a folder that cannot be removed stays behind.
  std::error_code ignored;
  fs::remove_all(path_, ignored);
}

namespace {

// Named after `name` and this process, so that runs side by side keep apart.
std::wstring OwnFolderName(std::wstring_view name) {
  return L"vantorlex_" + std::wstring(name) + L"_" + std::to_wstring(GetCurrentProcessId());
}

// A Linux path as Wine's drive Z: names it.
fs::path ThroughZ(std::wstring unix_path) {
  // "/tmp/a" becomes "Z:\tmp\a"; without the leading slash the result would be relative to Z:'s
  // current folder.
  std::replace(unix_path.begin(), unix_path.end(), L'/', L'\\');
  return fs::path(L"Z:" + unix_path);
}

}  // namespace

bool UnderWine() {
  return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
}

std::string LinuxName(const fs::path& path) {
  using UnixName = char*(CDECL*)(LPCWSTR);
  const auto unix_name = reinterpret_cast<UnixName>(reinterpret_cast<void*>(
      GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
  if (!unix_name) return "";
  char* name = unix_name(path.c_str());
  if (!name) return "";
  std::string linux_path = name;
  // Wine allocates the name on the process heap, so it is copied first and then freed here.
  HeapFree(GetProcessHeap(), 0, name);
  return linux_path;
}

std::optional<fs::path> ThroughDriveZ(const fs::path& path) {
  const std::string linux_path = LinuxName(path);
  if (linux_path.empty()) return std::nullopt;
  std::optional<std::wstring> wide = win32::ToUtf16(linux_path);
  if (!wide) return std::nullopt;
  return ThroughZ(std::move(*wide));
}

std::optional<fs::path> DevNullThroughDriveZ() {
  std::error_code ignored;
  if (!UnderWine() || !fs::is_directory(ThroughZ(L"/dev"), ignored)) return std::nullopt;
  return ThroughZ(L"/dev/null");
}

std::optional<fs::path> BesideDriveC(std::wstring_view name) {
  const wchar_t* prefix = _wgetenv(L"WINEPREFIX");
  // Only an absolute Linux path can go behind Z:.
  if (!prefix || prefix[0] != L'/') return std::nullopt;
  return ThroughZ(prefix) / OwnFolderName(name);
}

ScopedFolder TemporaryFolder(std::wstring_view name) {
  return ScopedFolder(fs::temp_directory_path() / OwnFolderName(name));
}

}  // namespace test_support
