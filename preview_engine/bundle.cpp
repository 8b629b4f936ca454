/*
 * Resolves bundle paths, taking relative ones from the executable's folder rather than the working
 * directory, and checks through file attributes that the assets folder and the ICU data file exist
 * before a bundle counts as complete.
 */
#include "preview_engine/bundle.h"

#include <windows.h>

#include <string>

namespace preview {

namespace {

std::filesystem::path ExecutableFolder() {
  std::wstring name(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, name.data(), static_cast<DWORD>(name.size()));
    if (length == 0) return {};
    // A truncated name returns the full buffer size, so only a smaller length means a whole path;
    // otherwise the buffer doubles, 260 to 520, and the call repeats.
    if (length < name.size()) {
      name.resize(length);
      return std::filesystem::path(name).parent_path();
    }
    name.resize(name.size() * 2);
  }
}

[[nodiscard]] bool IsFolder(const std::filesystem::path& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

[[nodiscard]] bool IsFile(const std::filesystem::path& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

}  // namespace

std::filesystem::path ResolveBundlePath(const wchar_t* path) {
  const std::filesystem::path given(path);
  if (given.is_absolute()) return given;
  return ExecutableFolder() / given;
}

bool BundleIsComplete(const FlutterDesktopEngineProperties& properties) {
  if (properties.assets_path == nullptr || properties.icu_data_path == nullptr) return false;
  return IsFolder(ResolveBundlePath(properties.assets_path)) &&
         IsFile(ResolveBundlePath(properties.icu_data_path));
}

}  // namespace preview
