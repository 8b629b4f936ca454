#ifndef VANTORLEX_EMBEDDING_FLUTTER_ENGINE_H_
#define VANTORLEX_EMBEDDING_FLUTTER_ENGINE_H_

#include <windows.h>

#include <functional>
#include <memory>

#include "embedding/binary_messenger.h"
#include "embedding/engine_handles.h"
#include "embedding/flutter_windows.h"
#include "embedding/ui_project.h"

namespace flutter {

// An engine started on a UiProject. Owns the engine until a view controller
// takes it over, and drives it either way.
class FlutterEngine {
 public:
  explicit FlutterEngine(const UiProject& project);
  FlutterEngine(const FlutterEngine&) = delete;
  FlutterEngine& operator=(const FlutterEngine&) = delete;

  // False when the engine library refused to start the engine.
  [[nodiscard]] bool is_running() const { return engine_ != nullptr; }

  BinaryMessenger* messenger() { return messenger_.get(); }

  // Runs `callback` once, after the next frame, on the message-loop thread.
  void SetNextFrameCallback(std::function<void()> callback);
  // Throws nothing, for window procedures.
  void ReloadSystemFonts() noexcept;

  FlutterDesktopEngineRef engine() const { return engine_; }
  // For a view controller that took the engine: it destroys it from then on.
  void RelinquishEngine() { static_cast<void>(owned_engine_.release()); }

 private:
  static void OnNextFrame(void* user_data);

  // Driven for this object's whole life; owned_engine_ holds it as well
  // until the hand-over.
  FlutterDesktopEngineRef engine_ = nullptr;
  std::unique_ptr<BinaryMessenger> messenger_;
  std::function<void()> next_frame_callback_;
  // Declared last, so the engine goes before the handlers and the callback
  // that it calls.
  EngineHandle owned_engine_;
};

}  // namespace flutter

#endif  // VANTORLEX_EMBEDDING_FLUTTER_ENGINE_H_
