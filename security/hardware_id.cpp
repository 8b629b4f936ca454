#include "security/hardware_id.h"

#include <windows.h>
#include <bcrypt.h>

#include <algorithm>
#include <array>
#include <cwchar>
#include <iterator>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "security/hardware_id_format.h"
#include "text/hex.h"
#include "win32/cng_handles.h"
#include "win32/registry.h"
#include "win32/status.h"
#include "win32/wipe.h"

namespace security {
namespace {

constexpr size_t kMachineGuidUnits = kMachineGuidBufferBytes / sizeof(wchar_t);
constexpr size_t kMaxSerialDigits = 10;  // 4294967295
constexpr size_t kSuffixUnits = std::size(kHardwareIdSuffix) - 1;

using Digest = std::array<UCHAR, 32>;

// Sized for the longest GUID text and serial, so that building it never
// reallocates and leaves an unwiped copy behind.
class HashInput {
 public:
  void Append(std::wstring_view text) {
    std::copy(text.begin(), text.end(), units_.begin() + length_);
    length_ += text.size();
  }

  UCHAR* bytes() { return reinterpret_cast<UCHAR*>(units_.data()); }
  ULONG byte_count() const { return static_cast<ULONG>(length_ * sizeof(wchar_t)); }

 private:
  std::array<wchar_t, kMachineGuidUnits + 1 + kMaxSerialDigits + kSuffixUnits> units_{};
  size_t length_ = 0;
};

// The value's type is not examined. The buffer starts zeroed, so a shorter
// value ends at a zero unit; one that fills all 512 bytes has none.
[[nodiscard]] bool ReadMachineGuid(std::array<wchar_t, kMachineGuidUnits>& buffer) {
  const win32::RegistryKey key =
      win32::OpenRegistryKey(HKEY_LOCAL_MACHINE, kMachineGuidKey, KEY_READ | KEY_WOW64_64KEY);
  const std::span<BYTE> data(reinterpret_cast<BYTE*>(buffer.data()), kMachineGuidBufferBytes);
  return key && win32::ReadRegistryValue(key.get(), kMachineGuidValue, data);
}

// 0 when the volume cannot be queried.
DWORD SystemVolumeSerial() {
  DWORD serial = 0;
  GetVolumeInformationW(kSystemVolumeRoot, nullptr, 0, &serial, nullptr, nullptr, nullptr, 0);
  return serial;
}

// Unsigned decimal without sign or leading zeros.
void AppendDecimal(HashInput& input, DWORD value) {
  std::array<wchar_t, kMaxSerialDigits> digits;
  auto first = digits.end();
  do {
    *--first = static_cast<wchar_t>(L'0' + value % 10);
    value /= 10;
  } while (value != 0);
  input.Append({first, digits.end()});
}

[[nodiscard]] std::optional<Digest> Sha256(HashInput& input) {
  win32::AlgorithmHandle algorithm;
  if (!win32::NtSucceeded(
          BCryptOpenAlgorithmProvider(algorithm.put(), BCRYPT_SHA256_ALGORITHM, nullptr, 0))) {
    return std::nullopt;
  }
  DWORD object_length = 0;
  ULONG written = 0;
  if (!win32::NtSucceeded(BCryptGetProperty(algorithm.get(), BCRYPT_OBJECT_LENGTH,
                                            reinterpret_cast<UCHAR*>(&object_length),
                                            sizeof object_length, &written, 0))) {
    return std::nullopt;
  }
  // Declared before the hash, so that it outlives it.
  std::vector<UCHAR> hash_object(object_length);
  win32::HashHandle hash;
  Digest digest{};
  if (!win32::NtSucceeded(BCryptCreateHash(algorithm.get(), hash.put(), hash_object.data(),
                                           object_length, nullptr, 0, 0)) ||
      !win32::NtSucceeded(BCryptHashData(hash.get(), input.bytes(), input.byte_count(), 0)) ||
      !win32::NtSucceeded(BCryptFinishHash(hash.get(), digest.data(), digest.size(), 0))) {
    return std::nullopt;
  }
  return digest;
}

}  // namespace

ValueOrReason<std::string> ComputeHardwareId() {
  using Result = ValueOrReason<std::string>;
  std::array<wchar_t, kMachineGuidUnits> guid{};
  if (!ReadMachineGuid(guid)) return Result::Failure(kUnreadableGuidMessage);
  const DWORD serial = SystemVolumeSerial();

  HashInput input;
  const win32::ScopedWipe wipe(input);
  input.Append({guid.data(), wcsnlen(guid.data(), guid.size())});
  input.Append({&kHardwareIdSeparator, 1});
  AppendDecimal(input, serial);
  input.Append(kHardwareIdSuffix);

  const std::optional<Digest> digest = Sha256(input);
  if (!digest) return Result::Failure(kSha256UnavailableMessage);
  return text::ToHex(*digest);
}

}  // namespace security
