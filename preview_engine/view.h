#ifndef VANTORLEX_PREVIEW_ENGINE_VIEW_H_
#define VANTORLEX_PREVIEW_ENGINE_VIEW_H_

#include <windows.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "win32/gui_handles.h"
#include "win32/window_class.h"
#include "win32/window_owner.h"

namespace preview {

// What the preview UI shows; the view adds the frame count.
struct Page {
  std::wstring title;
  std::vector<std::wstring> lines;
};

}  // namespace preview

// The engine's child window. A frame is drawn into an off-screen bitmap
// first and only then presented, so frames are produced whether or not any
// window is visible.
struct FlutterDesktopView : private win32::WindowOwner {
 public:
  // `on_resize` asks the engine for a frame of the new size, from the
  // window procedure: it must not throw. Null when the window cannot be
  // created.
  [[nodiscard]] static std::unique_ptr<FlutterDesktopView> Create(int width, int height,
                                                                  std::function<void()> on_resize);
  FlutterDesktopView(const FlutterDesktopView&) = delete;
  FlutterDesktopView& operator=(const FlutterDesktopView&) = delete;
  ~FlutterDesktopView();

  // Null once the window is gone, for example with a parent destroyed first.
  HWND window() const { return window_.get(); }

  void Render(const preview::Page& page, uint64_t frame_number);
  void Present();
  void ReloadFont();

 private:
  FlutterDesktopView(int width, int height, std::function<void()> on_resize);
  LRESULT HandleMessage(HWND window, UINT message, WPARAM wparam,
                        LPARAM lparam) noexcept override;
  [[nodiscard]] bool EnsureFrameSize();
  void Paint();

  win32::ScopedWindowClass class_;
  win32::WindowHandle window_;
  std::function<void()> on_resize_;
  int width_;
  int height_;
  // The bitmap outlives the DC it is selected into.
  win32::BitmapHandle frame_;
  win32::MemoryDc frame_dc_;
  int frame_width_ = 0;
  int frame_height_ = 0;
  win32::FontHandle font_;
};

#endif  // VANTORLEX_PREVIEW_ENGINE_VIEW_H_
