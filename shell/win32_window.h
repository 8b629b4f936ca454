#ifndef VANTORLEX_SHELL_WIN32_WINDOW_H_
#define VANTORLEX_SHELL_WIN32_WINDOW_H_

#include <windows.h>

#include <cstdint>
#include <string>

#include "win32/gui_handles.h"
#include "win32/window_class.h"
#include "win32/window_owner.h"

namespace shell {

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

// Where a window goes and its outer size, in physical pixels.
struct Placement {
  int32_t x;
  int32_t y;
  int32_t width;
  int32_t height;
};

// The program's top-level window: one OS window of the class
// "FLUTTER_RUNNER_WIN32_WINDOW", created hidden at a DPI-scaled place (cut to
// its monitor's work area where it does not fit), with a title bar that
// follows the user's app theme as it changes and one child content window
// that fills the client area. The class is registered while any window
// object lives.
//
// A subclass hooks into creation and teardown with OnOpened and OnTeardown,
// and keeps what it holds in members that release it: a subclass's members
// go before this class destroys the OS window, so nothing it holds outlives
// the window, and no subclass needs a destructor of its own.
class Win32Window : private win32::WindowOwner {
 public:
  Win32Window();
  // Destroys an OS window that still exists. The subclass is gone by then:
  // WM_DESTROY reaches only this class's handler and its (empty) OnTeardown.
  virtual ~Win32Window();
  Win32Window(const Win32Window&) = delete;
  Win32Window& operator=(const Win32Window&) = delete;

  // Creates the OS window, replacing one this object already had. True when
  // the window exists and the creation hook succeeded.
  [[nodiscard]] bool Open(const std::wstring& title, const LogicalPoint& origin,
                          const LogicalSize& size);

  // Runs the destruction hook and destroys the OS window. Open and
  // WM_DESTROY call it too.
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
  HWND GetHandle() const { return handle_.get(); }

 protected:
  // Sees every message from WM_NCCREATE on, inside the system's dispatch of
  // it, which nothing may unwind through: an override reaches nothing that
  // throws, and hands what it leaves to this one.
  LRESULT HandleMessage(HWND window, UINT message, WPARAM wparam,
                        LPARAM lparam) noexcept override;
  // Runs last in Open, once the OS window exists.
  [[nodiscard]] virtual bool OnOpened();
  // Runs first in Teardown, so from Open, and at WM_DESTROY; it may run
  // more than once, and never for a subclass that is going (see above).
  virtual void OnTeardown() noexcept;

 private:
  // Sizes the content, if any, to the client area.
  void FitContent();

  // Declared first, so released last, once its window is gone.
  win32::ScopedWindowClass class_;
  bool quit_when_closed_ = false;
  HWND content_ = nullptr;
  // Declared last, so destroyed first, while the fields its WM_DESTROY
  // reads are still there. Set at WM_NCCREATE; let go of at WM_NCDESTROY,
  // the last message of a window that the user or the system destroyed.
  win32::WindowHandle handle_;
};

// Sets the title bar dark or light after the user's app theme; leaves it as
// it is when the preference cannot be read.
void ApplyTitleBarTheme(HWND window);

// `wanted` as it is where it lies within `work_area`. Where it does not, it
// is cut to the work area, so that the whole frame is seen: its origin moved
// in where it lies before the work area's left or top edge, and kept
// otherwise; a window that starts beyond the right or bottom edge ends at
// that edge instead. An empty work area or window is left alone.
Placement FitToWorkArea(const Placement& wanted, const RECT& work_area);

// Lets Windows scale the frame and title bar with the monitor's DPI where the
// system offers it.
void TryEnableNonClientDpiScaling(HWND window);

// value * scale, truncated toward zero and held within the 32-bit range; 0
// when the product is not a number.
int32_t ScaleToDpi(int32_t value, double scale);

}  // namespace shell

#endif  // VANTORLEX_SHELL_WIN32_WINDOW_H_
