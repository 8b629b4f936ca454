#include "win32/registry.h"

#include "win32/status.h"

namespace win32 {

RegistryKey OpenRegistryKey(HKEY root, const wchar_t* path, REGSAM access) {
  // Taken only on success: what a failed call leaves in `key` is no handle.
  HKEY key = nullptr;
  if (!RegSucceeded(RegOpenKeyExW(root, path, 0, access, &key))) return RegistryKey();
  return RegistryKey(key);
}

bool ReadRegistryValue(HKEY key, const wchar_t* name, std::span<BYTE> data) {
  DWORD size = static_cast<DWORD>(data.size());
  return RegSucceeded(RegQueryValueExW(key, name, nullptr, nullptr, data.data(), &size));
}

std::optional<DWORD> ReadRegistryDword(HKEY root, const wchar_t* path, const wchar_t* name) {
  DWORD value = 0;
  DWORD size = sizeof(value);
  if (!RegSucceeded(RegGetValueW(root, path, name, RRF_RT_REG_DWORD, nullptr, &value, &size))) {
    return std::nullopt;
  }
  return value;
}

}  // namespace win32
