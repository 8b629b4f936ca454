#include "win32/window_owner.h"

namespace win32 {

LRESULT CALLBACK OwnerWindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept {
  if (message == WM_NCCREATE) {
    const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lparam);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  auto* owner = reinterpret_cast<WindowOwner*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (owner == nullptr) return DefWindowProcW(window, message, wparam, lparam);
  const LRESULT result = owner->HandleMessage(window, message, wparam, lparam);
  // The owner may be gone by the time a stray message comes (sent by a hook
  // or a subclass).
  if (message == WM_NCDESTROY) ReleaseOwner(window);
  return result;
}

void ReleaseOwner(HWND window) noexcept { SetWindowLongPtrW(window, GWLP_USERDATA, 0); }

}  // namespace win32
