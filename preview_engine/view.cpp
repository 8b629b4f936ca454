#include "preview_engine/view.h"

#include <algorithm>
#include <utility>

#include "embedding/flutter_windows.h"

namespace {

constexpr wchar_t kFontFace[] = L"Segoe UI";
constexpr int kFontPoints = 12;
constexpr int kMargin = 24;
constexpr COLORREF kBackground = RGB(0x1E, 0x1F, 0x26);
constexpr COLORREF kText = RGB(0xE8, 0xE8, 0xF0);

constinit win32::WindowClass view_window_class(L"VantorlexPreviewEngineView");

}  // namespace

FlutterDesktopView::FlutterDesktopView(int width, int height, std::function<void()> on_resize)
    : class_(view_window_class),
      on_resize_(std::move(on_resize)),
      width_(width),
      height_(height) {}

// The window starts as a child of the message-only parent; the shell moves
// it into its own window.
std::unique_ptr<FlutterDesktopView> FlutterDesktopView::Create(int width, int height,
                                                               std::function<void()> on_resize) {
  std::unique_ptr<FlutterDesktopView> view(
      new FlutterDesktopView(width, height, std::move(on_resize)));
  view->frame_dc_.reset(CreateCompatibleDC(nullptr));
  if (!view->frame_dc_) return nullptr;
  view->window_.reset(CreateWindowExW(0, view->class_.name(), L"", WS_CHILD | WS_VISIBLE, 0, 0,
                                      width, height, HWND_MESSAGE, nullptr, win32::ThisModule(),
                                      view->CreationParameter()));
  if (!view->window_) return nullptr;
  view->ReloadFont();
  return view;
}

// The window must not reach members that are already gone.
FlutterDesktopView::~FlutterDesktopView() {
  // Skipped when WM_NCDESTROY has already emptied window_.
  if (window_) win32::ReleaseOwner(window_.get());
  window_.reset();
}

void FlutterDesktopView::Render(const preview::Page& page, uint64_t frame_number) {
  if (!EnsureFrameSize()) return;
  HDC dc = frame_dc_.get();
  const RECT bounds{0, 0, frame_width_, frame_height_};
  SetDCBrushColor(dc, kBackground);
  FillRect(dc, &bounds, static_cast<HBRUSH>(GetStockObject(DC_BRUSH)));

  HGDIOBJ previous_font = SelectObject(dc, font_.get());
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, kText);
  TEXTMETRICW metrics{};
  GetTextMetricsW(dc, &metrics);
  // At least 1, so lines still move down when the metrics could not be read and stayed zero.
  const int line_height = std::max<int>(metrics.tmHeight + metrics.tmExternalLeading, 1);
  int y = kMargin;
  auto draw_line = [&](const std::wstring& text) {
    TextOutW(dc, kMargin, y, text.c_str(), static_cast<int>(text.size()));
    y += line_height;
  };
  draw_line(page.title);
  // Half a line of space under the title: with a line height of 20, the title is at 24 and the
  // first line at 54.
  y += line_height / 2;
  for (const std::wstring& line : page.lines) draw_line(line);
  draw_line(L"Frames drawn: " + std::to_wstring(frame_number));
  // Puts the old font back, since ReloadFont may delete font_, and a font must not be deleted
  // while a DC holds it.
  SelectObject(dc, previous_font);
  GdiFlush();
}

void FlutterDesktopView::Present() {
  if (window_) InvalidateRect(window_.get(), nullptr, FALSE);
}

void FlutterDesktopView::ReloadFont() {
  const HMONITOR monitor = MonitorFromWindow(window_.get(), MONITOR_DEFAULTTONEAREST);
  LOGFONTW description{};
  // Points to pixels: 12 points at 96 DPI give 16, at 144 DPI 24. The minus sign asks for that
  // character height without the internal leading.
  description.lfHeight =
      -MulDiv(kFontPoints, static_cast<int>(FlutterDesktopGetDpiForMonitor(monitor)), 72);
  description.lfWeight = FW_NORMAL;
  description.lfCharSet = DEFAULT_CHARSET;
  description.lfQuality = CLEARTYPE_QUALITY;
  wcscpy_s(description.lfFaceName, kFontFace);
  win32::FontHandle font(CreateFontIndirectW(&description));
  // Keeps the old font rather than none.
  if (font) font_ = std::move(font);
}

// A 32-bit top-down DIB section of the view's current size.
bool FlutterDesktopView::EnsureFrameSize() {
  // A minimised window reports 0 by 0, and a bitmap needs at least one pixel.
  const int width = std::max(width_, 1);
  const int height = std::max(height_, 1);
  if (frame_ && frame_width_ == width && frame_height_ == height) return true;
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(info.bmiHeader);
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* pixels = nullptr;
  win32::BitmapHandle bitmap(
      CreateDIBSection(frame_dc_.get(), &info, DIB_RGB_COLORS, &pixels, nullptr, 0));
  // The previous bitmap and its size stay in place, and Render skips this frame.
  if (!bitmap) return false;
  // The new bitmap is selected before the old one is replaced: GDI does not delete a bitmap that
  // is still selected into a DC.
  SelectObject(frame_dc_.get(), bitmap.get());
  frame_ = std::move(bitmap);
  frame_width_ = width;
  frame_height_ = height;
  return true;
}

void FlutterDesktopView::Paint() {
  PAINTSTRUCT paint;
  HDC dc = BeginPaint(window_.get(), &paint);
  // No bitmap exists before the first Render, so the window shows the plain background until then.
  if (frame_) {
    BitBlt(dc, 0, 0, frame_width_, frame_height_, frame_dc_.get(), 0, 0, SRCCOPY);
  } else {
    SetDCBrushColor(dc, kBackground);
    FillRect(dc, &paint.rcPaint, static_cast<HBRUSH>(GetStockObject(DC_BRUSH)));
  }
  EndPaint(window_.get(), &paint);
}

LRESULT FlutterDesktopView::HandleMessage(HWND window, UINT message, WPARAM wparam,
                                          LPARAM lparam) noexcept {
  switch (message) {
    case WM_SIZE:
      width_ = LOWORD(lparam);
      height_ = HIWORD(lparam);
      // Called after both sizes are stored, so a frame rendered from the callback uses the new
      // ones.
      if (on_resize_) on_resize_();
      return 0;
    case WM_ERASEBKGND:
      return 1;  // every pixel comes from the frame
    case WM_PAINT:
      Paint();
      return 0;
    case WM_NCDESTROY:
      // Destroyed with its parent: the handle is no longer ours to destroy.
      static_cast<void>(window_.release());
      break;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}
