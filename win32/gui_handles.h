#ifndef VANTORLEX_WIN32_GUI_HANDLES_H_
#define VANTORLEX_WIN32_GUI_HANDLES_H_

#include <windows.h>

#include "win32/unique_handle.h"

namespace win32 {

// Windows and GDI objects that the code makes itself; users link user32 and
// gdi32.
using WindowHandle = UniqueHandle<HWND, &DestroyWindow>;
using BitmapHandle = UniqueHandle<HBITMAP, &DeleteObject>;
using FontHandle = UniqueHandle<HFONT, &DeleteObject>;
// A DC from CreateCompatibleDC, not one borrowed with GetDC.
using MemoryDc = UniqueHandle<HDC, &DeleteDC>;

}  // namespace win32

#endif  // VANTORLEX_WIN32_GUI_HANDLES_H_
