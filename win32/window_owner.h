#ifndef VANTORLEX_WIN32_WINDOW_OWNER_H_
#define VANTORLEX_WIN32_WINDOW_OWNER_H_

#include <windows.h>

// Windows whose messages go to an owner object. The owner is handed to
// CreateWindowExW as the creation parameter and kept in the window's
// GWLP_USERDATA slot from WM_NCCREATE until WM_NCDESTROY, the window's last
// message. Messages before (WM_GETMINMAXINFO), after, or once the owner has
// let go of its window get the default handling. They all run inside the
// system's dispatch, which nothing may unwind through: an owner's
// HandleMessage is noexcept.

namespace win32 {

// Keeps in `window` the owner that WM_NCCREATE's `lparam` carries, and
// returns it.
template <typename Owner>
Owner* AdoptOwner(HWND window, LPARAM lparam) noexcept {
  const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lparam);
  auto* owner = static_cast<Owner*>(create->lpCreateParams);
  SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(owner));
  return owner;
}

// For an owner that is going, or whose window is: the window's further
// messages get the default handling.
inline void ReleaseOwner(HWND window) noexcept { SetWindowLongPtrW(window, GWLP_USERDATA, 0); }

// Hands a message to the HandleMessage of the window's owner, if it has one.
template <typename Owner>
LRESULT RouteToOwner(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept {
  auto* owner = reinterpret_cast<Owner*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (owner == nullptr) return DefWindowProcW(window, message, wparam, lparam);
  const LRESULT result = owner->HandleMessage(window, message, wparam, lparam);
  // The owner may be gone by the time a stray message comes (sent by a hook
  // or a subclass).
  if (message == WM_NCDESTROY) ReleaseOwner(window);
  return result;
}

// The window procedure of a class whose windows each belong to one `Owner`,
// which sees every message from WM_NCCREATE on. An owner that keeps
// HandleMessage private befriends RouteToOwner<Owner>.
template <typename Owner>
LRESULT CALLBACK OwnerWindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept {
  if (message == WM_NCCREATE) AdoptOwner<Owner>(window, lparam);
  return RouteToOwner<Owner>(window, message, wparam, lparam);
}

}  // namespace win32

#endif  // VANTORLEX_WIN32_WINDOW_OWNER_H_
