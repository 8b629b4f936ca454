#ifndef VANTORLEX_EMBEDDING_FLUTTER_WINDOWS_H_
#define VANTORLEX_EMBEDDING_FLUTTER_WINDOWS_H_

// The plain C interface of the engine library, flutter_windows.dll. The shell
// links against this interface only, so any library that exports it can take
// the engine's place.

#include <windows.h>
#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#ifdef FLUTTER_ENGINE_IMPLEMENTATION
#define FLUTTER_EXPORT __declspec(dllexport)
#else
#define FLUTTER_EXPORT __declspec(dllimport)
#endif

#ifdef __cplusplus
extern "C" {
#endif

typedef struct FlutterDesktopEngine* FlutterDesktopEngineRef;
typedef struct FlutterDesktopViewController* FlutterDesktopViewControllerRef;
typedef struct FlutterDesktopView* FlutterDesktopViewRef;
typedef struct FlutterDesktopMessenger* FlutterDesktopMessengerRef;
typedef struct FlutterDesktopMessageResponseHandle FlutterDesktopMessageResponseHandle;

// What the engine is started on. Relative paths are the engine's to resolve.
typedef struct {
  const wchar_t* assets_path;
  const wchar_t* icu_data_path;
  const wchar_t* aot_library_path;
  // UTF-8; null or empty selects the default entry point.
  const char* entry_point_name;
  // UTF-8 arguments for the entry point; count 0 and a null array for none.
  int entry_point_argument_count;
  const char** entry_point_arguments;
  // Engine settings; 0 selects the engine's default for each.
  int32_t render_preference;
  int32_t thread_policy;
} FlutterDesktopEngineProperties;

// One incoming message on a channel. Every message carries a response handle
// that must be answered once with FlutterDesktopMessengerSendResponse.
typedef struct {
  size_t struct_size;
  const char* channel;
  const uint8_t* message;
  size_t message_size;
  const FlutterDesktopMessageResponseHandle* response_handle;
} FlutterDesktopMessage;

typedef void (*FlutterDesktopMessageCallback)(FlutterDesktopMessengerRef messenger,
                                              const FlutterDesktopMessage* message,
                                              void* user_data);

typedef void (*FlutterDesktopOnNextFrameCallback)(void* user_data);

// Returns null when the engine cannot be started (for example a missing
// assets folder or ICU data file).
FLUTTER_EXPORT FlutterDesktopEngineRef
FlutterDesktopEngineCreate(const FlutterDesktopEngineProperties* engine_properties);

// Destroys an engine that no view controller owns. Returns true on success.
FLUTTER_EXPORT bool FlutterDesktopEngineDestroy(FlutterDesktopEngineRef engine);

FLUTTER_EXPORT FlutterDesktopMessengerRef
FlutterDesktopEngineGetMessenger(FlutterDesktopEngineRef engine);

// Calls `callback` once, on the thread that runs the message loop, after the
// next frame has been produced. A later registration replaces an earlier
// one that has not run yet.
FLUTTER_EXPORT void FlutterDesktopEngineSetNextFrameCallback(
    FlutterDesktopEngineRef engine, FlutterDesktopOnNextFrameCallback callback, void* user_data);

FLUTTER_EXPORT void FlutterDesktopEngineReloadSystemFonts(FlutterDesktopEngineRef engine);

// Creates a view of the given size in physical pixels for `engine`. On success
// the controller owns the engine; on failure (null) the caller still does.
FLUTTER_EXPORT FlutterDesktopViewControllerRef
FlutterDesktopViewControllerCreate(int width, int height, FlutterDesktopEngineRef engine);

// Destroys the view, then the engine with its handlers and any pending
// next-frame callback.
FLUTTER_EXPORT void FlutterDesktopViewControllerDestroy(FlutterDesktopViewControllerRef controller);

FLUTTER_EXPORT FlutterDesktopEngineRef
FlutterDesktopViewControllerGetEngine(FlutterDesktopViewControllerRef controller);

FLUTTER_EXPORT FlutterDesktopViewRef
FlutterDesktopViewControllerGetView(FlutterDesktopViewControllerRef controller);

// Asks the engine to produce a frame.
FLUTTER_EXPORT void FlutterDesktopViewControllerForceRedraw(
    FlutterDesktopViewControllerRef controller);

// Offers a top-level window message to the engine. Returns true when the
// engine handled it, with its result in *result.
FLUTTER_EXPORT bool FlutterDesktopViewControllerHandleTopLevelWindowProc(
    FlutterDesktopViewControllerRef controller, HWND hwnd, UINT message, WPARAM wparam,
    LPARAM lparam, LRESULT* result);

// The view's child window.
FLUTTER_EXPORT HWND FlutterDesktopViewGetHWND(FlutterDesktopViewRef view);

// Installs (or, with a null callback, removes) the handler of one channel.
// The channel name is copied. Handlers are called on the message-loop thread.
FLUTTER_EXPORT void FlutterDesktopMessengerSetCallback(FlutterDesktopMessengerRef messenger,
                                                       const char* channel,
                                                       FlutterDesktopMessageCallback callback,
                                                       void* user_data);

// Answers one incoming message; the handle is spent afterwards. An empty
// response (no data) means the channel does not implement the message.
FLUTTER_EXPORT bool FlutterDesktopMessengerSendResponse(
    FlutterDesktopMessengerRef messenger, const FlutterDesktopMessageResponseHandle* handle,
    const uint8_t* data, size_t data_length);

// Makes the library's own standard streams follow the process's, after the
// process has reopened them (for example on a new console).
FLUTTER_EXPORT void FlutterDesktopResyncOutputStreams(void);

// The DPI of a monitor; 96 is 100 %.
FLUTTER_EXPORT UINT FlutterDesktopGetDpiForMonitor(HMONITOR monitor);

#ifdef __cplusplus
}  // extern "C"
#endif

#endif  // VANTORLEX_EMBEDDING_FLUTTER_WINDOWS_H_
