#include "shell/flutter_window.h"

#include <utility>

#include "embedding/method_channel.h"
#include "embedding/standard_codec.h"
#include "security/security_channel.h"
#include "security/security_channel_protocol.h"

namespace shell {

FlutterWindow::FlutterWindow(const flutter::UiProject& ui_project) : project_(ui_project) {}

bool FlutterWindow::OnOpened() {
  if (!Win32Window::OnOpened()) return false;

  const RECT bounds = ClientBounds();
  controller_ = std::make_unique<flutter::FlutterViewController>(
      bounds.right - bounds.left, bounds.bottom - bounds.top, project_);
  if (!controller_->engine() || !controller_->view()) return false;

  // The registration keeps its own copies; the channel object may go.
  flutter::MethodChannel channel(controller_->engine()->messenger(),
                                 security::protocol::kChannelName,
                                 &flutter::StandardMethodCodec::GetInstance());
  channel.SetMethodCallHandler(
      [](const flutter::MethodCall& call, std::unique_ptr<flutter::MethodResult> result) {
        security::HandleSecurityCall(call, std::move(result));
      });

  AttachContent(controller_->view()->GetNativeWindow());

  // The window was created hidden; it appears with the first drawn frame.
  controller_->engine()->SetNextFrameCallback([this]() { MakeVisible(); });
  controller_->ForceRedraw();
  return true;
}

// Reaches only the engine library's C functions, through wrappers that
// cannot throw.
LRESULT FlutterWindow::HandleMessage(HWND window, UINT message, WPARAM wparam,
                                     LPARAM lparam) noexcept {
  if (controller_) {
    if (auto handled = controller_->HandleTopLevelWindowProc(window, message, wparam, lparam)) {
      return *handled;
    }
  }
  // A controller whose creation failed has no engine to reload.
  if (message == WM_FONTCHANGE && controller_ && controller_->engine()) {
    controller_->engine()->ReloadSystemFonts();
  }
  return Win32Window::HandleMessage(window, message, wparam, lparam);
}

void FlutterWindow::OnTeardown() noexcept {
  // reset() empties controller_ before the controller's destructor runs, so
  // messages sent while the engine shuts down find no controller.
  controller_.reset();
  Win32Window::OnTeardown();
}

}  // namespace shell
