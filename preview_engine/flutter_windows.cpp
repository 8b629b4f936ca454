// The engine library's exported interface, over the stand-in engine.

#include "embedding/flutter_windows.h"

#include <fcntl.h>
#include <io.h>
#include <shellscalingapi.h>

#include <cstdio>
#include <memory>

#include "preview_engine/engine.h"
#include "preview_engine/preview_engine_testing.h"
#include "win32/unique_handle.h"

// Owns the engine, which in turn owns its view, so deleting a controller ends all three.
struct FlutterDesktopViewController {
  std::unique_ptr<FlutterDesktopEngine> engine;
};

namespace {

// Points one of the library's own standard streams at the process's current
// standard handle, through a descriptor of its own.
void RebindStream(DWORD standard_handle, FILE* stream, int standard_descriptor) {
  // _fileno is negative for a stream with no file behind it, as in a windowed program without a
  // console; the stream's customary descriptor, 1 or 2, is used then.
  const int descriptor = _fileno(stream) >= 0 ? _fileno(stream) : standard_descriptor;
  HANDLE current = GetStdHandle(standard_handle);
  if (!win32::IsValidKernelHandle(current)) return;
  win32::KernelHandle duplicate;
  // A duplicate is needed because closing a descriptor closes its handle too, and the process's
  // standard handle must stay open for others.
  if (!DuplicateHandle(GetCurrentProcess(), current, GetCurrentProcess(), duplicate.put(), 0, FALSE,
                       DUPLICATE_SAME_ACCESS)) {
    return;
  }
  const int opened = _open_osfhandle(reinterpret_cast<intptr_t>(duplicate.get()), _O_TEXT);
  if (opened == -1) return;
  // The descriptor owns the duplicate from here on.
  static_cast<void>(duplicate.release());
  // Text still buffered belongs to the old target, so it is written out before the descriptor
  // changes.
  fflush(stream);
  _dup2(opened, descriptor);
  // _dup2 has made the stream's descriptor refer to the same file, which leaves this one surplus.
  _close(opened);
  // An error from writes made before the switch would otherwise stay set on the stream.
  clearerr(stream);
}

}  // namespace

// The caller owns the result until it passes it to FlutterDesktopEngineDestroy or to a successful
// FlutterDesktopViewControllerCreate. Null when the properties are null or the engine cannot be
// created.
FlutterDesktopEngineRef FlutterDesktopEngineCreate(
    const FlutterDesktopEngineProperties* engine_properties) {
  if (engine_properties == nullptr) return nullptr;
  return FlutterDesktopEngine::Create(*engine_properties).release();
}

// Only for an engine that no controller has taken over, since the controller deletes its own. Null
// is accepted and also reports true.
bool FlutterDesktopEngineDestroy(FlutterDesktopEngineRef engine) {
  delete engine;
  return true;
}

FlutterDesktopMessengerRef FlutterDesktopEngineGetMessenger(FlutterDesktopEngineRef engine) {
  return engine != nullptr ? &engine->messenger() : nullptr;
}

void FlutterDesktopEngineSetNextFrameCallback(FlutterDesktopEngineRef engine,
                                              FlutterDesktopOnNextFrameCallback callback,
                                              void* user_data) {
  if (engine != nullptr) engine->SetNextFrameCallback(callback, user_data);
}

void FlutterDesktopEngineReloadSystemFonts(FlutterDesktopEngineRef engine) {
  if (engine != nullptr) engine->ReloadSystemFonts();
}

// Takes ownership of the engine only on success. When this returns null for an engine whose view
// could not be made, the caller still owns that engine and has to destroy it.
FlutterDesktopViewControllerRef FlutterDesktopViewControllerCreate(int width, int height,
                                                                   FlutterDesktopEngineRef engine) {
  if (engine == nullptr || !engine->CreateView(width, height)) return nullptr;
  return new FlutterDesktopViewController{std::unique_ptr<FlutterDesktopEngine>(engine)};
}

