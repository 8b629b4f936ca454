#ifndef VANTORLEX_PREVIEW_ENGINE_BUNDLE_H_
#define VANTORLEX_PREVIEW_ENGINE_BUNDLE_H_

#include <filesystem>

#include "embedding/flutter_windows.h"

namespace preview {

// Relative paths count from the running executable's folder, not from the
// current directory, which a shortcut may set to anything.
std::filesystem::path ResolveBundlePath(const wchar_t* path);

// The engine cannot start without its assets folder and its ICU data file.
[[nodiscard]] bool BundleIsComplete(const FlutterDesktopEngineProperties& properties);

}  // namespace preview

#endif  // VANTORLEX_PREVIEW_ENGINE_BUNDLE_H_
