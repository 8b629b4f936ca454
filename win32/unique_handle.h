#ifndef VANTORLEX_WIN32_UNIQUE_HANDLE_H_
#define VANTORLEX_WIN32_UNIQUE_HANDLE_H_

#include <windows.h>

#include <utility>

namespace win32 {

// Which values of a handle kind own nothing. Most kinds use null alone.
template <typename Handle>
[[nodiscard]] constexpr bool IsNotNull(Handle handle) {
  return handle != Handle{};
}

// CreateFileW and CreateNamedPipeW report failure as INVALID_HANDLE_VALUE,
// other kernel calls as null: neither is a handle to close.
[[nodiscard]] inline bool IsValidKernelHandle(HANDLE handle) {
  return handle != nullptr && handle != INVALID_HANDLE_VALUE;
}

// Sole owner of one Win32 handle; `Close` runs exactly once, on whatever path
// the owner leaves scope, and only for a value that `IsValid` accepts.
// `Close` is the API's own function wherever that takes the handle alone;
// what it returns is not looked at.
template <typename Handle, auto Close, auto IsValid = &IsNotNull<Handle>>
class UniqueHandle {
 public:
  UniqueHandle() = default;
  explicit UniqueHandle(Handle handle) : handle_(handle) {}
  ~UniqueHandle() { reset(); }

  UniqueHandle(const UniqueHandle&) = delete;
  UniqueHandle& operator=(const UniqueHandle&) = delete;
  UniqueHandle(UniqueHandle&& other) noexcept : handle_(other.release()) {}
  UniqueHandle& operator=(UniqueHandle&& other) noexcept {
    reset(other.release());
    return *this;
  }

  [[nodiscard]] Handle get() const { return handle_; }
  explicit operator bool() const { return IsValid(handle_); }

  // For APIs that return the handle through an out parameter.
  [[nodiscard]] Handle* put() {
    reset();
    return &handle_;
  }

  [[nodiscard]] Handle release() { return std::exchange(handle_, Handle{}); }

  // Takes `handle` in place of the one held, which it closes; nothing
  // happens when it already holds `handle`. The last error stays as it was,
  // so that `file.reset(CreateFileW(...))` can be followed by GetLastError.
  void reset(Handle handle = Handle{}) {
    if (handle == handle_) return;
    const Handle old = std::exchange(handle_, handle);
    if (!IsValid(old)) return;
    const DWORD error = GetLastError();
    Close(old);
    SetLastError(error);
  }

 private:
  Handle handle_{};
};

// Files, pipes, processes, threads, events: any kernel object's handle.
using KernelHandle = UniqueHandle<HANDLE, &CloseHandle, IsValidKernelHandle>;
using FileHandle = KernelHandle;
using LocalMemory = UniqueHandle<HLOCAL, &LocalFree>;
using ModuleHandle = UniqueHandle<HMODULE, &FreeLibrary>;
// A view from MapViewOfFile; its mapping is a KernelHandle of its own.
using MappedView = UniqueHandle<void*, &UnmapViewOfFile>;

// Owners that need more than <windows.h> live beside what they need:
// cng_handles.h, credential.h, registry.h and gui_handles.h.

}  // namespace win32

#endif  // VANTORLEX_WIN32_UNIQUE_HANDLE_H_
