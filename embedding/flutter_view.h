/*
 * Wraps a view handle to reach its native window; the handle is borrowed and ends with the
 * controller that gave it.
 */
#ifndef VANTORLEX_EMBEDDING_FLUTTER_VIEW_H_
#define VANTORLEX_EMBEDDING_FLUTTER_VIEW_H_

#include <windows.h>

#include "embedding/flutter_windows.h"

namespace flutter {

class FlutterView {
 public:
  explicit FlutterView(FlutterDesktopViewRef view) : view_(view) {}

  HWND GetNativeWindow() const { return FlutterDesktopViewGetHWND(view_); }

 private:
  FlutterDesktopViewRef view_;
};

}  // namespace flutter

#endif  // VANTORLEX_EMBEDDING_FLUTTER_VIEW_H_
