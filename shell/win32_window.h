#ifndef VANTORLEX_SHELL_WIN32_WINDOW_H_
#define VANTORLEX_SHELL_WIN32_WINDOW_H_

#include <windows.h>

#include <cstdint>
#include <string>

// A point and a size in 96-DPI units; the window scales them to its monitor.
struct LogicalPoint {
  uint32_t x;
  uint32_t y;
};

// The outer size, frame and title bar included.
struct LogicalSize {
  uint32_t width;
  uint32_t height;
};

// The program's top-level window: one OS window of the class
// "FLUTTER_RUNNER_WIN32_WINDOW", created hidden at a DPI-scaled place, with a
// title bar that follows the user's app theme and one child content window
// that fills the client area.
class Win32Window {
 public:
  Win32Window();
  virtual ~Win32Window();
  Win32Window(const Win32Window&) = delete;
  Win32Window& operator=(const Win32Window&) = delete;

  // Creates the OS window, replacing one this object already had. True when
  // the window exists and the creation hook succeeded.
  [[nodiscard]] bool Open(const std::wstring& title, const LogicalPoint& origin,
                          const LogicalSize& size);

  // Runs the destruction hook and destroys the OS window; the window class
  // goes with the last window object.
  void Teardown() noexcept;

  // True when the window was visible before.
  bool MakeVisible();

  // Re-parents `content` into this window, sizes it to the client area and
  // gives it the focus.
  void AttachContent(HWND content);

  RECT ClientBounds();

  // When set, destroying the window ends the message loop.
  void SetQuitWhenClosed(bool quit);

  // The OS window; null before Open and once it is destroyed.
  HWND GetHandle() const { return handle; }

 protected:
  // Runs inside the system's dispatch of a message, which nothing may unwind
  // through: an override reaches nothing that throws.
  virtual LRESULT HandleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept;
  // Runs last in Open, once the OS window exists.
  [[nodiscard]] virtual bool OnOpened();
  // Runs first in Teardown, also from WM_DESTROY and the destructor; may run
  // more than once.
  virtual void OnTeardown() noexcept;

 private:
  friend LRESULT CALLBACK ClassWindowProc(HWND window, UINT message, WPARAM wparam,
                                          LPARAM lparam) noexcept;

  bool quit_when_closed = false;
  HWND handle = nullptr;
  HWND content = nullptr;
};

// Hands each message to the window's object, from WM_NCCREATE until
// WM_NCDESTROY, after which the window no longer names it.
LRESULT CALLBACK ClassWindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept;

// Sets the title bar dark or light after the user's app theme; leaves it as
// it is when the preference cannot be read.
void ApplyTitleBarTheme(HWND window);

// Lets Windows scale the frame and title bar with the monitor's DPI where the
// system offers it.
void TryEnableNonClientDpiScaling(HWND window);

// value × scale, truncated toward zero and held within the 32-bit range; 0
// when the product is not a number.
int32_t ScaleToDpi(int32_t value, double scale);

#endif  // VANTORLEX_SHELL_WIN32_WINDOW_H_
