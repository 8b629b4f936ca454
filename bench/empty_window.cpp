// The smallest Win32 window program: the baseline for the launcher's
// start-up time.

#include <windows.h>

namespace {

// Registers a window class, opens one window and pumps messages until WM_DESTROY posts the quit
// message, on which GetMessageW returns 0 and the loop ends.
LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_DESTROY) {
    PostQuitMessage(0);
    return 0;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

}  // namespace

int APIENTRY wWinMain(HINSTANCE instance, HINSTANCE, wchar_t*, int) {
  WNDCLASSW window_class{};
  window_class.lpfnWndProc = WindowProc;
  window_class.hInstance = instance;
  window_class.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  window_class.lpszClassName = L"EMPTY_WINDOW";
  RegisterClassW(&window_class);
  HWND window = CreateWindowExW(0, L"EMPTY_WINDOW", L"empty", WS_OVERLAPPEDWINDOW, 10, 10, 1280,
                                720, nullptr, nullptr, instance, nullptr);
  // CreateWindowExW also fails when its class was not registered, so this one test covers
  // RegisterClassW as well.
  if (!window) return 1;
  ShowWindow(window, SW_SHOWNORMAL);
  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0)) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  return 0;
}
