#ifndef VANTORLEX_WIN32_WINDOW_OWNER_H_
#define VANTORLEX_WIN32_WINDOW_OWNER_H_

#include <windows.h>

namespace win32 {

// An object whose window's messages go to it. It is handed to
// CreateWindowExW as the creation parameter and kept in the window's
// GWLP_USERDATA slot from WM_NCCREATE until WM_NCDESTROY, the window's last
// message. Messages before (WM_GETMINMAXINFO), after, or once the owner has
// let go of its window get the default handling.
class WindowOwner {
 protected:
  WindowOwner() = default;
  virtual ~WindowOwner() = default;
  WindowOwner(const WindowOwner&) = delete;
  WindowOwner& operator=(const WindowOwner&) = delete;

  // CreateWindowExW's last argument, for a window of a class whose procedure
  // is OwnerWindowProc.
  void* CreationParameter() noexcept { return this; }

  // Sees every message of the window from WM_NCCREATE on. It runs inside the
  // system's dispatch, which nothing may unwind through.
  virtual LRESULT HandleMessage(HWND window, UINT message, WPARAM wparam,
                                LPARAM lparam) noexcept = 0;

 private:
  friend LRESULT CALLBACK OwnerWindowProc(HWND window, UINT message, WPARAM wparam,
                                          LPARAM lparam) noexcept;
};

// The window procedure of every class whose windows each belong to one
// WindowOwner.
LRESULT CALLBACK OwnerWindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept;

// For an owner that is going, or whose window is: the window's further
// messages get the default handling.
void ReleaseOwner(HWND window) noexcept;

}  // namespace win32

#endif  // VANTORLEX_WIN32_WINDOW_OWNER_H_
