#ifndef VANTORLEX_SHELL_TESTS_WINDOW_TEST_H_
#define VANTORLEX_SHELL_TESTS_WINDOW_TEST_H_

#include <gtest/gtest.h>
#include <windows.h>
#include <dwmapi.h>

#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "shell/win32_window.h"
#include "tests/support/import_hook.h"
#include "tests/support/message_pump.h"

namespace shell {

// Where the app theme's AppsUseLightTheme lives, under HKEY_CURRENT_USER.
inline constexpr wchar_t kPersonalizeKey[] =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";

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

// DwmSetWindowAttribute as the code linked into the test reaches it, through
// the import table, while the seam lives (Wine keeps no attribute to read
// back): every call is recorded, and the attributes in `refused` fail as a
// system that does not know them refuses them.
class ScopedTitleBarSeam {
 public:
  struct Call {
    HWND window;
    DWORD attribute;
    BOOL value;  // -1 when the value is no BOOL
  };

  explicit ScopedTitleBarSeam(std::set<DWORD> refused = {})
      : refused_(std::move(refused)),
        hook_(Load(), "DwmSetWindowAttribute",
              [this](HWND window, DWORD attribute, LPCVOID value, DWORD size) {
                return Set(window, attribute, value, size);
              }) {}

  [[nodiscard]] bool patched() const { return hook_.patched(); }
  // The calls so far, in order; TakeCalls forgets them.
  std::vector<Call> TakeCalls() { return std::exchange(calls_, {}); }

 private:
  // The seam patches what the import table holds, so dwmapi must be loaded.
  static const wchar_t* Load() {
    LoadLibraryW(L"dwmapi.dll");
    return L"dwmapi.dll";
  }

  HRESULT Set(HWND window, DWORD attribute, LPCVOID value, DWORD size) {
    calls_.push_back(
        {window, attribute, size == sizeof(BOOL) ? *static_cast<const BOOL*>(value) : -1});
    return refused_.contains(attribute) ? E_INVALIDARG : S_OK;
  }

  const std::set<DWORD> refused_;
  std::vector<Call> calls_;
  test_support::ScopedImportHook<decltype(&DwmSetWindowAttribute)> hook_;
};

// Checks that `calls` is one call, which set the dark title bar (attribute
// 20) of `window` to `dark`. Fatal only when there is not one call: under
// ASSERT_NO_FATAL_FAILURE, the caller stops there too.
inline void ExpectOneTitleBarCall(const std::vector<ScopedTitleBarSeam::Call>& calls, HWND window,
                                  BOOL dark) {
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].window, window);
  EXPECT_EQ(calls[0].attribute, 20u);
  EXPECT_EQ(calls[0].value, dark);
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
