#include "embedding/tests/fake_engine.h"

#include <cstring>
#include <cwchar>
#include <map>
#include <string>

#include "embedding/flutter_windows.h"

// One engine at a time is all the tests need; the handles are addresses of
// these objects.
struct FlutterDesktopEngine {};
struct FlutterDesktopViewController {};
struct FlutterDesktopView {};
struct FlutterDesktopMessenger {};
struct FlutterDesktopMessageResponseHandle {};

namespace {

// The user data is handed back unchanged with each message; the fake never looks inside it.
struct Handler {
  FlutterDesktopMessageCallback callback;
  void* user_data;
};

FakeEngineState state;
FlutterDesktopEngine engine;
FlutterDesktopViewController controller;
FlutterDesktopView view;
FlutterDesktopMessenger messenger;
FlutterDesktopMessageResponseHandle response_handle;
bool controller_owns_engine = false;
bool destroying_controller = false;
std::map<std::string, Handler> handlers;
// At most one callback waits here; registering another replaces it.
FlutterDesktopOnNextFrameCallback next_frame = nullptr;
void* next_frame_data = nullptr;

template <size_t N>
void CopyText(wchar_t (&to)[N], const wchar_t* from) {
  // At most N - 1 characters are written, so the last element keeps the zero it got when the state
  // was cleared and the text stays terminated. Shorter text is padded with zeros, which wipes what
  // an earlier engine left.
  std::wcsncpy(to, from ? from : L"(null)", N - 1);
}

template <size_t N>
void CopyText(char (&to)[N], const char* from) {
  std::strncpy(to, from ? from : "(null)", N - 1);
}

void RecordProperties(const FlutterDesktopEngineProperties& properties) {
  CopyText(state.assets_path, properties.assets_path);
  CopyText(state.icu_data_path, properties.icu_data_path);
  CopyText(state.aot_library_path, properties.aot_library_path);
  state.entry_point_name_null = properties.entry_point_name == nullptr;
  CopyText(state.entry_point_name, properties.entry_point_name);
  state.argument_count = properties.entry_point_argument_count;
  state.arguments_null = properties.entry_point_arguments == nullptr;
  // The count is recorded in full but there are only four slots: with six arguments,
  // argument_count is 6 and the first four are kept.
  for (int i = 0; i < properties.entry_point_argument_count && i < 4; ++i) {
    CopyText(state.arguments[i], properties.entry_point_arguments[i]);
  }
  state.render_preference = properties.render_preference;
  state.thread_policy = properties.thread_policy;
}

// For every call that takes the controller or the engine.
void NoteCall() {
  if (destroying_controller) ++state.calls_while_destroying;
}

// Shared by both ways an engine can end. It does not check that one is alive, so a second call
// takes the count from 0 to -1 for the test to notice.
void DestroyEngine() {
  --state.engines_alive;
  handlers.clear();
  next_frame = nullptr;
}

}  // namespace

