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

}  // namespace preview

#endif  // VANTORLEX_PREVIEW_ENGINE_WINDOW_CLASS_H_
