#ifndef VANTORLEX_WIN32_REGISTRY_H_
#define VANTORLEX_WIN32_REGISTRY_H_

#include <windows.h>

#include <optional>
#include <span>

#include "win32/unique_handle.h"

namespace win32 {

using RegistryKey = UniqueHandle<HKEY, &RegCloseKey>;

// The registry reads of the system, each one call; what the call's status
// was is not kept.

// RegOpenKeyExW of `path` under `root`; an empty key when it fails.
[[nodiscard]] RegistryKey OpenRegistryKey(HKEY root, const wchar_t* path, REGSAM access);

// RegQueryValueExW of the value `name` into `data`, whatever its type; false
// when it cannot be read or does not fit.
[[nodiscard]] bool ReadRegistryValue(HKEY key, const wchar_t* name, std::span<BYTE> data);

// RegGetValueW of a REG_DWORD value; nothing for any other type.
[[nodiscard]] std::optional<DWORD> ReadRegistryDword(HKEY root, const wchar_t* path,
                                                     const wchar_t* name);

}  // namespace win32

#endif  // VANTORLEX_WIN32_REGISTRY_H_
