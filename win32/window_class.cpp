#include "win32/window_class.h"

#include "win32/window_owner.h"

// The linker's symbol for the start of the image it makes.
extern "C" IMAGE_DOS_HEADER __ImageBase;

namespace win32 {

// The image's base address serves as its module handle.
HINSTANCE ThisModule() noexcept { return reinterpret_cast<HINSTANCE>(&__ImageBase); }

void WindowClass::Hold() noexcept {
  if (holders_++ > 0) return;
  const HINSTANCE module = ThisModule();
  WNDCLASSW window_class{};
  window_class.style = style_;
  window_class.lpfnWndProc = OwnerWindowProc;
  window_class.cbClsExtra = 0;
  window_class.cbWndExtra = 0;
  window_class.hInstance = module;
  window_class.hIcon = icon_ != 0 ? LoadIconW(module, MAKEINTRESOURCEW(icon_)) : nullptr;
  window_class.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  window_class.hbrBackground = nullptr;
  window_class.lpszMenuName = nullptr;
  window_class.lpszClassName = name_;
  RegisterClassW(&window_class);
}

void WindowClass::Release() noexcept {
  if (--holders_ == 0) UnregisterClassW(name_, ThisModule());
}

}  // namespace win32
