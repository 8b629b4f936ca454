/*
 * Starts an engine, creates a controller for it and takes the view from that controller. Each step
 * runs only if the one before gave a handle; a failure undoes the earlier steps and leaves the
 * object empty. Later calls then find no controller and have no effect.
 */
#include "embedding/flutter_view_controller.h"

#include <iostream>
#include <utility>

namespace flutter {

FlutterViewController::FlutterViewController(int width, int height, const UiProject& project)
    : engine_(std::make_unique<FlutterEngine>(project)) {
  if (engine_->is_running()) {
    controller_ = FlutterDesktopViewControllerCreate(width, height, engine_->engine());
  }
  if (controller_) {
    // Must come before any destroy below: the controller owns the engine now, and the wrapper
    // would destroy it a second time.
    engine_->RelinquishEngine();
    if (FlutterDesktopViewRef view = FlutterDesktopViewControllerGetView(controller_)) {
      view_.emplace(view);
      return;
    }
    // Nothing can be shown without a view; the engine goes with the controller.
    FlutterDesktopViewControllerDestroy(std::exchange(controller_, nullptr));
  }
  // The engine goes too, if it is still ours (no controller took it).
  engine_.reset();
  std::cerr << "Failed to create view controller." << std::endl;
}

FlutterViewController::~FlutterViewController() {
  // The engine stops here while its FlutterEngine wrapper, the callback's user data, still exists.
  if (controller_) FlutterDesktopViewControllerDestroy(controller_);
}

void FlutterViewController::ForceRedraw() {
  if (controller_) FlutterDesktopViewControllerForceRedraw(controller_);
}

std::optional<LRESULT> FlutterViewController::HandleTopLevelWindowProc(HWND window, UINT message,
                                                                       WPARAM wparam,
                                                                       LPARAM lparam) noexcept {
  LRESULT result = 0;
  if (controller_ && FlutterDesktopViewControllerHandleTopLevelWindowProc(
                         controller_, window, message, wparam, lparam, &result)) {
    return result;
  }
  return std::nullopt;
}

}  // namespace flutter
