#include "embedding/flutter_view_controller.h"

#include <iostream>

namespace flutter {

FlutterViewController::FlutterViewController(int width, int height, const UiProject& project)
    : engine_(std::make_unique<FlutterEngine>(project)) {
  if (engine_->is_running()) {
    controller_.reset(FlutterDesktopViewControllerCreate(width, height, engine_->engine()));
  }
  if (controller_) {
    engine_->RelinquishEngine();
    if (FlutterDesktopViewRef view = FlutterDesktopViewControllerGetView(controller_.get())) {
      view_.emplace(view);
      return;
    }
    // Nothing can be shown without a view; the engine goes with the controller.
    controller_.reset();
  }
  // The engine goes too, if it is still ours (no controller took it).
  engine_.reset();
  std::cerr << "Failed to create view controller." << std::endl;
}

void FlutterViewController::ForceRedraw() {
  if (controller_) FlutterDesktopViewControllerForceRedraw(controller_.get());
}

std::optional<LRESULT> FlutterViewController::HandleTopLevelWindowProc(HWND window, UINT message,
                                                                       WPARAM wparam,
                                                                       LPARAM lparam) noexcept {
  LRESULT result = 0;
  if (controller_ && FlutterDesktopViewControllerHandleTopLevelWindowProc(
                         controller_.get(), window, message, wparam, lparam, &result)) {
    return result;
  }
  return std::nullopt;
}

}  // namespace flutter
