#include "security/package/frame_cipher.h"

#include <windows.h>
#include <bcrypt.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "security/package/package_format.h"
#include "security/package/package_sealer.h"
#include "tests/support/bytes.h"
#include "tests/support/cng_seam.h"
#include "tests/support/random.h"

namespace {

using package::Outcome;
using test_support::Bytes;
using test_support::Hex;
using test_support::RandomBytes;
using test_support::Text;

constexpr std::size_t kMiB = 1048576;

// Takes at most as many bytes as the array holds, since the copy has no bound of its own; missing
// ones stay zero.
template <typename Array>
Array ArrayOf(const Bytes& bytes) {
  Array array{};
  std::copy(bytes.begin(), bytes.end(), array.begin());
  return array;
}

package::FrameCipher Started(Bytes key) {
  package::FrameCipher cipher;
  EXPECT_EQ(cipher.Start(key), Outcome::kSucceeded);
  return cipher;
}

// Sealed with python3's `cryptography` (AESGCM), key 00 01 .. 1f and the
// associated data VXEXE01: the two frames of a known package.
TEST(FrameCipherTest, SealsAndOpensKnownFrames) {
  const package::FrameCipher cipher =
      Started(Hex("000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f"));
  const struct {
    const char* plain;
    const char* nonce;
    const char* tag;
    const char* ciphertext;
  } frames[] = {
      {"Known answer", "000102030405060708090a0b", "1fb20eeea5b12386e9f2fe52b8f62893",
       "0c6cb96cabc5a375fe36f2f9"},
      {", from another tool.\n", "f0e1d2c3b4a5968778695a4b", "237d97a11f927c37b7cac792d2f80988",
       "c3f5dd95cbfea3d8e8ee963ade3c4f8eb794730624"},
  };
  for (const auto& frame : frames) {
    SCOPED_TRACE(frame.plain);
    const Bytes plain = Text(frame.plain);
    package::FrameHeader header{.nonce = ArrayOf<package::FrameNonce>(Hex(frame.nonce))};
    Bytes ciphertext(plain.size());
    ASSERT_EQ(cipher.Seal(plain, header, ciphertext), Outcome::kSucceeded);
    EXPECT_EQ(header.length, plain.size());
    EXPECT_EQ(header.tag, ArrayOf<package::FrameTag>(Hex(frame.tag)));
    EXPECT_EQ(ciphertext, Hex(frame.ciphertext));

    Bytes opened(plain.size());
    ASSERT_EQ(cipher.Open(header, ciphertext, opened), Outcome::kSucceeded);
    EXPECT_EQ(opened, plain);
  }
}

// Sealed, then opened as it stands and with one thing changed: only the
// frame as sealed, under its own key, opens.
TEST(FrameCipherTest, OpensOnlyTheFrameAsSealed) {
  const Bytes key = RandomBytes(32);
  const package::FrameCipher cipher = Started(key);
  const package::FrameCipher other_key = Started(RandomBytes(32));
  for (const std::size_t size : {std::size_t{1}, std::size_t{15}, std::size_t{16}, std::size_t{17},
                                 std::size_t{4096}, kMiB}) {
    SCOPED_TRACE(size);
    const Bytes plain = RandomBytes(size);
    package::FrameHeader header{.nonce = ArrayOf<package::FrameNonce>(RandomBytes(12))};
    Bytes ciphertext(size);
    ASSERT_EQ(cipher.Seal(plain, header, ciphertext), Outcome::kSucceeded);
    // A short piece's keystream may be all zeros by chance: once in 256 for
    // a single byte.
    if (size >= 15) {
      EXPECT_NE(ciphertext, plain);
    }

    Bytes opened(size);
    EXPECT_EQ(cipher.Open(header, ciphertext, opened), Outcome::kSucceeded);
    EXPECT_EQ(opened, plain);
    EXPECT_EQ(Started(key).Open(header, ciphertext, opened), Outcome::kSucceeded)
        << "the same key, set up again";

    const struct {
      const char* name;
      void (*change)(package::FrameHeader&, Bytes&);
    } changes[] = {
        {"first ciphertext byte", [](package::FrameHeader&, Bytes& c) { c.front() ^= 0x01; }},
        {"last ciphertext byte", [](package::FrameHeader&, Bytes& c) { c.back() ^= 0x80; }},
        {"nonce", [](package::FrameHeader& h, Bytes&) { h.nonce[11] ^= 0x01; }},
        {"tag", [](package::FrameHeader& h, Bytes&) { h.tag[0] ^= 0x01; }},
    };
    for (const auto& change : changes) {
      SCOPED_TRACE(change.name);
      package::FrameHeader changed_header = header;
      Bytes changed = ciphertext;
      change.change(changed_header, changed);
      EXPECT_EQ(cipher.Open(changed_header, changed, opened), Outcome::kDamaged);
    }
    EXPECT_EQ(other_key.Open(header, ciphertext, opened), Outcome::kDamaged) << "another key";
    // A length that does not match the buffers opens nothing.
    package::FrameHeader longer = header;
    ++longer.length;
    EXPECT_EQ(cipher.Open(longer, ciphertext, opened), Outcome::kDamaged);
  }
}

// A frame opens only into room of its own length: CNG writes as many bytes
// as the frame holds, so a shorter room would be written past.
TEST(FrameCipherTest, OpensIntoRoomOfTheFramesLengthOnly) {
  const package::FrameCipher cipher = Started(RandomBytes(32));
  const Bytes plain = RandomBytes(16);
  package::FrameHeader header{.nonce = ArrayOf<package::FrameNonce>(RandomBytes(12))};
  Bytes ciphertext(plain.size());
  ASSERT_EQ(cipher.Seal(plain, header, ciphertext), Outcome::kSucceeded);
  for (const std::size_t room_size : {15u, 17u, 0u}) {
    SCOPED_TRACE(room_size);
    constexpr std::uint8_t kGuard = 0xEE;
    Bytes buffer(room_size + 16, kGuard);
    EXPECT_EQ(cipher.Open(header, ciphertext, std::span(buffer).first(room_size)),
              Outcome::kDamaged);
    EXPECT_TRUE(std::all_of(buffer.begin() + static_cast<std::ptrdiff_t>(room_size), buffer.end(),
                            [](std::uint8_t byte) { return byte == kGuard; }))
        << "written past the room";
  }
}

// Address space for more bytes than a frame's length field can say, of
// which only the first page is memory: a call that read or wrote past it
// would fault.
class LongSpan {
 public:
  static constexpr std::size_t kLength = (std::size_t{1} << 32) + 16;

