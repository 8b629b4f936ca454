#ifndef VANTORLEX_WIN32_REGISTRY_H_
#define VANTORLEX_WIN32_REGISTRY_H_

#include <windows.h>

#include <span>

#include "win32/unique_handle.h"

namespace win32 {

namespace detail {
inline void CloseRegistryKey(HKEY key) { RegCloseKey(key); }
}  // namespace detail

using RegistryKey = UniqueHandle<HKEY, detail::CloseRegistryKey>;

// The registry reads of the system. Each returns the call's own status, for
// RegSucceeded to judge; nothing is read when it is not ERROR_SUCCESS.

// RegOpenKeyExW of `path` under `root`.
[[nodiscard]] LSTATUS OpenRegistryKey(HKEY root, const wchar_t* path, REGSAM access,
                                      RegistryKey& key);

// RegQueryValueExW of the value `name` into `data`, whatever its type; `size`
// receives the number of bytes read. ERROR_MORE_DATA when it does not fit.
[[nodiscard]] LSTATUS ReadRegistryValue(HKEY key, const wchar_t* name, std::span<BYTE> data,
                                        DWORD& size);

// RegGetValueW of a REG_DWORD value; any other type is refused.
[[nodiscard]] LSTATUS ReadRegistryDword(HKEY root, const wchar_t* path, const wchar_t* name,
                                        DWORD& value);

}  // namespace win32

#endif  // VANTORLEX_WIN32_REGISTRY_H_
