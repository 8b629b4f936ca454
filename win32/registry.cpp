/*
 * Thin wrappers over the registry calls that pass the status back unchanged.
 */
#include "win32/registry.h"

namespace win32 {

LSTATUS OpenRegistryKey(HKEY root, const wchar_t* path, REGSAM access, RegistryKey& key) {
  // put() first closes any key that `key` already holds.
  return RegOpenKeyExW(root, path, 0, access, key.put());
}

LSTATUS ReadRegistryValue(HKEY key, const wchar_t* name, std::span<BYTE> data, DWORD& size) {
  // Goes in as the buffer's capacity and comes back as the value's size in bytes.
  size = static_cast<DWORD>(data.size());
  return RegQueryValueExW(key, name, nullptr, nullptr, data.data(), &size);
}

LSTATUS ReadRegistryDword(HKEY root, const wchar_t* path, const wchar_t* name, DWORD& value) {
  DWORD size = sizeof(value);
  return RegGetValueW(root, path, name, RRF_RT_REG_DWORD, nullptr, &value, &size);
}

}  // namespace win32