  LongSpan()
      : base_(static_cast<std::uint8_t*>(
            VirtualAlloc(nullptr, kLength + kPage, MEM_RESERVE, PAGE_NOACCESS))) {
    if (base_ && !VirtualAlloc(base_, kPage, MEM_COMMIT, PAGE_READWRITE)) Release();
  }
  ~LongSpan() { Release(); }
  LongSpan(const LongSpan&) = delete;
  LongSpan& operator=(const LongSpan&) = delete;

  explicit operator bool() const { return base_ != nullptr; }
  std::span<std::uint8_t> whole() const { return {base_, kLength}; }
  std::span<std::uint8_t> page() const { return {base_, kPage}; }

 private:
  static constexpr std::size_t kPage = 4096;
  void Release() {
    if (base_) VirtualFree(base_, 0, MEM_RELEASE);
    base_ = nullptr;
  }
  std::uint8_t* base_;
};

// A frame is sealed only into room of the plain's length, and only when its
// header can say that length; anything else is the caller's mistake, named
// as such rather than as AES missing, and nothing is written.
TEST(FrameCipherTest, SealsOnlyALengthTheHeaderSaysIntoRoomOfThatLength) {
  const package::FrameCipher cipher = Started(RandomBytes(32));
  const Bytes plain = RandomBytes(16);
  constexpr std::uint8_t kGuard = 0xEE;
  Bytes buffer(plain.size() + 16, kGuard);
  const LongSpan long_plain;
  const LongSpan long_room;
  ASSERT_TRUE(long_plain && long_room);
  std::copy(plain.begin(), plain.end(), long_plain.page().begin());
  std::fill(long_room.page().begin(), long_room.page().end(), kGuard);
  const struct {
    const char* name;
    std::span<const std::uint8_t> plain;
    std::span<std::uint8_t> room;
    std::span<const std::uint8_t> watched;
  } cases[] = {
      {"a room one byte short", plain, std::span(buffer).first(15), buffer},
      {"a room one byte long", plain, std::span(buffer).first(17), buffer},
      {"no room", plain, std::span(buffer).first(0), buffer},
      {"more than a length field says", long_plain.whole(), long_room.whole(), long_room.page()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    package::FrameHeader header{.length = 7,
                                .nonce = ArrayOf<package::FrameNonce>(RandomBytes(12))};
    const package::FrameHeader before = header;
    EXPECT_EQ(cipher.Seal(c.plain, header, c.room), Outcome::kInvalidLength);
    EXPECT_EQ(header, before);
    EXPECT_TRUE(std::all_of(c.watched.begin(), c.watched.end(), [](std::uint8_t byte) {
      return byte == kGuard;
    })) << "written";
  }
}

// Every frame a producer seals under one key needs a nonce never used
// before: two sealings of the same bytes differ, and without random bytes
// nothing is sealed at all rather than under a nonce that may repeat.
TEST(FrameSealerTest, SealsUnderAFreshNonceOrNotAtAll) {
  package::FrameSealer sealer;
  ASSERT_EQ(sealer.Start(RandomBytes(32)), Outcome::kSucceeded);
  const Bytes plain = Text("the same bytes");
  const package::SealedFrame first = sealer.Seal(plain).value();
  const package::SealedFrame second = sealer.Seal(plain).value();
  EXPECT_NE(first.header.nonce, second.header.nonce);
  EXPECT_NE(first.ciphertext, second.ciphertext);
  EXPECT_NE(first.header.nonce, package::FrameNonce{});

  const std::vector<package::SealedFrame> frames =
      package::SealPieces(RandomBytes(32), RandomBytes(3000), {1000, 1000, 1000}).value();
  EXPECT_NE(frames[0].header.nonce, frames[1].header.nonce);
  EXPECT_NE(frames[1].header.nonce, frames[2].header.nonce);

  const Bytes key = RandomBytes(32);
  const test_support::ScopedRandomSeam no_random(
      [](std::span<std::uint8_t>) { return static_cast<NTSTATUS>(0xC0000001); });
  ASSERT_TRUE(no_random.patched());
  EXPECT_FALSE(sealer.Seal(plain).has_value());
  EXPECT_FALSE(package::SealPieces(key, plain, {plain.size()}).has_value());
}

// Neither provider nor key stays open when the key cannot be had.
TEST(FrameCipherTest, KeySetupFailuresSayWhich) {
  using Fault = test_support::ScopedCngSeam::Fault;
  const struct {
    Fault fault;
    package::Outcome outcome;
  } cases[] = {
      {Fault::kOpenProvider, package::Outcome::kAesUnavailable},
      {Fault::kSetProperty, package::Outcome::kKeySetupFailed},
      {Fault::kGenerateKey, package::Outcome::kKeySetupFailed},
  };
  for (const auto& c : cases) {
    const test_support::ScopedCngSeam cng(c.fault);
    // Without the patch the fault would not be injected, and the results below would say nothing.
    ASSERT_TRUE(cng.patched_for_keys());
    {
      package::FrameCipher cipher;
      Bytes key = RandomBytes(32);
      EXPECT_EQ(cipher.Start(key), c.outcome);
      // Counted while the cipher is still alive, so a failed Start must have closed the handles
      // itself; leaving that to the destructor would show here as a count above zero.
      EXPECT_EQ(cng.providers_open(), 0);
      EXPECT_EQ(cng.keys_open(), 0);
    }
  }
}

}  // namespace
