/*
 * Saves a registry value, lets a test replace or delete it, and puts the saved state back on
 * destruction. Saving and restoring share one form, an optional value, in which an empty one
 * stands for no value.
 */
#include "tests/support/registry_value.h"

#include "win32/status.h"

namespace test_support {
namespace {

std::optional<RegistryValue> Read(HKEY key, const wchar_t* name) {
  RegistryValue value;
  DWORD size = 0;
  // The first query gets the type and size, the second the data.
  if (!win32::RegSucceeded(RegQueryValueExW(key, name, nullptr, &value.type, nullptr, &size))) {
    return std::nullopt;
  }
  value.data.resize(size);
  if (!win32::RegSucceeded(
          RegQueryValueExW(key, name, nullptr, nullptr, value.data.data(), &size))) {
    return std::nullopt;
  }
  // The second query reports how many bytes it really stored, which may be fewer than were
  // announced.
  value.data.resize(size);
  return value;
}

}  // namespace

RegistryValue DwordValue(DWORD value) {
  const auto* bytes = reinterpret_cast<const BYTE*>(&value);
  return {REG_DWORD, std::vector<BYTE>(bytes, bytes + sizeof(value))};
}

RegistryValue StringValue(std::wstring_view text) {
  // A string_view need not end in a zero; the copy does. L"ab" gives (2 + 1) * 2 = 6 bytes.
  const std::wstring terminated(text);
  const auto* bytes = reinterpret_cast<const BYTE*>(terminated.c_str());
  return {REG_SZ, std::vector<BYTE>(bytes, bytes + (terminated.size() + 1) * sizeof(wchar_t))};
}

ScopedRegistryValue::ScopedRegistryValue(HKEY root, const wchar_t* path, const wchar_t* name)
    : name_(name) {
  if (win32::RegSucceeded(RegCreateKeyExW(root, path, 0, nullptr, 0,
                                          KEY_QUERY_VALUE | KEY_SET_VALUE | KEY_WOW64_64KEY,
                                          nullptr, key_.put(), nullptr))) {
    saved_ = Read(key_.get(), name);
  }
}

ScopedRegistryValue::~ScopedRegistryValue() { (void)Set(saved_); }

bool ScopedRegistryValue::Set(const std::optional<RegistryValue>& value) {
  if (!value) {
    const LSTATUS status = RegDeleteValueW(key_.get(), name_.c_str());
    // A value that is already missing counts as deleted.
    return win32::RegSucceeded(status) || status == ERROR_FILE_NOT_FOUND;
  }
  return win32::RegSucceeded(RegSetValueExW(key_.get(), name_.c_str(), 0, value->type,
                                            value->data.data(),
                                            static_cast<DWORD>(value->data.size())));
}

}  // namespace test_support
