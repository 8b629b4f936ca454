#ifndef VANTORLEX_WIN32_WINDOW_CLASS_H_
#define VANTORLEX_WIN32_WINDOW_CLASS_H_

#include <windows.h>

namespace win32 {

// The module that this code is linked into: the program, or a library. It
// registers the classes and creates their windows.
HINSTANCE ThisModule() noexcept;

// One window class of ThisModule(), whose windows belong to WindowOwners
// (window_owner.h): its description, and how many holders keep it
// registered. It allocates nothing and has nothing to undo at exit, so a
// process-wide one can be constinit. Used on one thread, the one that makes
// its windows.
class WindowClass {
 public:
  // `icon`: an icon-group resource of the module, or 0 for none.
  constexpr explicit WindowClass(const wchar_t* name, UINT style = 0, WORD icon = 0) noexcept
      : name_(name), style_(style), icon_(icon) {}
  WindowClass(const WindowClass&) = delete;
  WindowClass& operator=(const WindowClass&) = delete;

  const wchar_t* name() const { return name_; }

 private:
  friend class ScopedWindowClass;

  // A failed registration shows as CreateWindowExW failing.
  void Hold() noexcept;
  // Unregistering fails harmlessly while windows of the class exist; a later
  // registration then finds the class still there, as harmlessly.
  void Release() noexcept;

  const wchar_t* name_;
  UINT style_;
  WORD icon_;
  int holders_ = 0;
};

// Keeps a class registered while it lives: the first holder registers it and
// the last one to go unregisters it, so that code in a library that may be
// unloaded leaves no class behind, and an object that has no window for a
// while keeps the class for the window it opens next.
class ScopedWindowClass {
 public:
  explicit ScopedWindowClass(WindowClass& window_class) noexcept : class_(window_class) {
    class_.Hold();
  }
  ~ScopedWindowClass() { class_.Release(); }
  ScopedWindowClass(const ScopedWindowClass&) = delete;
  ScopedWindowClass& operator=(const ScopedWindowClass&) = delete;

  // For CreateWindowExW.
  const wchar_t* name() const { return class_.name(); }

 private:
  WindowClass& class_;
};

}  // namespace win32

#endif  // VANTORLEX_WIN32_WINDOW_CLASS_H_
