#ifndef VANTORLEX_TESTS_SUPPORT_NC_DESTROY_WATCH_H_
#define VANTORLEX_TESTS_SUPPORT_NC_DESTROY_WATCH_H_

#include <windows.h>

#include <optional>

namespace test_support {

// Subclasses `window` to read its GWLP_USERDATA slot right after the window's
// own procedure has handled WM_NCDESTROY, its last message: what a stray
// message after it would find there. The subclass goes with the window, or
// with the watch if the window outlives it.
class NcDestroyWatch {
 public:
  explicit NcDestroyWatch(HWND window);
  ~NcDestroyWatch();
  NcDestroyWatch(const NcDestroyWatch&) = delete;
  NcDestroyWatch& operator=(const NcDestroyWatch&) = delete;

  bool watching() const { return original_ != nullptr; }
  // Nothing until the window has had WM_NCDESTROY.
  std::optional<LONG_PTR> user_data_after() const { return user_data_after_; }

 private:
  static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wparam,
                                    LPARAM lparam) noexcept;

  HWND window_;
  WNDPROC original_ = nullptr;
  std::optional<LONG_PTR> user_data_after_;
};

}  // namespace test_support

#endif  // VANTORLEX_TESTS_SUPPORT_NC_DESTROY_WATCH_H_
