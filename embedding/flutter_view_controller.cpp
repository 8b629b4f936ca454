#include "embedding/flutter_view_controller.h"

#include <iostream>

namespace flutter {

FlutterViewController::FlutterViewController(int width, int height, const UiProject& project)
    : engine_(std::make_unique<FlutterEngine>(project)) {
  if (engine_->is_running()) {
    controller_ = FlutterDesktopViewControllerCreate(width, height, engine_->engine());
  }
  if (!controller_) {
    // The engine is still ours after a refused controller; it goes now.
    engine_.reset();
    std::cerr << "Failed to create view controller." << std::endl;
    return;
  }
  engine_->RelinquishEngine();
  view_ = std::make_unique<FlutterView>(FlutterDesktopViewControllerGetView(controller_));
}

FlutterViewController::~FlutterViewController() {
  if (controller_) FlutterDesktopViewControllerDestroy(controller_);
}

void FlutterViewController::ForceRedraw() {
  if (controller_) FlutterDesktopViewControllerForceRedraw(controller_);
}

std::optional<LRESULT> FlutterViewController::HandleTopLevelWindowProc(HWND window,
                                                                       UINT message,
                                                                       WPARAM wparam,
                                                                       LPARAM lparam) {
  LRESULT result = 0;
  if (controller_ && FlutterDesktopViewControllerHandleTopLevelWindowProc(
                         controller_, window, message, wparam, lparam, &result)) {
    return result;
  }
  return std::nullopt;
}

}  // namespace flutter
