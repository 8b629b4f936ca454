/*
 * Starts the engine through the C interface and keeps a raw handle for later calls beside the
 * owning one. A failed start leaves that handle null, and the later calls then do nothing. A
 * next-frame callback waits in the object, while the library gets a plain function and the
 * object's address to find it by.
 */
#include "embedding/flutter_engine.h"

#include <iostream>
#include <string>
#include <utility>
#include <vector>

#include "embedding/engine_messenger.h"

namespace flutter {

FlutterEngine::FlutterEngine(const UiProject& project) {
  std::vector<const char*> arguments;
  // The pointers borrow from the project's strings, so the loop variable must stay a reference; a
  // copy would leave them dangling.
  for (const std::string& argument : project.entry_point_arguments) {
    arguments.push_back(argument.c_str());
  }

  FlutterDesktopEngineProperties properties = {};
  properties.assets_path = project.assets_path.c_str();
  properties.icu_data_path = project.icu_data_path.c_str();
  properties.aot_library_path = project.aot_library_path.c_str();
  properties.entry_point_name = project.entry_point_name.c_str();
  properties.entry_point_argument_count = static_cast<int>(arguments.size());
  // An empty vector's data() may be non-null, but the interface wants a null array with count 0.
  properties.entry_point_arguments = arguments.empty() ? nullptr : arguments.data();
  properties.render_preference = project.render_preference;
  properties.thread_policy = project.thread_policy;

  owned_engine_.reset(FlutterDesktopEngineCreate(&properties));
  engine_ = owned_engine_.get();
  if (engine_) {
    // Without an engine, messenger() stays null.
    messenger_ = std::make_unique<EngineMessenger>(FlutterDesktopEngineGetMessenger(engine_));
  }
}

void FlutterEngine::SetNextFrameCallback(std::function<void()> callback) {
  if (!engine_) return;
  // Stored before registering, so OnNextFrame finds it; this drops an earlier callback still
  // pending.
  next_frame_callback_ = std::move(callback);
  FlutterDesktopEngineSetNextFrameCallback(engine_, &FlutterEngine::OnNextFrame, this);
}

void FlutterEngine::ReloadSystemFonts() noexcept {
  if (engine_) FlutterDesktopEngineReloadSystemFonts(engine_);
}

// The engine calls in from C, so nothing may unwind past here.
void FlutterEngine::OnNextFrame(void* user_data) {
  auto* engine = static_cast<FlutterEngine*>(user_data);
  // Taken out first: the callback may register the next one.
  std::function<void()> callback = std::exchange(engine->next_frame_callback_, nullptr);
  try {
    if (callback) callback();
  } catch (...) {
    std::cerr << "Unexpected failure in the next-frame callback." << std::endl;
  }
}

}  // namespace flutter
