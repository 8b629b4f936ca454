/*
 * Registers a window class on first demand and remembers that in registered_, which Unregister
 * clears so that a later call registers again.
 */
#include "win32/window_class.h"

// The linker's symbol for the start of the image it makes.
extern "C" IMAGE_DOS_HEADER __ImageBase;

namespace win32 {

// The image's base address serves as its module handle.
HINSTANCE ThisModule() noexcept { return reinterpret_cast<HINSTANCE>(&__ImageBase); }

const wchar_t* WindowClass::EnsureRegistered() noexcept {
  if (!registered_) {
    const HINSTANCE module = ThisModule();
    WNDCLASSW window_class{};
    window_class.style = style_;
    window_class.lpfnWndProc = procedure_;
    window_class.cbClsExtra = 0;
    window_class.cbWndExtra = 0;
    window_class.hInstance = module;
    window_class.hIcon = icon_ != 0 ? LoadIconW(module, MAKEINTRESOURCEW(icon_)) : nullptr;
    window_class.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    // With no background brush, the default handling erases nothing, so the window procedure must
    // paint the whole client area.
    window_class.hbrBackground = nullptr;
    window_class.lpszMenuName = nullptr;
    window_class.lpszClassName = name_;
    RegisterClassW(&window_class);
    // Set whatever RegisterClassW returned, so no further attempt follows until Unregister.
    registered_ = true;
  }
  return name_;
}

void WindowClass::Unregister() noexcept {
  UnregisterClassW(name_, ThisModule());
  registered_ = false;
}

}  // namespace win32
