#include "security/package/frame_cipher.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "security/package/package_format.h"
#include "tests/support/cng_seam.h"
#include "tests/support/random.h"
#include "text/hex.h"
#include "win32/text.h"

namespace {

using test_support::Bytes;
using test_support::RandomBytes;

constexpr std::size_t kMiB = 1048576;

Bytes Hex(const char* digits) { return text::FromHex(digits).value(); }

template <typename Array>
Array ArrayOf(const Bytes& bytes) {
  Array array{};
  std::copy(bytes.begin(), bytes.end(), array.begin());
  return array;
}

Bytes Text(const std::string& text) { return Bytes(text.begin(), text.end()); }

package::FrameCipher Started(Bytes key) {
  package::FrameCipher cipher;
  EXPECT_EQ(cipher.Start(key), package::Outcome::kSucceeded);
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
    ASSERT_TRUE(cipher.Seal(plain, header, ciphertext));
    EXPECT_EQ(header.length, plain.size());
    EXPECT_EQ(header.tag, ArrayOf<package::FrameTag>(Hex(frame.tag)));
    EXPECT_EQ(ciphertext, Hex(frame.ciphertext));

    Bytes opened(plain.size());
    ASSERT_TRUE(cipher.Open(header, ciphertext, opened));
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
    ASSERT_TRUE(cipher.Seal(plain, header, ciphertext));
    EXPECT_NE(ciphertext, plain);

    Bytes opened(size);
    EXPECT_TRUE(cipher.Open(header, ciphertext, opened));
    EXPECT_EQ(opened, plain);
    EXPECT_TRUE(Started(key).Open(header, ciphertext, opened)) << "the same key, set up again";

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
      EXPECT_FALSE(cipher.Open(changed_header, changed, opened));
    }
    EXPECT_FALSE(other_key.Open(header, ciphertext, opened)) << "another key";
    // A length that does not match the buffers opens nothing.
    package::FrameHeader longer = header;
    ++longer.length;
    EXPECT_FALSE(cipher.Open(longer, ciphertext, opened));
  }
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
    ASSERT_TRUE(cng.patched_for_keys());
    {
      package::FrameCipher cipher;
      Bytes key = RandomBytes(32);
      EXPECT_EQ(cipher.Start(key), c.outcome);
      EXPECT_EQ(cng.providers_open(), 0);
      EXPECT_EQ(cng.keys_open(), 0);
    }
  }
}

}  // namespace
