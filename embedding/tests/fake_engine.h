#ifndef VANTORLEX_EMBEDDING_TESTS_FAKE_ENGINE_H_
#define VANTORLEX_EMBEDDING_TESTS_FAKE_ENGINE_H_

// Kept beside the stand-in engine (preview_engine/), which runs real windows
// and frames but refuses nothing on demand and counts nothing it destroys:
// this fake refuses each step when told, counts what is alive, has no window.
//
// The test side of a fake flutter_windows.dll that records how the client
// wrapper drives the engine library. Plain C, as the two sides have separate
// run-time libraries.

#include <windows.h>
#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#ifdef FLUTTER_ENGINE_IMPLEMENTATION
#define FAKE_ENGINE_EXPORT __declspec(dllexport)
#else
#define FAKE_ENGINE_EXPORT __declspec(dllimport)
#endif

#ifdef __cplusplus
extern "C" {
#endif

// Window message the fake view handles, and its result.
#define FAKE_ENGINE_HANDLED_MESSAGE 0x0401
#define FAKE_ENGINE_HANDLED_RESULT 42

typedef struct {
  // Set by the test before creating.
  bool refuse_engine;
  bool refuse_controller;
  bool refuse_view;
  // Draws a frame only when the view is asked to redraw, and at once,
  // instead of when the test calls FakeEngineProduceFrame.
  bool draw_only_when_asked;
  // Set before the controller goes: a window that
  // FlutterDesktopViewControllerDestroy sends this message to before it
  // destroys anything, as a real view that goes has its top-level window
  // told (focus, parent notification).
  HWND window_messaged_while_destroying;
  UINT message_while_destroying;

  // The properties of the last engine created.
  wchar_t assets_path[64];
  wchar_t icu_data_path[64];
  wchar_t aot_library_path[64];
  bool entry_point_name_null;
  char entry_point_name[16];
  int argument_count;
  bool arguments_null;
  char arguments[4][16];
  int32_t render_preference;
  int32_t thread_policy;

  // Engines alive, whoever owns them; an engine destroyed twice shows as a
  // negative count.
  int engines_alive;
  int engine_destroys_while_owned_by_controller;
  int controllers_alive;
  // Whether that window still existed when its controller was destroyed, and
  // how many calls reached the controller or its engine meanwhile.
  bool window_alive_while_destroying;
  int calls_while_destroying;
  int redraws;
  int font_reloads;

  // Responses sent for the last delivered message.
  int responses;
  size_t response_size;
  uint8_t response[64];
} FakeEngineState;

FAKE_ENGINE_EXPORT FakeEngineState* FakeEngineGetState(void);
// Forgets every engine and handler and clears the state.
FAKE_ENGINE_EXPORT void FakeEngineReset(void);
// Delivers a message to the channel's handler; false when there is none.
FAKE_ENGINE_EXPORT bool FakeEngineDeliver(const char* channel, const uint8_t* message,
                                          size_t message_size);
// Runs the pending next-frame callback, if any.
FAKE_ENGINE_EXPORT void FakeEngineProduceFrame(void);

#ifdef __cplusplus
}  // extern "C"
#endif

#endif  // VANTORLEX_EMBEDDING_TESTS_FAKE_ENGINE_H_
