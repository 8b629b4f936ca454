#ifndef VANTORLEX_EMBEDDING_ENGINE_HANDLES_H_
#define VANTORLEX_EMBEDDING_ENGINE_HANDLES_H_

#include "embedding/flutter_windows.h"
#include "win32/unique_handle.h"

namespace flutter {

// The engine library's handles, closed by its own destroy calls. An engine
// is its creator's until a view controller takes it: release() hands it over.
using EngineHandle = win32::UniqueHandle<FlutterDesktopEngineRef, &FlutterDesktopEngineDestroy>;
using ViewControllerHandle =
    win32::UniqueHandle<FlutterDesktopViewControllerRef, &FlutterDesktopViewControllerDestroy>;

}  // namespace flutter

#endif  // VANTORLEX_EMBEDDING_ENGINE_HANDLES_H_
