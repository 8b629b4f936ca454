#ifndef VANTORLEX_WIN32_UNIQUE_HANDLE_H_
#define VANTORLEX_WIN32_UNIQUE_HANDLE_H_

#include <windows.h>
#include <bcrypt.h>
#include <wincred.h>

#include <utility>

namespace win32 {

// Sole owner of one Win32 handle; `Close` runs exactly once, on whatever path
// the owner leaves scope. The empty value is always the null handle: callers
// whose API reports failure as INVALID_HANDLE_VALUE store null instead
// (see OwnFileHandle).
template <typename Handle, auto Close>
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

  Handle get() const { return handle_; }
  explicit operator bool() const { return handle_ != Handle{}; }

  // For APIs that return the handle through an out parameter.
  Handle* put() {
    reset();
    return &handle_;
  }

  Handle release() { return std::exchange(handle_, Handle{}); }

  void reset(Handle handle = Handle{}) {
    if (handle_ != Handle{}) Close(handle_);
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
inline void CloseFile(HANDLE file) { CloseHandle(file); }
inline void FreeLocal(HLOCAL memory) { LocalFree(memory); }
inline void UnloadModule(HMODULE module) { FreeLibrary(module); }
inline void DestroyWindowHandle(HWND window) { DestroyWindow(window); }
template <typename Object>
void DeleteGdiObject(Object object) { DeleteObject(object); }
inline void DeleteMemoryDc(HDC dc) { DeleteDC(dc); }
}  // namespace detail

using AlgorithmHandle = UniqueHandle<BCRYPT_ALG_HANDLE, detail::CloseAlgorithm>;
using KeyHandle = UniqueHandle<BCRYPT_KEY_HANDLE, detail::DestroyKey>;
using HashHandle = UniqueHandle<BCRYPT_HASH_HANDLE, detail::DestroyHash>;
using CredentialRecord = UniqueHandle<PCREDENTIALW, detail::FreeCredential>;
using RegistryKey = UniqueHandle<HKEY, detail::CloseRegistryKey>;
using FileHandle = UniqueHandle<HANDLE, detail::CloseFile>;
using LocalMemory = UniqueHandle<HLOCAL, detail::FreeLocal>;
using ModuleHandle = UniqueHandle<HMODULE, detail::UnloadModule>;
using WindowHandle = UniqueHandle<HWND, detail::DestroyWindowHandle>;
using BitmapHandle = UniqueHandle<HBITMAP, detail::DeleteGdiObject<HBITMAP>>;
using FontHandle = UniqueHandle<HFONT, detail::DeleteGdiObject<HFONT>>;
// A DC from CreateCompatibleDC, not one borrowed with GetDC.
using MemoryDc = UniqueHandle<HDC, detail::DeleteMemoryDc>;

// CreateFileW reports failure as INVALID_HANDLE_VALUE, not null.
inline FileHandle OwnFileHandle(HANDLE file) {
  return FileHandle(file == INVALID_HANDLE_VALUE ? nullptr : file);
}

}  // namespace win32

#endif  // VANTORLEX_WIN32_UNIQUE_HANDLE_H_
