#ifndef VANTORLEX_PREVIEW_ENGINE_PREVIEW_ENGINE_TESTING_H_
#define VANTORLEX_PREVIEW_ENGINE_PREVIEW_ENGINE_TESTING_H_

// What the stand-in engine offers tests beyond the engine library's own
// interface. Tests look the function up with GetProcAddress, so that the
// shell never links against it.

#include <stdint.h>

#include "embedding/flutter_windows.h"

#ifdef __cplusplus
extern "C" {
#endif

// A top-level window message with this registered name
// (RegisterWindowMessageW) is the one message the engine reports handled,
// with this result; every other message is left to the window.
#define PREVIEW_ENGINE_PROBE_MESSAGE_NAME L"VantorlexPreviewEngine.Probe"
#define PREVIEW_ENGINE_PROBE_RESULT ((LRESULT)0x5EED)

// Counters since the engine was created.
typedef struct {
  uint64_t frames_produced;
  // FlutterDesktopEngineReloadSystemFonts calls.
  uint64_t font_reloads;
  // Messages handed to a channel handler.
  uint64_t messages_delivered;
  // Answers accepted by FlutterDesktopMessengerSendResponse; a second answer
  // to one message is refused and not counted.
  uint64_t replies_received;
} PreviewEngineStatistics;

#define PREVIEW_ENGINE_GET_STATISTICS_NAME "PreviewEngineGetStatistics"

// Fills *statistics; false for a null argument.
FLUTTER_EXPORT bool PreviewEngineGetStatistics(FlutterDesktopEngineRef engine,
                                               PreviewEngineStatistics* statistics);
typedef bool (*PreviewEngineGetStatisticsFunction)(FlutterDesktopEngineRef engine,
                                                   PreviewEngineStatistics* statistics);

// The same for the engine behind a view's window; false when `view` is not
// one.
#define PREVIEW_ENGINE_GET_VIEW_STATISTICS_NAME "PreviewEngineGetViewStatistics"
FLUTTER_EXPORT bool PreviewEngineGetViewStatistics(HWND view, PreviewEngineStatistics* statistics);
typedef bool (*PreviewEngineGetViewStatisticsFunction)(HWND view,
                                                       PreviewEngineStatistics* statistics);

// The window property under which a view's window carries its engine.
#define PREVIEW_ENGINE_VIEW_PROPERTY L"VantorlexPreviewEngine.Engine"

#ifdef __cplusplus
}  // extern "C"
#endif

#endif  // VANTORLEX_PREVIEW_ENGINE_PREVIEW_ENGINE_TESTING_H_
