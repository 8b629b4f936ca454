#ifndef VANTORLEX_WIN32_WINDOW_CLASS_H_
#define VANTORLEX_WIN32_WINDOW_CLASS_H_

#include <windows.h>

namespace win32 {

// The module that this code is linked into: the program, or a library.
HINSTANCE ThisModule() noexcept;

// One window class of ThisModule(), registered when first needed and
// unregistered on request. Reaching it allocates nothing and it has nothing
// to undo at exit, so a process-wide one can be constinit and be reached from
// inside a window's messages.
class WindowClass {
 public:
  // `icon`: an icon-group resource of the module, or 0 for none.
  constexpr WindowClass(const wchar_t* name, WNDPROC procedure, UINT style = 0,
                        WORD icon = 0) noexcept
      : name_(name), procedure_(procedure), style_(style), icon_(icon) {}
  WindowClass(const WindowClass&) = delete;
  WindowClass& operator=(const WindowClass&) = delete;

  // Registers the class unless this object has already done so; a failure
  // shows as CreateWindowExW failing. The class name, for CreateWindowExW.
  const wchar_t* EnsureRegistered() noexcept;

  // Fails harmlessly while windows of the class exist; the next
  // EnsureRegistered registers again either way.
  void Unregister() noexcept;

  const wchar_t* name() const { return name_; }

 private:
  const wchar_t* name_;
  WNDPROC procedure_;
  UINT style_;
  WORD icon_;
  bool registered_ = false;
};

// A registration for the life of its owner, for code in a library that may
// be unloaded, whose classes must not stay behind. Owners may share a class:
// registering it again fails harmlessly, and so does unregistering it while
// another owner's windows exist.
class ScopedWindowClass {
 public:
  ScopedWindowClass(const wchar_t* name, WNDPROC procedure) noexcept : class_(name, procedure) {
    class_.EnsureRegistered();
  }
  ~ScopedWindowClass() { class_.Unregister(); }

  const wchar_t* name() const { return class_.name(); }

 private:
  WindowClass class_;
};

}  // namespace win32

#endif  // VANTORLEX_WIN32_WINDOW_CLASS_H_
