#ifndef VANTORLEX_TESTS_SUPPORT_REGISTRY_VALUE_H_
#define VANTORLEX_TESTS_SUPPORT_REGISTRY_VALUE_H_

#include <windows.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "win32/registry.h"

namespace test_support {

// A registry value's type and data, as stored.
struct RegistryValue {
  DWORD type = REG_NONE;
  std::vector<BYTE> data;

  bool operator==(const RegistryValue&) const = default;
};

RegistryValue DwordValue(DWORD value);
// REG_SZ, its terminating zero included.
RegistryValue StringValue(std::wstring_view text);

// One value of the registry's 64-bit view, under HKEY_CURRENT_USER or
// HKEY_LOCAL_MACHINE: saved when this object is made (its key made too, when
// missing), put back as it was, or deleted again, when it goes. The test
// prefix is shared by every test program of the build, so nothing a test
// changes in it may outlast the test.
class ScopedRegistryValue {
 public:
  ScopedRegistryValue(HKEY root, const wchar_t* path, const wchar_t* name);
  ~ScopedRegistryValue();
  ScopedRegistryValue(const ScopedRegistryValue&) = delete;
  ScopedRegistryValue& operator=(const ScopedRegistryValue&) = delete;

  // Writes `value`; nothing deletes the value. False when the registry
  // refuses.
  [[nodiscard]] bool Set(const std::optional<RegistryValue>& value);

 private:
  win32::RegistryKey key_;
  std::wstring name_;
  std::optional<RegistryValue> saved_;
};

}  // namespace test_support

#endif  // VANTORLEX_TESTS_SUPPORT_REGISTRY_VALUE_H_
