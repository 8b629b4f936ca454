#ifndef VANTORLEX_TESTS_SUPPORT_IMPORT_HOOK_H_
#define VANTORLEX_TESTS_SUPPORT_IMPORT_HOOK_H_

#include <windows.h>

#include <functional>
#include <utility>

#include "tests/support/import_patch.h"

namespace test_support {

namespace detail {

template <typename Pointer>
struct HookedFunction;

template <typename Result, typename... Arguments>
struct HookedFunction<Result(WINAPI*)(Arguments...)> {
  using Replacement = std::function<Result(Arguments...)>;

  // The import table takes a plain function: it finds its replacement in a
  // slot of its own.
  template <Replacement* kSlot>
  static Result WINAPI Call(Arguments... arguments) {
    return (*kSlot)(arguments...);
  }
};

}  // namespace detail

// Replaces this executable's import of one function with `replacement` while
// it lives, which may pass calls on to original(). `Function` is the
// function's pointer type; hooks of one type that live at the same time need
// a `kSlot` each, for their replacements live in one slot per type and
// number.
//   const ScopedImportHook<decltype(&WriteFile)> failing(
//       L"kernel32.dll", "WriteFile", [](HANDLE, LPCVOID, DWORD, LPDWORD written,
//                                       LPOVERLAPPED) { *written = 0; return FALSE; });
template <typename Function, int kSlot = 0>
class ScopedImportHook {
  using Hooked = detail::HookedFunction<Function>;

 public:
  ScopedImportHook(const wchar_t* module, const char* name,
                   typename Hooked::Replacement replacement)
      : patch_(module, name, Install(std::move(replacement))) {}
  ~ScopedImportHook() { replacement_ = nullptr; }
  ScopedImportHook(const ScopedImportHook&) = delete;
  ScopedImportHook& operator=(const ScopedImportHook&) = delete;

  // False when the function is not in the import table.
  [[nodiscard]] bool patched() const { return patch_.patched(); }
  [[nodiscard]] Function original() const { return patch_.original<Function>(); }

 private:
  // In its slot before the import table points at it.
  static void* Install(typename Hooked::Replacement replacement) {
    replacement_ = std::move(replacement);
    return reinterpret_cast<void*>(&Hooked::template Call<&replacement_>);
  }

  static inline typename Hooked::Replacement replacement_;
  ScopedImportPatch patch_;
};

}  // namespace test_support

#endif  // VANTORLEX_TESTS_SUPPORT_IMPORT_HOOK_H_
