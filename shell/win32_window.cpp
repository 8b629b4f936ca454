#include "shell/win32_window.h"

#include <dwmapi.h>

#include <algorithm>
#include <cmath>

#include "embedding/flutter_windows.h"
#include "resources/resource.h"
#include "win32/registry.h"
#include "win32/status.h"
#include "win32/unique_handle.h"

namespace {

constexpr wchar_t kWindowClassName[] = L"FLUTTER_RUNNER_WIN32_WINDOW";
constexpr double kBaseDpi = 96.0;

constexpr wchar_t kPersonalizeKey[] =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";
constexpr wchar_t kAppsUseLightTheme[] = L"AppsUseLightTheme";
// DWMWA_USE_IMMERSIVE_DARK_MODE; MinGW's dwmapi.h does not have it yet.
constexpr DWORD kDwmUseImmersiveDarkMode = 20;

int32_t LiveWindowCount = 0;

// Registers the window class on first use and unregisters it on request;
// lives for the whole process.
class WindowClassHolder {
 public:
  // Made at compile time, so that reaching it allocates nothing: Teardown,
  // which reaches it, runs inside WM_DESTROY. Nothing runs at exit.
  static WindowClassHolder& Instance() noexcept {
    static constinit WindowClassHolder holder;
    return holder;
  }

  const wchar_t* EnsureRegistered() {
    if (!registered) {
      HINSTANCE instance = GetModuleHandleW(nullptr);
      WNDCLASSW window_class{};
      window_class.style = CS_HREDRAW | CS_VREDRAW;
      window_class.lpfnWndProc = ClassWindowProc;
      window_class.cbClsExtra = 0;
      window_class.cbWndExtra = 0;
      window_class.hInstance = instance;
      window_class.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(IDI_APP_ICON));
      window_class.hCursor = LoadCursorW(nullptr, IDC_ARROW);
      window_class.hbrBackground = nullptr;
      window_class.lpszMenuName = nullptr;
      window_class.lpszClassName = kWindowClassName;
      // A failure shows up as CreateWindowExW failing.
      RegisterClassW(&window_class);
      registered = true;
    }
    return kWindowClassName;
  }

  void Unregister() noexcept {
    UnregisterClassW(kWindowClassName, nullptr);
    registered = false;
  }

 private:
  constexpr WindowClassHolder() = default;

  bool registered = false;
};

}  // namespace

Win32Window::Win32Window() { ++LiveWindowCount; }

Win32Window::~Win32Window() {
  --LiveWindowCount;
  Teardown();
}

bool Win32Window::Open(const std::wstring& title, const LogicalPoint& origin,
                       const LogicalSize& size) {
  Teardown();

  const wchar_t* class_name = WindowClassHolder::Instance().EnsureRegistered();

  const POINT unscaled_origin{static_cast<LONG>(origin.x), static_cast<LONG>(origin.y)};
  HMONITOR monitor = MonitorFromPoint(unscaled_origin, MONITOR_DEFAULTTONEAREST);
  const UINT dpi = FlutterDesktopGetDpiForMonitor(monitor);
  const double scale = dpi / kBaseDpi;

  // Created hidden: the subclass shows it when there is something to show.
  HWND window = CreateWindowExW(0, class_name, title.c_str(), WS_OVERLAPPEDWINDOW,
                                ScaleToDpi(static_cast<int32_t>(origin.x), scale),
                                ScaleToDpi(static_cast<int32_t>(origin.y), scale),
                                ScaleToDpi(static_cast<int32_t>(size.width), scale),
                                ScaleToDpi(static_cast<int32_t>(size.height), scale), nullptr,
                                nullptr, GetModuleHandleW(nullptr), this);
  if (!window) return false;

  ApplyTitleBarTheme(window);
  return OnOpened();
}

void Win32Window::Teardown() noexcept {
  OnTeardown();
  if (handle) {
    DestroyWindow(handle);
    handle = nullptr;
  }
  if (LiveWindowCount == 0) WindowClassHolder::Instance().Unregister();
}

