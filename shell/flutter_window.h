#ifndef VANTORLEX_SHELL_FLUTTER_WINDOW_H_
#define VANTORLEX_SHELL_FLUTTER_WINDOW_H_

#include <windows.h>

#include <memory>

#include "embedding/flutter_view_controller.h"
#include "embedding/ui_project.h"
#include "shell/win32_window.h"

namespace shell {

// The application's window: hosts the engine's view, serves the security
// channel and becomes visible with the engine's first frame.
class FlutterWindow : public Win32Window {
 public:
  explicit FlutterWindow(const flutter::UiProject& ui_project);

 protected:
  LRESULT HandleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept override;
  [[nodiscard]] bool OnOpened() override;
  void OnTeardown() noexcept override;

 private:
  flutter::UiProject project_;
  // Released at WM_DESTROY; if the object goes first, it goes as a member
  // before the base class destroys the OS window, so the engine never
  // outlives the window it draws into.
  std::unique_ptr<flutter::FlutterViewController> controller_;
};

}  // namespace shell

#endif  // VANTORLEX_SHELL_FLUTTER_WINDOW_H_
