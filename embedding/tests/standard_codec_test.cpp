#include "embedding/standard_codec.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/bytes.h"
#include "win32/unique_handle.h"

namespace flutter {
namespace {

using Bytes = std::vector<uint8_t>;

// Every expected byte sequence below is written out by hand from the
// encoding's description; the helpers only glue hand-written pieces together.
using test_support::Concat;
using test_support::Text;

Bytes Repeat(uint8_t byte, size_t count) { return Bytes(count, byte); }

const StandardMessageCodec& MessageCodec() { return StandardMessageCodec::GetInstance(); }
const StandardMethodCodec& MethodCodec() { return StandardMethodCodec::GetInstance(); }

// With MEM_RELEASE the size must be 0 and the address must be the one VirtualAlloc returned, so
// the owner has to keep the base of the block, not a pointer into it.
void FreeVirtualMemory(void* memory) { VirtualFree(memory, 0, MEM_RELEASE); }
using VirtualMemory = win32::UniqueHandle<void*, &FreeVirtualMemory>;

// Holds bytes flush against an inaccessible page, so that a decoder reading
// one byte past the end faults instead of passing by accident.
class GuardedBytes {
 public:
  // Puts the bytes at the very end of the data pages, with one guard page behind them. With
  // 4096-byte pages, 5 bytes give (5 + 4095) / 4096 + 1 = 2 data pages, and data_ becomes base +
  // 8192 - 5 = base + 8187.
  explicit GuardedBytes(const Bytes& bytes) {
    SYSTEM_INFO system = {};
    GetSystemInfo(&system);
    const size_t page = system.dwPageSize;
    // The extra page keeps the block usable for empty input: 0 bytes still give one data page, and
    // data_ then points right at the guard page without being null.
    const size_t data_pages = (bytes.size() + page - 1) / page + 1;
    memory_.reset(
        VirtualAlloc(nullptr, (data_pages + 1) * page, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
    auto* base = static_cast<uint8_t*>(memory_.get());
    DWORD old_protection = 0;
    VirtualProtect(base + data_pages * page, page, PAGE_NOACCESS, &old_protection);
    data_ = base + data_pages * page - bytes.size();
    // An empty vector may return null from data(), and memcpy requires valid pointers even for a
    // length of 0.
    if (!bytes.empty()) std::memcpy(data_, bytes.data(), bytes.size());
    size_ = bytes.size();
  }

  const uint8_t* data() const { return data_; }
  size_t size() const { return size_; }

 private:
  VirtualMemory memory_;
  uint8_t* data_ = nullptr;
  size_t size_ = 0;
};

// The guarded copy is released on return, so the result has to own everything it holds: a string
// still pointing into the message would be read after its pages are gone.
std::optional<EncodableValue> Decode(const Bytes& bytes) {
  GuardedBytes guarded(bytes);
  return MessageCodec().DecodeMessage(guarded.data(), guarded.size());
}

std::unique_ptr<MethodCall> DecodeCall(const Bytes& bytes) {
  GuardedBytes guarded(bytes);
  return MethodCodec().DecodeMethodCall(guarded.data(), guarded.size());
}

// An empty optional means refusal, which differs from an empty reply: that decodes to a
// MethodReply of kind kNotImplemented.
std::optional<MethodReply> DecodeReply(const Bytes& bytes) {
  GuardedBytes guarded(bytes);
  return MethodCodec().DecodeReply(guarded.data(), guarded.size());
}

// The pair must hold in both directions, so bytes has to be the form the encoder writes, not just
// one that decodes to the same value.
struct GoldenValue {
  const char* name;
  EncodableValue value;
  Bytes bytes;
};

std::vector<GoldenValue> GoldenValues() {
  return {
      {"null", EncodableValue(), {0x00}},
      {"true", EncodableValue(true), {0x01}},
      {"false", EncodableValue(false), {0x02}},
      {"int32", EncodableValue(int32_t{-2}), {0x03, 0xFE, 0xFF, 0xFF, 0xFF}},
      {"int64",
       EncodableValue(int64_t{0x0102030405060708}),
       {0x04, 0x08, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01}},
      {"double padded to 8 after its tag",
       EncodableValue(1.0),
       {0x06, 0, 0, 0, 0, 0, 0, 0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xF0, 0x3F}},
      {"empty string", EncodableValue(std::string()), {0x07, 0x00}},
      {"ascii string", EncodableValue("hello"), Concat({{0x07, 0x05}, Text("hello")})},
      {"non-ascii string counts bytes",
       EncodableValue("\xC3\xA9\xE2\x82\xAC"),  // e acute, euro sign
       {0x07, 0x05, 0xC3, 0xA9, 0xE2, 0x82, 0xAC}},
      {"byte list", EncodableValue(Bytes{1, 2, 0xFF}), {0x08, 0x03, 0x01, 0x02, 0xFF}},
      {"int32 list padded to 4",
       EncodableValue(std::vector<int32_t>{1, -1}),
       {0x09, 0x02, 0, 0, 0x01, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF}},
      {"int64 list padded to 8",
       EncodableValue(std::vector<int64_t>{1}),
       {0x0A, 0x01, 0, 0, 0, 0, 0, 0, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}},
      {"float64 list padded to 8",
       EncodableValue(std::vector<double>{1.0}),
       {0x0B, 0x01, 0, 0, 0, 0, 0, 0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xF0, 0x3F}},
      {"float32 list padded to 4",
       EncodableValue(std::vector<float>{1.0f}),
       {0x0E, 0x01, 0, 0, 0x00, 0x00, 0x80, 0x3F}},
      {"list",
       EncodableValue(EncodableList{int32_t{1}, "a"}),
       {0x0C, 0x02, 0x03, 0x01, 0x00, 0x00, 0x00, 0x07, 0x01, 0x61}},
      {"double in a list padded from the start of the message",
       EncodableValue(EncodableList{true, 1.5}),
       {0x0C, 0x02, 0x01, 0x06, 0, 0, 0, 0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xF8, 0x3F}},
      {"double already aligned takes no padding",
       EncodableValue(EncodableList{EncodableValue(), EncodableValue(), EncodableValue(),
                                    EncodableValue(), EncodableValue(), 2.0}),
       {0x0C, 0x06, 0x00, 0x00, 0x00, 0x00, 0x00, 0x06, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
        0x40}},
      {"map", EncodableValue(EncodableMap{{"a", true}}), {0x0D, 0x01, 0x07, 0x01, 0x61, 0x01}},
      {"nested map",
       EncodableValue(EncodableMap{{"outer", EncodableMap{{"inner", EncodableValue()}}}}),
       Concat({{0x0D, 0x01, 0x07, 0x05},
             Text("outer"),
             {0x0D, 0x01, 0x07, 0x05},
             Text("inner"),
             {0x00}})},
      {"size 253 in one byte", EncodableValue(std::string(253, 'a')),
       Concat({{0x07, 0xFD}, Repeat('a', 253)})},
      {"size 254 after marker 254", EncodableValue(std::string(254, 'a')),
       Concat({{0x07, 0xFE, 0xFE, 0x00}, Repeat('a', 254)})},
      {"list of 254 values", EncodableValue(EncodableList(254)),
       Concat({{0x0C, 0xFE, 0xFE, 0x00}, Repeat(0x00, 254)})},
      {"size 65535 after marker 254", EncodableValue(Bytes(65535, 7)),
       Concat({{0x08, 0xFE, 0xFF, 0xFF}, Repeat(7, 65535)})},
      {"size 65536 after marker 255", EncodableValue(Bytes(65536, 7)),
       Concat({{0x08, 0xFF, 0x00, 0x00, 0x01, 0x00}, Repeat(7, 65536)})},
  };
}

TEST(StandardMessageCodecTest, EncodesAndDecodesGoldenBytes) {
  for (const GoldenValue& golden : GoldenValues()) {
    SCOPED_TRACE(golden.name);
    EXPECT_EQ(MessageCodec().EncodeMessage(golden.value), golden.bytes);
    std::optional<EncodableValue> decoded = Decode(golden.bytes);
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(*decoded, golden.value);
  }
}

// Non-canonical but well-formed sizes: a short count behind a wide marker.
TEST(StandardMessageCodecTest, DecodesSmallSizesBehindWideMarkers) {
  // 0xFE is followed by a two-byte count and 0xFF by a four-byte one, both 1 here. The encoder
  // writes such a count as the single byte 0x01, so these forms cannot stand in the golden table.
  EXPECT_EQ(Decode({0x07, 0xFE, 0x01, 0x00, 0x61}), EncodableValue("a"));
  EXPECT_EQ(Decode({0x07, 0xFF, 0x01, 0x00, 0x00, 0x00, 0x61}), EncodableValue("a"));
}

// Writes depth one-item lists around a null: depth 2 gives 0C 01 0C 01 00. The loop keeps the
// helper itself from recursing, which matters at a depth of 100000.
Bytes NestedLists(int depth) {
  Bytes bytes;
  for (int i = 0; i < depth; ++i) bytes.insert(bytes.end(), {0x0C, 0x01});
  bytes.push_back(0x00);
  return bytes;
}

TEST(StandardMessageCodecTest, AcceptsNestingUpToTheLimit) {
  EXPECT_TRUE(Decode(NestedLists(64)).has_value());
  EXPECT_FALSE(Decode(NestedLists(65)).has_value());
}

// A map of two keys nested as deep as a key may be, each level a list of one
// item or a map of one entry, around true or false. Finding a repeat among
// them must compare each level once: an order that asks "less?" both ways at
// every level takes 2^63 steps here and never answers.
TEST(StandardMessageCodecTest, ComparesKeysNestedToTheLimitInOnePass) {
  constexpr int kKeyDepth = 63;  // inside the map, the limit's 64 levels
  const Bytes kTrue = {0x01};
  const Bytes kFalse = {0x02};
  struct Case {
    const char* name;
    Bytes level_start;
    Bytes level_end;
  };
  const Case cases[] = {
      {"lists", {0x0C, 0x01}, {}},
      {"maps, each to null", {0x0D, 0x01}, {0x00}},
  };
  for (const Case& test : cases) {
    const auto key = [&test](const Bytes& innermost) {
      Bytes bytes;
      for (int i = 0; i < kKeyDepth; ++i)
        bytes.insert(bytes.end(), test.level_start.begin(), test.level_start.end());
      bytes.insert(bytes.end(), innermost.begin(), innermost.end());
      for (int i = 0; i < kKeyDepth; ++i)
        bytes.insert(bytes.end(), test.level_end.begin(), test.level_end.end());
      return bytes;
    };
    SCOPED_TRACE(test.name);
    EXPECT_FALSE(Decode(Concat({{0x0D, 0x02}, key(kTrue), {0x00}, key(kTrue), {0x00}})).has_value());
    std::optional<EncodableValue> two =
        Decode(Concat({{0x0D, 0x02}, key(kTrue), {0x00}, key(kFalse), {0x00}}));
    ASSERT_TRUE(two.has_value());
    EXPECT_EQ(std::get<EncodableMap>(*two).size(), 2u);
  }
}

// Doubles and floats as they lie in a message, little-endian.
const Bytes kNegativeNaN = {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xF8, 0xFF};
const Bytes kNegativeInfinity = {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xF0, 0xFF};
const Bytes kNegativeZero = {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x80};
const Bytes kPositiveZero = {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
const Bytes kOne = {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xF0, 0x3F};
const Bytes kPositiveInfinity = {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xF0, 0x7F};
const Bytes kNaN = {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xF8, 0x7F};
// A NaN like kNaN except for the lowest bit of its fraction; only a look at the bits can tell the
// two apart.
const Bytes kNaNPayload1 = {0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0xF8, 0x7F};
const Bytes kNegativeZeroFloat = {0x00, 0x00, 0x00, 0x80};
const Bytes kPositiveZeroFloat = {0x00, 0x00, 0x00, 0x00};

// Copies the bits as they are, which keeps the sign and payload of a NaN. The input must hold at
// least 8 bytes, so the float constants do not qualify, and the host must be little-endian as the
// constants are.
double DoubleOf(const Bytes& bytes) {
  double value = 0;
  std::memcpy(&value, bytes.data(), sizeof(value));
  return value;
}

// A map of doubles to null, in IEEE 754 total order: -NaN, -infinity, -0,
// +0, 1, +infinity, NaN. Each key is padded to 8 from the start of the map.
// clang-format off
const Bytes kDoublesInTotalOrder =
    Concat({{0x0D, 0x07, 0x06}, Repeat(0, 5), kNegativeNaN,
          {0x00, 0x06}, Repeat(0, 6), kNegativeInfinity,
          {0x00, 0x06}, Repeat(0, 6), kNegativeZero,
          {0x00, 0x06}, Repeat(0, 6), kPositiveZero,
          {0x00, 0x06}, Repeat(0, 6), kOne,
          {0x00, 0x06}, Repeat(0, 6), kPositiveInfinity,
          {0x00, 0x06}, Repeat(0, 6), kNaN, {0x00}});
// clang-format on

TEST(StandardMessageCodecTest, OrdersDoubleKeysByIeeeTotalOrder) {
  EncodableMap scrambled;
  for (const Bytes* key : {&kOne, &kNaN, &kNegativeZero, &kPositiveInfinity, &kNegativeNaN,
                           &kPositiveZero, &kNegativeInfinity}) {
    scrambled.emplace(DoubleOf(*key), EncodableValue());
  }
  ASSERT_EQ(scrambled.size(), 7u);
  EXPECT_EQ(MessageCodec().EncodeMessage(scrambled), kDoublesInTotalOrder);

  // The same keys in another order decode to the same map.
  // clang-format off
  const Bytes reversed =
      Concat({{0x0D, 0x07, 0x06}, Repeat(0, 5), kNaN,
            {0x00, 0x06}, Repeat(0, 6), kPositiveInfinity,
            {0x00, 0x06}, Repeat(0, 6), kOne,
            {0x00, 0x06}, Repeat(0, 6), kPositiveZero,
            {0x00, 0x06}, Repeat(0, 6), kNegativeZero,
            {0x00, 0x06}, Repeat(0, 6), kNegativeInfinity,
            {0x00, 0x06}, Repeat(0, 6), kNegativeNaN, {0x00}});
  // clang-format on
  std::optional<EncodableValue> decoded = Decode(reversed);
  ASSERT_TRUE(decoded.has_value());
  EXPECT_EQ(MessageCodec().EncodeMessage(*decoded), kDoublesInTotalOrder);
}

// Two keys, {A: 1, B: 2}, that differ only in the bits of floating-point
// numbers: distinct keys, where an order by `<` would call them one. Doubles
// are padded to 8 and floats to 4 from the start of the message, so each key
// is written once for the first place and once for the second.
TEST(StandardMessageCodecTest, KeysThatDifferOnlyInFloatingPointBitsAreDistinct) {
  struct Case {
    const char* name;
    Bytes first;            // A in the first place
    Bytes second;           // B in the second place
    Bytes first_in_second;  // A in the second place
  };
  const Case cases[] = {
      {"1 and NaN", Concat({{0x06}, Repeat(0, 5), kOne}), Concat({{0x06}, Repeat(0, 2), kNaN}),
       Concat({{0x06}, Repeat(0, 2), kOne})},
      {"-0 and +0", Concat({{0x06}, Repeat(0, 5), kNegativeZero}),
       Concat({{0x06}, Repeat(0, 2), kPositiveZero}), Concat({{0x06}, Repeat(0, 2), kNegativeZero})},
      {"NaNs with other payloads", Concat({{0x06}, Repeat(0, 5), kNaN}),
       Concat({{0x06}, Repeat(0, 2), kNaNPayload1}), Concat({{0x06}, Repeat(0, 2), kNaN})},
      {"float64 lists [NaN] and [1]", Concat({{0x0B, 0x01}, Repeat(0, 4), kNaN}),
       Concat({{0x0B, 0x01}, Repeat(0, 1), kOne}), Concat({{0x0B, 0x01}, Repeat(0, 1), kNaN})},
      {"float32 lists [-0] and [+0]", Concat({{0x0E, 0x01}, kNegativeZeroFloat}),
       Concat({{0x0E, 0x01}, Repeat(0, 1), kPositiveZeroFloat}),
       Concat({{0x0E, 0x01}, Repeat(0, 1), kNegativeZeroFloat})},
      {"lists [NaN] and [1]", Concat({{0x0C, 0x01, 0x06}, Repeat(0, 3), kNaN}),
       Concat({{0x0C, 0x01, 0x06}, kOne}), Concat({{0x0C, 0x01, 0x06}, kNaN})},
      {"maps {NaN: null} and {1: null}", Concat({{0x0D, 0x01, 0x06}, Repeat(0, 3), kNaN, {0x00}}),
       Concat({{0x0D, 0x01, 0x06}, Repeat(0, 7), kOne, {0x00}}),
       Concat({{0x0D, 0x01, 0x06}, Repeat(0, 7), kNaN, {0x00}})},
  };
  const Bytes value_1 = {0x03, 0x01, 0x00, 0x00, 0x00};
  const Bytes value_2 = {0x03, 0x02, 0x00, 0x00, 0x00};
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    std::optional<EncodableValue> decoded =
        Decode(Concat({{0x0D, 0x02}, test.first, value_1, test.second, value_2}));
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(std::get<EncodableMap>(*decoded).size(), 2u);

    // The same key twice is still a repeat; the bytes themselves are
    // well-formed, as the same items read as a list show.
    const Bytes repeated = Concat({test.first, value_1, test.first_in_second, value_2});
    EXPECT_FALSE(Decode(Concat({{0x0D, 0x02}, repeated})).has_value());
    EXPECT_TRUE(Decode(Concat({{0x0C, 0x04}, repeated})).has_value());
  }
}

struct MalformedInput {
  const char* name;
  Bytes bytes;
};

TEST(StandardMessageCodecTest, RejectsMalformedValues) {
  const MalformedInput cases[] = {
      {"empty", {}},
      {"tag 5 is not supported", {0x05, 0x01, 0x31}},
      {"unknown tag 15", {0x0F}},
      {"unknown tag 255", {0xFF}},
      {"truncated int32", {0x03, 0x01, 0x00, 0x00}},
      {"truncated int64", {0x04, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}},
      {"double cut in its padding", {0x06, 0x00, 0x00}},
      {"double cut in its value", {0x06, 0, 0, 0, 0, 0, 0, 0, 0x00, 0x00, 0xF0}},
      {"missing size", {0x07}},
      {"size marker 254 cut", {0x07, 0xFE, 0x01}},
      {"size marker 255 cut", {0x07, 0xFF, 0x01, 0x00, 0x00}},
      {"string longer than the message", {0x07, 0x05, 0x61, 0x62}},
      {"byte list claiming 4 GiB", {0x08, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00}},
      {"int32 list cut in its padding", {0x09, 0x01, 0x00}},
      {"int32 list one byte short", {0x09, 0x01, 0, 0, 0x01, 0x00, 0x00}},
      {"int64 list claiming 4 Gi items", {0x0A, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0x01}},
      {"float64 list claiming 2 items with 1", Concat({{0x0B, 0x02}, Repeat(0, 6 + 8)})},
      {"float32 list claiming 2 items with 1", {0x0E, 0x02, 0, 0, 0x00, 0x00, 0x80, 0x3F}},
      {"list missing an element", {0x0C, 0x02, 0x00}},
      {"list claiming 4 Gi elements", {0x0C, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00}},
      {"list with a bad element", {0x0C, 0x01, 0x0F}},
      {"map missing a value", {0x0D, 0x01, 0x00}},
      {"map claiming 4 Gi entries", {0x0D, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00}},
      {"map with a repeated key", {0x0D, 0x02, 0x07, 0x01, 0x61, 0x01, 0x07, 0x01, 0x61, 0x02}},
      {"trailing byte", {0x00, 0x00}},
      {"trailing byte after a string", {0x07, 0x01, 0x61, 0x61}},
      {"nesting far too deep", NestedLists(100000)},
      {"maps nested too deep",
       [] {
         Bytes bytes;
         for (int i = 0; i < 65; ++i) bytes.insert(bytes.end(), {0x0D, 0x01, 0x00});
         bytes.push_back(0x00);
         return bytes;
       }()},
  };
  for (const MalformedInput& input : cases) {
    SCOPED_TRACE(input.name);
    EXPECT_FALSE(Decode(input.bytes).has_value());
  }
}

TEST(StandardMethodCodecTest, EncodesAndDecodesGoldenCalls) {
  struct GoldenCall {
    const char* name;
    std::string method;
    EncodableValue arguments;
    Bytes bytes;
  };
  const GoldenCall cases[] = {
      {"null arguments", "readToken", EncodableValue(),
       Concat({{0x07, 0x09}, Text("readToken"), {0x00}})},
      {"map arguments", "decryptPackage", EncodableValue(EncodableMap{{"key", Bytes{1, 2}}}),
       Concat({{0x07, 0x0E},
             Text("decryptPackage"),
             {0x0D, 0x01, 0x07, 0x03},
             Text("key"),
             {0x08, 0x02, 0x01, 0x02}})},
      {"double argument padded from the start of the call",
       "f",
       EncodableValue(1.0),
       {0x07, 0x01, 0x66, 0x06, 0, 0, 0, 0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xF0, 0x3F}},
  };
  for (const GoldenCall& golden : cases) {
    SCOPED_TRACE(golden.name);
    MethodCall call(golden.method, std::make_unique<EncodableValue>(golden.arguments));
    EXPECT_EQ(MethodCodec().EncodeMethodCall(call), golden.bytes);

    std::unique_ptr<MethodCall> decoded = DecodeCall(golden.bytes);
    ASSERT_NE(decoded, nullptr);
    EXPECT_EQ(decoded->method_name(), golden.method);
    ASSERT_NE(decoded->arguments(), nullptr);
    EXPECT_EQ(*decoded->arguments(), golden.arguments);
  }
}

TEST(StandardMethodCodecTest, EncodesAbsentArgumentsAsNull) {
  MethodCall call("getHardwareId", nullptr);
  EXPECT_EQ(MethodCodec().EncodeMethodCall(call),
            Concat({{0x07, 0x0D}, Text("getHardwareId"), {0x00}}));
}

TEST(StandardMethodCodecTest, RejectsMalformedCalls) {
  // A name and one value for the arguments must both be present, even if that value is null, and
  // nothing may follow. The byte list row carries the same 0x61 as a string would, so only its tag
  // is wrong.
  const MalformedInput cases[] = {
      {"empty", {}},
      {"name is null", {0x00, 0x00}},
      {"name is a byte list", {0x08, 0x01, 0x61, 0x00}},
      {"name cut short", {0x07, 0x05, 0x61}},
      {"arguments missing", {0x07, 0x01, 0x61}},
      {"arguments malformed", {0x07, 0x01, 0x61, 0x0D, 0x01}},
      {"trailing byte", {0x07, 0x01, 0x61, 0x00, 0x00}},
  };
  for (const MalformedInput& input : cases) {
    SCOPED_TRACE(input.name);
    EXPECT_EQ(DecodeCall(input.bytes), nullptr);
  }
}

TEST(StandardMethodCodecTest, EncodesSuccessEnvelopes) {
  const EncodableValue token("abc");
  const EncodableValue one(1.0);
  // The parentheses around Bytes keep the preprocessor from splitting the braces at their commas.
  EXPECT_EQ(MethodCodec().EncodeSuccessEnvelope(nullptr), (Bytes{0x00, 0x00}));
  EXPECT_EQ(MethodCodec().EncodeSuccessEnvelope(&token),
            (Bytes{0x00, 0x07, 0x03, 0x61, 0x62, 0x63}));
  // The envelope byte counts towards alignment: the tag is at offset 1, so 6 zeros follow instead
  // of the 7 of a lone double.
  EXPECT_EQ(MethodCodec().EncodeSuccessEnvelope(&one),
            (Bytes{0x00, 0x06, 0, 0, 0, 0, 0, 0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xF0, 0x3F}));
}

TEST(StandardMethodCodecTest, EncodesErrorEnvelopes) {
  EXPECT_EQ(MethodCodec().EncodeErrorEnvelope("invalid", "Bad", nullptr),
            Concat({{0x01, 0x07, 0x07}, Text("invalid"), {0x07, 0x03}, Text("Bad"), {0x00}}));
  const EncodableValue details("x");
  EXPECT_EQ(MethodCodec().EncodeErrorEnvelope("c", "", &details),
            (Bytes{0x01, 0x07, 0x01, 0x63, 0x07, 0x00, 0x07, 0x01, 0x78}));
}

TEST(StandardMethodCodecTest, DecodesReplies) {
  std::optional<MethodReply> empty = DecodeReply({});
  ASSERT_TRUE(empty.has_value());
  EXPECT_EQ(empty->kind, MethodReply::Kind::kNotImplemented);

  std::optional<MethodReply> success = DecodeReply({0x00, 0x01});
  ASSERT_TRUE(success.has_value());
  EXPECT_EQ(success->kind, MethodReply::Kind::kSuccess);
  EXPECT_EQ(success->value, EncodableValue(true));

  std::optional<MethodReply> error = DecodeReply(Concat(
      {{0x01, 0x07, 0x0E}, Text("decrypt_failed"), {0x07, 0x03}, Text("Bad"), {0x08, 0x01, 0x09}}));
  ASSERT_TRUE(error.has_value());
  EXPECT_EQ(error->kind, MethodReply::Kind::kError);
  EXPECT_EQ(error->code, "decrypt_failed");
  EXPECT_EQ(error->message, "Bad");
  EXPECT_EQ(error->details, EncodableValue(Bytes{9}));

  std::optional<MethodReply> without_message = DecodeReply({0x01, 0x07, 0x01, 0x63, 0x00, 0x00});
  ASSERT_TRUE(without_message.has_value());
  EXPECT_EQ(without_message->kind, MethodReply::Kind::kError);
  EXPECT_FALSE(without_message->message.has_value());
  EXPECT_TRUE(without_message->details.IsNull());
}

TEST(StandardMethodCodecTest, RejectsMalformedReplies) {
  // The integer row is complete apart from the type of its message: code "c", int32 1, null
  // details. The decoder must therefore check the type, not just that three values can be read.
  const MalformedInput cases[] = {
      {"unknown envelope", {0x02, 0x00}},
      {"success without a value", {0x00}},
      {"success with a trailing byte", {0x00, 0x00, 0x00}},
      {"error code not a string", {0x01, 0x00, 0x07, 0x00, 0x00}},
      {"error message an integer", {0x01, 0x07, 0x01, 0x63, 0x03, 0x01, 0x00, 0x00, 0x00, 0x00}},
      {"error without details", {0x01, 0x07, 0x01, 0x63, 0x07, 0x00}},
      {"error with a trailing byte", {0x01, 0x07, 0x01, 0x63, 0x07, 0x00, 0x00, 0x00}},
      {"error cut in its code", {0x01, 0x07, 0x05, 0x63}},
  };
  for (const MalformedInput& input : cases) {
    SCOPED_TRACE(input.name);
    EXPECT_FALSE(DecodeReply(input.bytes).has_value());
  }
}

// Only 0 and 1 open a reply: any other first byte is refused, even before a
// body that would decode under either of them.
TEST(StandardMethodCodecTest, RefusesEveryOtherEnvelopeByte) {
  const Bytes success_body = {0x01};
  const Bytes error_body = {0x07, 0x01, 0x63, 0x00, 0x00};
  for (int envelope = 2; envelope <= 0xFF; ++envelope) {
    SCOPED_TRACE(envelope);
    const Bytes first = {static_cast<uint8_t>(envelope)};
    EXPECT_FALSE(DecodeReply(Concat({first, success_body})).has_value());
    EXPECT_FALSE(DecodeReply(Concat({first, error_body})).has_value());
  }
}

}  // namespace
}  // namespace flutter
