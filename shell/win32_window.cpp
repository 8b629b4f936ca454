#include "shell/win32_window.h"

#include <dwmapi.h>

#include <algorithm>
#include <cmath>
#include <cwchar>
#include <optional>

#include "embedding/flutter_windows.h"
#include "resources/resource.h"
#include "win32/registry.h"
#include "win32/unique_handle.h"

namespace shell {

namespace {

constexpr double kBaseDpi = 96.0;

constexpr wchar_t kPersonalizeKey[] =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";
constexpr wchar_t kAppsUseLightTheme[] = L"AppsUseLightTheme";
// DWMWA_USE_IMMERSIVE_DARK_MODE; MinGW's dwmapi.h does not have it yet.
constexpr DWORD kDwmUseImmersiveDarkMode = 20;
// The same attribute as Windows 10 before version 20H1 numbers it.
constexpr DWORD kDwmUseImmersiveDarkModeBefore20H1 = 19;
// The setting that WM_SETTINGCHANGE names when the user's app theme changes.
constexpr wchar_t kAppThemeSetting[] = L"ImmersiveColorSet";

constinit win32::WindowClass top_level_class(L"FLUTTER_RUNNER_WIN32_WINDOW",
                                             CS_HREDRAW | CS_VREDRAW, IDI_APP_ICON);

// `origin` and `size` scaled to the DPI of the monitor at the unscaled
// origin, and fitted to that monitor's work area.
Placement PlaceOnMonitor(const LogicalPoint& origin, const LogicalSize& size) {
  const POINT unscaled_origin{static_cast<LONG>(origin.x), static_cast<LONG>(origin.y)};
  HMONITOR monitor = MonitorFromPoint(unscaled_origin, MONITOR_DEFAULTTONEAREST);
  const UINT dpi = FlutterDesktopGetDpiForMonitor(monitor);
  const double scale = dpi / kBaseDpi;
  const Placement scaled{ScaleToDpi(static_cast<int32_t>(origin.x), scale),
                         ScaleToDpi(static_cast<int32_t>(origin.y), scale),
                         ScaleToDpi(static_cast<int32_t>(size.width), scale),
                         ScaleToDpi(static_cast<int32_t>(size.height), scale)};
  MONITORINFO info{};
  info.cbSize = sizeof(info);
  if (!GetMonitorInfoW(monitor, &info)) return scaled;
  return FitToWorkArea(scaled, info.rcWork);
}

// WM_SETTINGCHANGE names the changed setting in lparam, or nothing.
bool IsAppThemeChange(LPARAM lparam) {
  const auto* setting = reinterpret_cast<const wchar_t*>(lparam);
  return setting && std::wcscmp(setting, kAppThemeSetting) == 0;
}

// One axis of FitToWorkArea: the span from `start`, `length` long, within
// [low, high). 64 bits, since start + length may pass the 32-bit range.
void FitSpan(int32_t& start, int32_t& length, LONG low, LONG high) {
  const int64_t end = int64_t{start} + length;
  if (length <= 0 || high <= low || (start >= low && end <= high)) return;
  if (start < high) {
    start = std::max<int32_t>(start, low);
    length = static_cast<int32_t>(std::min<int64_t>(length, int64_t{high} - start));
  } else {
    length = static_cast<int32_t>(std::min<int64_t>(length, int64_t{high} - low));
    start = static_cast<int32_t>(high - length);
  }
}

}  // namespace

Win32Window::Win32Window() : class_(top_level_class) {}

// The members do it all (see the header).
Win32Window::~Win32Window() = default;

bool Win32Window::Open(const std::wstring& title, const LogicalPoint& origin,
                       const LogicalSize& size) {
  Teardown();

  const Placement place = PlaceOnMonitor(origin, size);
  // Created hidden: the subclass shows it when there is something to show.
  HWND window = CreateWindowExW(0, class_.name(), title.c_str(), WS_OVERLAPPEDWINDOW, place.x,
                                place.y, place.width, place.height, nullptr, nullptr,
                                win32::ThisModule(), CreationParameter());
  if (!window) return false;

  ApplyTitleBarTheme(window);
  return OnOpened();
}

// The owner is emptied before DestroyWindow runs, so the WM_DESTROY that it
// sends runs the hook a second time but destroys nothing more.
void Win32Window::Teardown() noexcept {
  OnTeardown();
  handle_.reset();
}

bool Win32Window::MakeVisible() { return ShowWindow(handle_.get(), SW_SHOWNORMAL) != 0; }

void Win32Window::AttachContent(HWND content) {
  content_ = content;
  SetParent(content_, handle_.get());
  FitContent();
  SetFocus(content_);
}

void Win32Window::FitContent() {
  if (!content_) return;
  const RECT bounds = ClientBounds();
  MoveWindow(content_, bounds.left, bounds.top, bounds.right - bounds.left,
             bounds.bottom - bounds.top, TRUE);
}

RECT Win32Window::ClientBounds() {
  RECT bounds{};
  GetClientRect(handle_.get(), &bounds);
  return bounds;
}

void Win32Window::SetQuitWhenClosed(bool quit) { quit_when_closed_ = quit; }

LRESULT Win32Window::HandleMessage(HWND window, UINT message, WPARAM wparam,
                                   LPARAM lparam) noexcept {
  switch (message) {
    case WM_NCCREATE:
      handle_.reset(window);
      TryEnableNonClientDpiScaling(window);
      break;

    // The window is still ours to read until WM_NCDESTROY, but not to
    // destroy: the hook runs, not Teardown.
    case WM_DESTROY:
      OnTeardown();
      if (quit_when_closed_) PostQuitMessage(0);
      return 0;

    case WM_NCDESTROY:
      static_cast<void>(handle_.release());
      break;

    case WM_SIZE:
      FitContent();
      return 0;

    case WM_ACTIVATE:
      if (content_) SetFocus(content_);
      return 0;

    case WM_DPICHANGED: {
      const RECT* suggested = reinterpret_cast<const RECT*>(lparam);
      SetWindowPos(window, nullptr, suggested->left, suggested->top,
                   suggested->right - suggested->left, suggested->bottom - suggested->top,
                   SWP_NOZORDER | SWP_NOACTIVATE);
      return 0;
    }

    case WM_DWMCOLORIZATIONCOLORCHANGED:
      ApplyTitleBarTheme(window);
      return 0;

    case WM_SETTINGCHANGE:
      if (!IsAppThemeChange(lparam)) break;
      ApplyTitleBarTheme(window);
      return 0;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

bool Win32Window::OnOpened() { return true; }

void Win32Window::OnTeardown() noexcept {}

void ApplyTitleBarTheme(HWND window) {
  const std::optional<DWORD> light_theme =
      win32::ReadRegistryDword(HKEY_CURRENT_USER, kPersonalizeKey, kAppsUseLightTheme);
  if (!light_theme) return;

  BOOL dark = *light_theme == 0 ? TRUE : FALSE;
  if (FAILED(DwmSetWindowAttribute(window, kDwmUseImmersiveDarkMode, &dark, sizeof(dark))))
    DwmSetWindowAttribute(window, kDwmUseImmersiveDarkModeBefore20H1, &dark, sizeof(dark));
}

void TryEnableNonClientDpiScaling(HWND window) {
  win32::ModuleHandle user32(LoadLibraryA("User32.dll"));
  if (!user32) return;
  using EnableNonClientDpiScalingFunction = BOOL(WINAPI*)(HWND);
  // Looked up at run time because older Windows lacks the function; a direct import would keep the
  // program from starting there.
  auto enable = reinterpret_cast<EnableNonClientDpiScalingFunction>(
      reinterpret_cast<void*>(GetProcAddress(user32.get(), "EnableNonClientDpiScaling")));
  if (enable) enable(window);
}

Placement FitToWorkArea(const Placement& wanted, const RECT& work_area) {
  Placement fitted = wanted;
  FitSpan(fitted.x, fitted.width, work_area.left, work_area.right);
  FitSpan(fitted.y, fitted.height, work_area.top, work_area.bottom);
  return fitted;
}

// Converting a double outside the int32_t range is undefined, so an absurd
// DPI or size gives the nearest end instead. A product that is not a number
// (a scale that is) stands for no place at all: 0, the origin or an empty
// size, which Windows widens to its smallest window.
int32_t ScaleToDpi(int32_t value, double scale) {
  const double product = value * scale;
  // Tested before the clamp, whose comparisons are all false for NaN and would let it through to
  // the cast. Otherwise 1281 × 1.25 = 1601.25 gives 1601, and 3000000000 gives 2147483647.
  if (std::isnan(product)) return 0;
  return static_cast<int32_t>(std::clamp(product, double{INT32_MIN}, double{INT32_MAX}));
}

}  // namespace shell