// The engine and view references obtained from this controller end with it.
void FlutterDesktopViewControllerDestroy(FlutterDesktopViewControllerRef controller) {
  delete controller;
}

FlutterDesktopEngineRef FlutterDesktopViewControllerGetEngine(
    FlutterDesktopViewControllerRef controller) {
  return controller != nullptr ? controller->engine.get() : nullptr;
}

FlutterDesktopViewRef FlutterDesktopViewControllerGetView(
    FlutterDesktopViewControllerRef controller) {
  return controller != nullptr ? controller->engine->view() : nullptr;
}

void FlutterDesktopViewControllerForceRedraw(FlutterDesktopViewControllerRef controller) {
  if (controller != nullptr) controller->engine->ScheduleFrame();
}

// The probe lets tests see that messages are offered; everything else is the
// window's to handle.
bool FlutterDesktopViewControllerHandleTopLevelWindowProc(
    FlutterDesktopViewControllerRef controller, HWND, UINT message, WPARAM, LPARAM,
    LRESULT* result) {
  // Registered once, on the first call; Windows gives the same number to everyone who registers
  // the same name. Zero means that registration failed, and it is ruled out below because it would
  // otherwise match WM_NULL, whose number is 0.
  static const UINT probe = RegisterWindowMessageW(PREVIEW_ENGINE_PROBE_MESSAGE_NAME);
  if (controller == nullptr || probe == 0 || message != probe) return false;
  if (result != nullptr) *result = PREVIEW_ENGINE_PROBE_RESULT;
  return true;
}

HWND FlutterDesktopViewGetHWND(FlutterDesktopViewRef view) {
  return view != nullptr ? view->window() : nullptr;
}

void FlutterDesktopMessengerSetCallback(FlutterDesktopMessengerRef messenger, const char* channel,
                                        FlutterDesktopMessageCallback callback, void* user_data) {
  if (messenger != nullptr) messenger->SetHandler(channel, callback, user_data);
}

bool FlutterDesktopMessengerSendResponse(FlutterDesktopMessengerRef messenger,
                                         const FlutterDesktopMessageResponseHandle* handle,
                                         const uint8_t* data, size_t data_length) {
  return messenger != nullptr && messenger->Respond(handle, data, data_length);
}

// Reads the standard handles as they are at the time of the call, so it belongs after a console
// has been attached or the handles have been replaced. A stream whose handle is not valid keeps
// its old target.
void FlutterDesktopResyncOutputStreams(void) {
  RebindStream(STD_OUTPUT_HANDLE, stdout, 1);
  RebindStream(STD_ERROR_HANDLE, stderr, 2);
}

UINT FlutterDesktopGetDpiForMonitor(HMONITOR monitor) {
  UINT dpi_x = USER_DEFAULT_SCREEN_DPI;
  UINT dpi_y = USER_DEFAULT_SCREEN_DPI;
  // The horizontal value serves for both directions, as Windows reports the same effective DPI for
  // each. Should the query fail, the answer is 96, the DPI of an unscaled screen.
  if (FAILED(GetDpiForMonitor(monitor, MDT_EFFECTIVE_DPI, &dpi_x, &dpi_y)))
    return USER_DEFAULT_SCREEN_DPI;
  return dpi_x;
}

// Copies the counters as they stand now; later frames do not change the copy. On false, the
// caller's structure is left untouched.
bool PreviewEngineGetStatistics(FlutterDesktopEngineRef engine,
                                PreviewEngineStatistics* statistics) {
  if (engine == nullptr || statistics == nullptr) return false;
  *statistics = engine->statistics();
  return true;
}

// Finds the engine through the property that CreateView sets on the view's window. A window
// without it yields a null engine and so false. The property holds a plain pointer, which has
// meaning only inside the engine's own process.
bool PreviewEngineGetViewStatistics(HWND view, PreviewEngineStatistics* statistics) {
  if (view == nullptr) return false;
  return PreviewEngineGetStatistics(
      static_cast<FlutterDesktopEngineRef>(GetPropW(view, PREVIEW_ENGINE_VIEW_PROPERTY)),
      statistics);
}