extern "C" {

FakeEngineState* FakeEngineGetState(void) { return &state; }

void FakeEngineReset(void) {
  state = FakeEngineState{};
  controller_owns_engine = false;
  destroying_controller = false;
  handlers.clear();
  next_frame = nullptr;
}

bool FakeEngineDeliver(const char* channel, const uint8_t* message, size_t message_size) {
  auto found = handlers.find(channel);
  if (found == handlers.end()) return false;
  // Cleared before the handler runs, so the count covers this message alone. A response sent after
  // the handler returns still adds to it.
  state.responses = 0;
  // Lives on the stack, so the handler may use the message struct only until it returns.
  const FlutterDesktopMessage incoming = {sizeof(FlutterDesktopMessage), channel, message,
                                          message_size, &response_handle};
  found->second.callback(&messenger, &incoming, found->second.user_data);
  return true;
}

void FakeEngineProduceFrame(void) {
  FlutterDesktopOnNextFrameCallback callback = next_frame;
  // Cleared before the call so that the callback runs once and can register a new one for the
  // following frame without losing it.
  next_frame = nullptr;
  if (callback) callback(next_frame_data);
}

FlutterDesktopEngineRef FlutterDesktopEngineCreate(
    const FlutterDesktopEngineProperties* engine_properties) {
  // Recorded before the refusal, so a test can inspect the properties even when creation fails.
  RecordProperties(*engine_properties);
  if (state.refuse_engine) return nullptr;
  ++state.engines_alive;
  return &engine;
}

bool FlutterDesktopEngineDestroy(FlutterDesktopEngineRef) {
  // Counted separately because the engine goes away here anyway; when the controller is destroyed
  // later, engines_alive drops from 0 to -1.
  if (controller_owns_engine) ++state.engine_destroys_while_owned_by_controller;
  DestroyEngine();
  return true;
}

FlutterDesktopMessengerRef FlutterDesktopEngineGetMessenger(FlutterDesktopEngineRef) {
  NoteCall();
  return &messenger;
}

void FlutterDesktopEngineSetNextFrameCallback(FlutterDesktopEngineRef,
                                              FlutterDesktopOnNextFrameCallback callback,
                                              void* user_data) {
  NoteCall();
  next_frame = callback;
  next_frame_data = user_data;
}

void FlutterDesktopEngineReloadSystemFonts(FlutterDesktopEngineRef) {
  NoteCall();
  ++state.font_reloads;
}

FlutterDesktopViewControllerRef FlutterDesktopViewControllerCreate(int, int,
                                                                   FlutterDesktopEngineRef) {
  // A refused controller takes no ownership: the engine stays alive and its creator still has to
  // destroy it.
  if (state.refuse_controller) return nullptr;
  ++state.controllers_alive;
  controller_owns_engine = true;
  return &controller;
}

void FlutterDesktopViewControllerDestroy(FlutterDesktopViewControllerRef) {
  if (HWND window = state.window_messaged_while_destroying) {
    destroying_controller = true;
    state.window_alive_while_destroying = IsWindow(window) != FALSE;
    SendMessageW(window, state.message_while_destroying, 0, 0);
    destroying_controller = false;
  }
  --state.controllers_alive;
  controller_owns_engine = false;
  DestroyEngine();
}

FlutterDesktopEngineRef FlutterDesktopViewControllerGetEngine(FlutterDesktopViewControllerRef) {
  NoteCall();
  return &engine;
}

FlutterDesktopViewRef FlutterDesktopViewControllerGetView(FlutterDesktopViewControllerRef) {
  NoteCall();
  return state.refuse_view ? nullptr : &view;
}

void FlutterDesktopViewControllerForceRedraw(FlutterDesktopViewControllerRef) {
  NoteCall();
  ++state.redraws;
  if (state.draw_only_when_asked) FakeEngineProduceFrame();
}

bool FlutterDesktopViewControllerHandleTopLevelWindowProc(FlutterDesktopViewControllerRef, HWND,
                                                          UINT message, WPARAM, LPARAM,
                                                          LRESULT* result) {
  NoteCall();
  if (message != FAKE_ENGINE_HANDLED_MESSAGE) return false;
  *result = FAKE_ENGINE_HANDLED_RESULT;
  return true;
}

HWND FlutterDesktopViewGetHWND(FlutterDesktopViewRef) { return nullptr; }

void FlutterDesktopMessengerSetCallback(FlutterDesktopMessengerRef, const char* channel,
                                        FlutterDesktopMessageCallback callback, void* user_data) {
  if (callback) {
    handlers[channel] = {callback, user_data};
  } else {
    handlers.erase(channel);
  }
}

bool FlutterDesktopMessengerSendResponse(FlutterDesktopMessengerRef,
                                         const FlutterDesktopMessageResponseHandle*,
                                         const uint8_t* data, size_t data_length) {
  ++state.responses;
  state.response_size = data_length;
  // The size is recorded even when the bytes do not fit, and the buffer then keeps its previous
  // content. An empty response skips the copy, as its data pointer may be null.
  if (data_length <= sizeof(state.response) && data_length != 0) {
    std::memcpy(state.response, data, data_length);
  }
  return true;
}

void FlutterDesktopResyncOutputStreams(void) {}

UINT FlutterDesktopGetDpiForMonitor(HMONITOR) { return 96; }

}  // extern "C"
