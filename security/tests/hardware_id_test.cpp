#include "security/hardware_id.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/cng_seam.h"
#include "tests/support/fresh_stack.h"
#include "tests/support/registry_value.h"
#include "tests/support/volume_serial.h"
#include "tests/support/zero_check.h"

namespace security {
namespace {

using namespace std::string_literals;
using test_support::RegistryValue;

// Known answers from python3 hashlib over the UTF-16LE input text.
constexpr const wchar_t* Guid = L"4c4c4544-0042-3510-8052-b4c04f4e4d32";
constexpr const char* GuidSerial10 =
    "c13347707540f8971d45c82a58d2f71ec52c3497bb3fd58b9a4f3cf4952a3f41";
constexpr const char* GuidSerial0 =
    "e0607eb4b44d715f6d5ff45c30ed5bcf1a8a5da05c5352f825ee07e712e29762";
constexpr const char* GuidSerialMax =
    "bec7b1c386459679ca858290d47b5ab724a1d114acbb62b3aa195ecde9880dc2";

template <typename Unit>
std::vector<BYTE> BytesOf(const std::basic_string<Unit>& text) {
  const auto* first = reinterpret_cast<const BYTE*>(text.data());
  return std::vector<BYTE>(first, first + text.size() * sizeof(Unit));
}

// The machine's GUID and the serial of C: as a test sets them; both are put
// back after each test, failed or not.
class HardwareIdTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(serial_.ready()) << "Wine's mount manager did not describe C: as expected";
  }
  void TearDown() override { EXPECT_TRUE(serial_.Restore()); }

  test_support::ScopedRegistryValue guid_{HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\Cryptography",
                                          L"MachineGuid"};
  test_support::ScopedVolumeSerial serial_;
};

std::wstring Repeat(std::wstring_view text, int times) {
  std::wstring repeated;
  for (int i = 0; i < times; ++i) repeated += text;
  return repeated;
}

TEST_F(HardwareIdTest, HashesGuidTextSerialAndSuffixAsUtf16) {
  struct Case {
    const char* name;
    DWORD type;
    std::wstring data;            // stored as is, terminator only where written
    std::optional<DWORD> serial;  // nothing: the volume query fails
    const char* hardware_id;
  };
  const Case cases[] = {
      {"serial 10", REG_SZ, Guid + L"\0"s, 10, GuidSerial10},
      {"largest serial, unsigned", REG_SZ, Guid + L"\0"s, 4294967295, GuidSerialMax},
      {"volume query fails: serial 0", REG_SZ, Guid + L"\0"s, std::nullopt, GuidSerial0},
      {"cut at the first zero unit", REG_SZ, Guid + L"\0ffff\0"s, 10, GuidSerial10},
      {"text used as stored", REG_SZ, L"{4C4C4544-0042-3510-8052-B4C04F4E4D32}"s, 10,
       "01fc640e55206c8b7775ff84e3c13e1b260e80c5fd4a0b48d149091a508bf69c"},
      // Wine terminates REG_SZ data on its own; the type is not examined.
      {"all 512 bytes, no zero unit", REG_BINARY, Repeat(L"0123456789abcdef", 16), 10,
       "7c49917e5f9c379f7e20f691a235d0af7e26b71851c861de0ff0fdfe0f5b8b62"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(guid_.Set(RegistryValue{c.type, BytesOf(c.data)}));
    ASSERT_TRUE(serial_.Set(c.serial));
    const ValueOrReason<std::string> result = ComputeHardwareId();
    ASSERT_TRUE(result.has_value()) << result.reason();
    EXPECT_EQ(result.value(), c.hardware_id);
  }
}

TEST_F(HardwareIdTest, FailsWhenTheGuidCannotBeRead) {
  struct Case {
    const char* name;
    std::optional<std::vector<BYTE>> data;
  };
  const Case cases[] = {
      {"one byte over 512", std::vector<BYTE>(513, 'a')},
      {"missing", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(
        guid_.Set(c.data ? std::optional(RegistryValue{REG_BINARY, *c.data}) : std::nullopt));
    const ValueOrReason<std::string> result = ComputeHardwareId();
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.reason(), "Unable to read device identity");
  }
}

// On the prefix as it stands, with nothing changed.
TEST_F(HardwareIdTest, GivesTheSame64LowerCaseHexDigitsOnEveryCall) {
  const ValueOrReason<std::string> first = ComputeHardwareId();
  const ValueOrReason<std::string> second = ComputeHardwareId();
  ASSERT_TRUE(first.has_value()) << first.reason();
  ASSERT_TRUE(second.has_value()) << second.reason();
  EXPECT_EQ(first.value().size(), 64u);
  EXPECT_EQ(first.value().find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_EQ(second.value(), first.value());
}

// The hash input is a local array of the service: its wipe shows on the stack
// the call leaves behind, at the place where the CNG seam saw it hashed.
TEST_F(HardwareIdTest, ClosesEveryHandleAndWipesTheHashInputWhicheverStepFails) {
  using Fault = test_support::ScopedCngSeam::Fault;
  ASSERT_TRUE(guid_.Set(RegistryValue{REG_SZ, BytesOf(Guid + L"\0"s)}));
  ASSERT_TRUE(serial_.Set(10));
  const std::vector<BYTE> input = BytesOf(Guid + L"|10|Mostrevel-DKEY-q4"s);

  struct Case {
    const char* name;
    Fault failing;
    bool hashes;  // whether the input reaches BCryptHashData
  };
  const Case cases[] = {
      {"no failure", Fault::kNone, true},
      {"no SHA-256 provider", Fault::kOpenProvider, false},
      {"no object length", Fault::kGetProperty, false},
      {"no hash object", Fault::kCreateHash, false},
      {"hashing fails", Fault::kHashData, true},
      {"finishing fails", Fault::kFinishHash, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const test_support::ScopedCngSeam cng(c.failing);
    ASSERT_TRUE(cng.patched());
    std::optional<ValueOrReason<std::string>> result;
    const test_support::StackLeftBehind stack =
        test_support::RunOnFreshStack([&] { result = ComputeHardwareId(); });

    ASSERT_TRUE(result);
    if (c.failing == Fault::kNone) {
      ASSERT_TRUE(result->has_value()) << result->reason();
      EXPECT_EQ(result->value(), GuidSerial10);
    } else {
      ASSERT_FALSE(result->has_value());
      EXPECT_EQ(result->reason(), "SHA-256 unavailable");
    }
    EXPECT_EQ(cng.providers_open(), 0);
    EXPECT_EQ(cng.hashes_open(), 0);
    if (c.hashes) {
      EXPECT_EQ(cng.hashed().bytes, input);
      const auto left = stack.BytesAt(cng.hashed());
      ASSERT_TRUE(left) << "the input did not lie on the call's stack";
      EXPECT_TRUE(test_support::HoldsOnlyZeros(*left));
    } else {
      EXPECT_EQ(cng.hashed().place, 0u);
    }
  }
}

}  // namespace
}  // namespace security
