/*
 * Puts a window procedure in front of a window's own and records GWLP_USERDATA once WM_NCDESTROY
 * has been handled. A window property leads the static procedure back to its watch object.
 */
#include "tests/support/nc_destroy_watch.h"

namespace test_support {
namespace {

constexpr wchar_t kWatchProperty[] = L"VantorlexTestSupport.NcDestroyWatch";

}  // namespace

NcDestroyWatch::NcDestroyWatch(HWND window) : window_(window) {
  // The property must be set before the subclassing, because Procedure looks up its watch there
  // for every message.
  if (!SetPropW(window, kWatchProperty, this)) return;
  original_ = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&Procedure)));
}

NcDestroyWatch::~NcDestroyWatch() {
  // After WM_NCDESTROY, Procedure has already removed the property.
  if (!original_ || !IsWindow(window_) || user_data_after_) return;
  SetWindowLongPtrW(window_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(original_));
  RemovePropW(window_, kWatchProperty);
}

LRESULT CALLBACK NcDestroyWatch::Procedure(HWND window, UINT message, WPARAM wparam,
                                           LPARAM lparam) noexcept {
  auto* watch = static_cast<NcDestroyWatch*>(GetPropW(window, kWatchProperty));
  const LRESULT result = CallWindowProcW(watch->original_, window, message, wparam, lparam);
  if (message == WM_NCDESTROY) {
    watch->user_data_after_ = GetWindowLongPtrW(window, GWLP_USERDATA);
    RemovePropW(window, kWatchProperty);
  }
  return result;
}

}  // namespace test_support
