#ifndef VANTORLEX_WIN32_UNIQUE_HANDLE_H_
#define VANTORLEX_WIN32_UNIQUE_HANDLE_H_

#include <windows.h>
#include <bcrypt.h>
#include <wincred.h>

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

  void reset(Handle handle = Handle{}) {
    if (IsValid(handle_)) Close(handle_);
    handle_ = handle;
  }

 private:
  Handle handle_{};
};

namespace detail {
inline void CloseAlgorithm(BCRYPT_ALG_HANDLE handle) { BCryptCloseAlgorithmProvider(handle, 0); }
inline void DestroyKey(BCRYPT_KEY_HANDLE handle) { BCryptDestroyKey(handle); }
inline void DestroyHash(BCRYPT_HASH_HANDLE handle) { BCryptDestroyHash(handle); }
inline void FreeCredential(PCREDENTIALW record) { CredFree(record); }
inline void CloseRegistryKey(HKEY key) { RegCloseKey(key); }
inline void CloseKernelHandle(HANDLE handle) { CloseHandle(handle); }
inline void UnmapView(void* view) { UnmapViewOfFile(view); }
inline void FreeLocal(HLOCAL memory) { LocalFree(memory); }
inline void UnloadModule(HMODULE module) { FreeLibrary(module); }
inline void DestroyWindowHandle(HWND window) { DestroyWindow(window); }
template <typename Object>
void DeleteGdiObject(Object object) {
  DeleteObject(object);
}
inline void DeleteMemoryDc(HDC dc) { DeleteDC(dc); }
}  // namespace detail

using AlgorithmHandle = UniqueHandle<BCRYPT_ALG_HANDLE, detail::CloseAlgorithm>;
using KeyHandle = UniqueHandle<BCRYPT_KEY_HANDLE, detail::DestroyKey>;
using HashHandle = UniqueHandle<BCRYPT_HASH_HANDLE, detail::DestroyHash>;
using CredentialRecord = UniqueHandle<PCREDENTIALW, detail::FreeCredential>;
using RegistryKey = UniqueHandle<HKEY, detail::CloseRegistryKey>;
// Files, pipes, processes, threads, events: any kernel object's handle.
using KernelHandle = UniqueHandle<HANDLE, detail::CloseKernelHandle, IsValidKernelHandle>;
using FileHandle = KernelHandle;
// A view from MapViewOfFile; its mapping is a KernelHandle of its own.
using MappedView = UniqueHandle<void*, detail::UnmapView>;
using LocalMemory = UniqueHandle<HLOCAL, detail::FreeLocal>;
using ModuleHandle = UniqueHandle<HMODULE, detail::UnloadModule>;
using WindowHandle = UniqueHandle<HWND, detail::DestroyWindowHandle>;
using BitmapHandle = UniqueHandle<HBITMAP, detail::DeleteGdiObject<HBITMAP>>;
using FontHandle = UniqueHandle<HFONT, detail::DeleteGdiObject<HFONT>>;
// A DC from CreateCompatibleDC, not one borrowed with GetDC.
using MemoryDc = UniqueHandle<HDC, detail::DeleteMemoryDc>;

// A started process: CreateProcessW hands back two handles, and both must go.
struct ProcessHandles {
  ProcessHandles() = default;
  explicit ProcessHandles(const PROCESS_INFORMATION& started)
      : process(started.hProcess), thread(started.hThread) {}

  KernelHandle process;
  KernelHandle thread;
};

}  // namespace win32

#endif  // VANTORLEX_WIN32_UNIQUE_HANDLE_H_
