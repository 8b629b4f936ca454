#ifndef VANTORLEX_SHELL_TESTS_WINDOW_TEST_H_
#define VANTORLEX_SHELL_TESTS_WINDOW_TEST_H_

#include <gtest/gtest.h>
#include <windows.h>

#include <memory>
#include <utility>

#include "shell/win32_window.h"
#include "tests/support/message_pump.h"

namespace shell {

// Opens `window` with the launcher's title, place and size.
[[nodiscard]] inline bool OpenAsTheLauncherDoes(Win32Window& window) {
  return window.Open(L"vantorlex_launcher", {10, 10}, {1280, 720});
}

// Whether `content` covers the whole client area of `window`.
inline ::testing::AssertionResult FillsClientArea(HWND content, HWND window) {
  RECT client{};
  GetClientRect(window, &client);
  RECT covered{};
  GetClientRect(content, &covered);
  if (covered.right == client.right && covered.bottom == client.bottom)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "covers " << covered.right << " by " << covered.bottom
                                       << " of " << client.right << " by " << client.bottom;
}

// Tests of one window object of the type `Window`. A WM_QUIT that a test
// leaves behind is taken away, so that it cannot reach the next test.
template <typename Window>
class WindowTest : public ::testing::Test {
 protected:
  void TearDown() override { test_support::TakeQuitMessage(); }

  // Makes a new window object from `arguments`, in place of the last one, and
  // opens it as the launcher does; the result of its Open.
  template <typename... Arguments>
  [[nodiscard]] bool Open(Arguments&&... arguments) {
    window_ = std::make_unique<Window>(std::forward<Arguments>(arguments)...);
    return OpenAsTheLauncherDoes(*window_);
  }

  std::unique_ptr<Window> window_;
};

}  // namespace shell

#endif  // VANTORLEX_SHELL_TESTS_WINDOW_TEST_H_
