#ifndef VANTORLEX_WIN32_GUI_HANDLES_H_
#define VANTORLEX_WIN32_GUI_HANDLES_H_

#include <windows.h>

#include "win32/unique_handle.h"

namespace win32 {

namespace detail {
inline void DestroyWindowHandle(HWND window) { DestroyWindow(window); }
template <typename Object>
void DeleteGdiObject(Object object) {
  DeleteObject(object);
}
inline void DeleteMemoryDc(HDC dc) { DeleteDC(dc); }
}  // namespace detail

// Windows and GDI objects that the code makes itself; users link user32 and
// gdi32.
using WindowHandle = UniqueHandle<HWND, detail::DestroyWindowHandle>;
using BitmapHandle = UniqueHandle<HBITMAP, detail::DeleteGdiObject<HBITMAP>>;
using FontHandle = UniqueHandle<HFONT, detail::DeleteGdiObject<HFONT>>;
// A DC from CreateCompatibleDC, not one borrowed with GetDC.
using MemoryDc = UniqueHandle<HDC, detail::DeleteMemoryDc>;

}  // namespace win32

#endif  // VANTORLEX_WIN32_GUI_HANDLES_H_
