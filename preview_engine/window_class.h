#ifndef VANTORLEX_PREVIEW_ENGINE_WINDOW_CLASS_H_
#define VANTORLEX_PREVIEW_ENGINE_WINDOW_CLASS_H_

#include <windows.h>

namespace preview {

// The engine library's own module, which registers its window classes.
HINSTANCE LibraryInstance();

// Holds one registration of a window class of the library. Several engines
// share a class: registering finds it there already, and unregistering
// fails harmlessly while another engine still has windows of it. Classes are
// not left behind, since the library may be unloaded and loaded elsewhere.
class WindowClass {
 public:
  WindowClass(const wchar_t* name, WNDPROC procedure);
  ~WindowClass();
  WindowClass(const WindowClass&) = delete;
  WindowClass& operator=(const WindowClass&) = delete;

  const wchar_t* name() const { return name_; }

 private:
  const wchar_t* name_;
};

// Sends the window's further messages to the default handling, for an owner
// that is going or whose window is.
inline void ReleaseOwner(HWND window) { SetWindowLongPtrW(window, GWLP_USERDATA, 0); }

// The window procedure of a class whose windows each belong to one `Owner`,
// handed to CreateWindowExW as the creation parameter: stored on WM_NCCREATE,
// it gets every later message in its HandleMessage up to WM_NCDESTROY, the
// last one. Messages before that, after it, or after the owner let go of its
// window, get the default handling. Nothing may unwind into the system's
// dispatch: an owner's HandleMessage is noexcept too.
template <typename Owner>
LRESULT CALLBACK OwnerWindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept {
  if (message == WM_NCCREATE) {
    const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lparam);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  auto* owner = reinterpret_cast<Owner*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (owner == nullptr) return DefWindowProcW(window, message, wparam, lparam);
  const LRESULT result = owner->HandleMessage(window, message, wparam, lparam);
  // The owner may be gone by the time a stray message comes.
  if (message == WM_NCDESTROY) ReleaseOwner(window);
  return result;
}

}  // namespace preview

#endif  // VANTORLEX_PREVIEW_ENGINE_WINDOW_CLASS_H_