bool Win32Window::MakeVisible() { return ShowWindow(handle, SW_SHOWNORMAL) != 0; }

void Win32Window::AttachContent(HWND new_content) {
  content = new_content;
  SetParent(content, handle);
  RECT bounds = ClientBounds();
  MoveWindow(content, bounds.left, bounds.top, bounds.right - bounds.left,
             bounds.bottom - bounds.top, TRUE);
  SetFocus(content);
}

RECT Win32Window::ClientBounds() {
  RECT bounds{};
  GetClientRect(handle, &bounds);
  return bounds;
}

void Win32Window::SetQuitWhenClosed(bool quit) { quit_when_closed = quit; }

LRESULT Win32Window::HandleMessage(HWND window, UINT message, WPARAM wparam,
                                   LPARAM lparam) noexcept {
  switch (message) {
    case WM_DESTROY:
      handle = nullptr;
      Teardown();
      if (quit_when_closed) PostQuitMessage(0);
      return 0;

    case WM_SIZE: {
      RECT bounds{};
      GetClientRect(window, &bounds);
      if (content) {
        MoveWindow(content, bounds.left, bounds.top, bounds.right - bounds.left,
                   bounds.bottom - bounds.top, TRUE);
      }
      return 0;
    }

    case WM_ACTIVATE:
      if (content) SetFocus(content);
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
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

bool Win32Window::OnOpened() { return true; }

void Win32Window::OnTeardown() noexcept {}

LRESULT CALLBACK ClassWindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept {
  if (message == WM_NCCREATE) {
    auto* create = reinterpret_cast<const CREATESTRUCTW*>(lparam);
    auto* object = static_cast<Win32Window*>(create->lpCreateParams);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(object));
    TryEnableNonClientDpiScaling(window);
    object->handle = window;
    return DefWindowProcW(window, message, wparam, lparam);
  }
  // Messages before WM_NCCREATE (WM_GETMINMAXINFO) find no object yet, and
  // those after WM_NCDESTROY none any more.
  auto* object = reinterpret_cast<Win32Window*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (!object) return DefWindowProcW(window, message, wparam, lparam);
  const LRESULT result = object->HandleMessage(window, message, wparam, lparam);
  // WM_NCDESTROY is the window's last message: the object may be gone by the
  // time a stray one comes (sent by a hook or a subclass).
  if (message == WM_NCDESTROY) SetWindowLongPtrW(window, GWLP_USERDATA, 0);
  return result;
}

void ApplyTitleBarTheme(HWND window) {
  DWORD light_theme = 0;
  if (!win32::RegSucceeded(win32::ReadRegistryDword(HKEY_CURRENT_USER, kPersonalizeKey,
                                                    kAppsUseLightTheme, light_theme))) {
    return;
  }

  BOOL dark = light_theme == 0 ? TRUE : FALSE;
  DwmSetWindowAttribute(window, kDwmUseImmersiveDarkMode, &dark, sizeof(dark));
}

void TryEnableNonClientDpiScaling(HWND window) {
  win32::ModuleHandle user32(LoadLibraryA("User32.dll"));
  if (!user32) return;
  using EnableNonClientDpiScalingFunction = BOOL(WINAPI*)(HWND);
  auto enable = reinterpret_cast<EnableNonClientDpiScalingFunction>(
      reinterpret_cast<void*>(GetProcAddress(user32.get(), "EnableNonClientDpiScaling")));
  if (enable) enable(window);
}

// Converting a double outside the int32_t range is undefined, so an absurd
// DPI or size gives the nearest end instead. A product that is not a number
// (a scale that is) stands for no place at all: 0, the origin or an empty
// size, which Windows widens to its smallest window.
int32_t ScaleToDpi(int32_t value, double scale) {
  const double product = value * scale;
  if (std::isnan(product)) return 0;
  return static_cast<int32_t>(std::clamp(product, double{INT32_MIN}, double{INT32_MAX}));
}
