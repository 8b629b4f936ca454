#include "security/package/frame_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>
#include <string>
#include <vector>

#include "security/package/frame_cipher.h"
#include "security/package/outcome.h"
#include "security/package/package_format.h"
#include "security/package/package_sealer.h"
#include "tests/support/random.h"
#include "text/hex.h"
#include "win32/text.h"

namespace {

using package::Outcome;
using package::SealedFrame;
using test_support::Bytes;
using test_support::RandomBytes;

constexpr std::size_t kMiB = 1048576;
constexpr std::size_t kWhole = std::numeric_limits<std::size_t>::max();

Bytes Hex(const char* digits) { return text::FromHex(digits).value(); }
Bytes Text(const std::string& text) { return Bytes(text.begin(), text.end()); }
Bytes Concat(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The bytes in reads of at most `chunk`, as a pipe or a slow disk hands them
// over; every read from `fail_at` on fails, as a failing disk's.
class ChunkedSource final : public package::ByteSource {
 public:
  ChunkedSource(std::span<const std::uint8_t> bytes, std::size_t chunk,
                std::size_t fail_at = kWhole)
      : bytes_(bytes), chunk_(chunk), fail_at_(fail_at) {}

  bool Read(std::span<std::uint8_t> into, std::size_t& count) override {
    count = 0;
    if (position_ >= fail_at_) return false;
    count = std::min({into.size(), chunk_, bytes_.size() - position_, fail_at_ - position_});
    const std::span<const std::uint8_t> next = bytes_.subspan(position_, count);
    std::copy(next.begin(), next.end(), into.begin());
    position_ += count;
    return true;
  }

 private:
  std::span<const std::uint8_t> bytes_;
  std::size_t chunk_;
  std::size_t fail_at_;
  std::size_t position_ = 0;
};

// Gathers what is committed. Hands out room filled with a mark, so that what
// the reader leaves there shows; from the `fail_room`-th room on it has none
// (as when writing out what came before fails), and the `answer_at`-th commit
// answers `answer`.
class GatheringSink final : public package::PlainSink {
 public:
  static constexpr std::uint8_t kMark = 0xEE;

  std::span<std::uint8_t> Room(std::size_t length) override {
    if (++rooms_ >= fail_room) return {};
    room_.assign(length, kMark);
    return room_;
  }

  Outcome Commit(std::size_t length) override {
    const std::span<const std::uint8_t> piece = std::span(room_).first(length);
    gathered.insert(gathered.end(), piece.begin(), piece.end());
    return ++commits_ == answer_at ? answer : Outcome::kSucceeded;
  }

  // The room last handed out holds no plain byte.
  bool RoomWiped() const {
    return std::all_of(room_.begin(), room_.end(), [](std::uint8_t b) { return b == 0; });
  }

  int fail_room = std::numeric_limits<int>::max();
  int answer_at = 0;
  Outcome answer = Outcome::kSucceeded;
  Bytes gathered;

 private:
  int rooms_ = 0;
  int commits_ = 0;
  Bytes room_;
};

class FrameReaderTest : public ::testing::Test {
 protected:
  // Reads the whole package; the outcome of the signature, or of the frames.
  Outcome Read(const Bytes& package, GatheringSink& sink, std::size_t chunk = kWhole,
               std::size_t fail_at = kWhole) {
    ChunkedSource source(package, chunk, fail_at);
    package::FrameReader reader(source);
    const Outcome signature = reader.ReadSignature();
    if (signature != Outcome::kSucceeded) return signature;
    return reader.ReadFrames(cipher_, sink);
  }

  std::vector<SealedFrame> Seal(const Bytes& content, const std::vector<std::size_t>& sizes) {
    return package::SealPieces(key_, content, sizes).value();
  }

  Bytes key_ = RandomBytes(32);
  package::FrameCipher cipher_ = [this] {
    package::FrameCipher cipher;
    EXPECT_EQ(cipher.Start(key_), Outcome::kSucceeded);
    return cipher;
  }();
};

// Hand-made bytes: the length field is unsigned and big-endian, and the
// header is the length, the nonce and the tag, in that order.
TEST(PackageFormatTest, ReadsAndWritesFrameHeaders) {
  const struct {
    const char* field;
    std::uint32_t length;
    bool valid;
  } lengths[] = {
      {"00000100", 256, true},          {"00000001", 1, true},  {"00100000", 1048576, true},
      {"00100001", 1048577, false},     {"00000000", 0, false}, {"80000001", 2147483649u, false},
      {"ffffffff", 4294967295u, false},
  };
  for (const auto& c : lengths) {
    SCOPED_TRACE(c.field);
    const Bytes field = Hex(c.field);
    EXPECT_EQ(package::ReadFrameLength(std::span(field).first<4>()), c.length);
    EXPECT_EQ(package::IsValidFrameLength(c.length), c.valid);
  }

  const Bytes bytes =
      Hex("01020304"
          "a0a1a2a3a4a5a6a7a8a9aaab"
          "b0b1b2b3b4b5b6b7b8b9babbbcbdbebf");
  const package::FrameHeader header{
      .length = 0x01020304,
      .nonce = {0xa0, 0xa1, 0xa2, 0xa3, 0xa4, 0xa5, 0xa6, 0xa7, 0xa8, 0xa9, 0xaa, 0xab},
      .tag = {0xb0, 0xb1, 0xb2, 0xb3, 0xb4, 0xb5, 0xb6, 0xb7, 0xb8, 0xb9, 0xba, 0xbb, 0xbc, 0xbd,
              0xbe, 0xbf}};
  EXPECT_EQ(package::ReadFrameHeader(std::span(bytes).first<package::kFrameHeaderSize>()), header);
  Bytes written(package::kFrameHeaderSize);
  package::WriteFrameHeader(header, std::span(written).first<package::kFrameHeaderSize>());
  EXPECT_EQ(written, bytes);
}

// Frame sizes around the bounds of the reader's buffer, which holds the
// largest frame (whole frames are never read across its end), read at once
// and in reads that end anywhere.
TEST_F(FrameReaderTest, GivesEveryPieceWhereverReadsEnd) {
  constexpr std::size_t kAfterSignature =
      package::kMaxFrameSize - package::kPackageSignature.size();
  constexpr std::size_t kHeader = package::kFrameHeaderSize;
  const struct {
    const char* name;
    std::vector<std::size_t> sizes;
  } cases[] = {
      {"pieces of every kind", {kMiB, 1, 256, 70000}},
      {"a frame ends where the buffer ends",
       {524288, kAfterSignature - 2 * kHeader - 524288, 1000}},
      {"a length field across the buffer's end", {kAfterSignature - kHeader - 2, 5000, 3}},
      {"maximal frames back to back", {kMiB, kMiB, kMiB}},
      {"a maximal frame after small ones", {1, 2, 3, 100, kMiB, 1}},
      {"512-byte frames past the buffer", std::vector<std::size_t>(2100, 512)},
      {"no frame at all", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::size_t total = 0;
    for (std::size_t size : c.sizes) total += size;
    const Bytes content = RandomBytes(total);
    const Bytes package = package::PackageBytes(Seal(content, c.sizes));
    for (const std::size_t chunk : {kWhole, std::size_t{1}, std::size_t{7}, std::size_t{65536}}) {
      SCOPED_TRACE(chunk);
      GatheringSink sink;
      EXPECT_EQ(Read(package, sink, chunk), Outcome::kSucceeded);
      EXPECT_TRUE(sink.gathered == content) << "the pieces differ";
    }
  }
}

// A damaged frame or tail, placed first and after frames that opened: the
// package is damaged, the frames before it were given, and the room of a
// frame that did not open holds no byte that the decryption may have put
// there.
TEST_F(FrameReaderTest, DamageEndsThePackageWhereverItStands) {
  const package::FrameSealer sealer = package::FrameSealer::Create(key_).value();
  auto changed = [&](auto change) {
    SealedFrame frame = sealer.Seal(RandomBytes(500)).value();
    change(frame);
    return package::FrameBytes(frame);
  };
  Bytes cut_short = package::FrameBytes(sealer.Seal(RandomBytes(500)).value());
  cut_short.pop_back();
  const struct {
    const char* name;
    Bytes fault;
    bool opened;  // it was decrypted, into room that must be wiped
  } cases[] = {
      {"ciphertext changed", changed([](SealedFrame& f) { f.ciphertext[200] ^= 0x01; }), true},
      {"nonce changed", changed([](SealedFrame& f) { f.nonce[11] ^= 0x80; }), true},
      {"tag changed", changed([](SealedFrame& f) { f.tag[0] ^= 0x01; }), true},
      {"one byte less, length to match", changed([](SealedFrame& f) { f.ciphertext.pop_back(); }),
       true},
      {"cut short", cut_short, false},
      {"length 0, sealed", package::FrameBytes(sealer.Seal({}).value()), false},
      {"length 1048577, sealed", package::FrameBytes(sealer.Seal(Bytes(kMiB + 1)).value()), false},
      {"length 80 00 00 01", Concat({0x80, 0x00, 0x00, 0x01}, Bytes(64)), false},
      {"one stray byte", {0x00}, false},
      {"three stray bytes", {0x00, 0x00, 0x01}, false},
      {"a length field alone", {0x00, 0x00, 0x01, 0x00}, false},
  };
  const Bytes content = RandomBytes(3000);
  const Bytes frames = package::PackageBytes(Seal(content, {700, 256, 1000, 1044}));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (const bool after_frames : {false, true}) {
      SCOPED_TRACE(after_frames ? "after frames that opened" : "as the first frame");
      const Bytes package = Concat(after_frames ? frames : Text("VXEXE01\n"), c.fault);
      GatheringSink sink;
      EXPECT_EQ(Read(package, sink), Outcome::kDamaged);
      EXPECT_TRUE(sink.gathered == (after_frames ? content : Bytes())) << "the pieces given";
      if (c.opened) {
        EXPECT_TRUE(sink.RoomWiped());
      }
    }
  }
}

TEST_F(FrameReaderTest, OnlyTheSignatureMakesAPackage) {
  const Bytes first_frame = package::FrameBytes(Seal(RandomBytes(100), {100})[0]);
  const struct {
    const char* name;
    Bytes bytes;
    std::size_t fail_at;
    Outcome outcome;
  } cases[] = {
      {"empty", {}, kWhole, Outcome::kInvalidPackage},
      {"seven bytes", Text("VXEXE01"), kWhole, Outcome::kInvalidPackage},
      {"other final byte", Concat(Text("VXEXE01\r"), first_frame), kWhole,
       Outcome::kInvalidPackage},
      {"other first byte", Concat(Text("WXEXE01\n"), first_frame), kWhole,
       Outcome::kInvalidPackage},
      {"reading fails inside it", Concat(Text("VXEXE01\n"), first_frame), 3, Outcome::kReadError},
      {"the signature alone", Text("VXEXE01\n"), kWhole, Outcome::kSucceeded},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    GatheringSink sink;
    EXPECT_EQ(Read(c.bytes, sink, kWhole, c.fail_at), c.outcome);
    EXPECT_TRUE(sink.gathered.empty());
  }
}

// A read that fails is no end of the package, wherever it falls; the frames
// read whole before it were given.
TEST_F(FrameReaderTest, AFailedReadIsNoEnd) {
  const Bytes content = RandomBytes(2 * kMiB + 1000);
  const Bytes package = package::PackageBytes(Seal(content, {kMiB, kMiB, 1000}));
  constexpr std::size_t kSignature = 8;
  constexpr std::size_t kFrame = package::kFrameHeaderSize + kMiB;
  const struct {
    const char* name;
    std::size_t offset;
    std::size_t given;  // plain bytes of the frames wholly before it
  } cases[] = {
      {"right after the signature", kSignature, 0},
      {"inside the first length field", kSignature + 2, 0},
      {"inside the first frame", kSignature + 1000, 0},
      {"at the second frame", kSignature + kFrame, kMiB},
      {"inside the second frame's header", kSignature + kFrame + 10, kMiB},
      {"at the third frame", kSignature + 2 * kFrame, 2 * kMiB},
      {"at the last byte", package.size() - 1, 2 * kMiB},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (const std::size_t chunk : {kWhole, std::size_t{4096}}) {
      GatheringSink sink;
      EXPECT_EQ(Read(package, sink, chunk, c.offset), Outcome::kReadError);
      const std::span<const std::uint8_t> given = std::span(content).first(c.given);
      EXPECT_TRUE(std::ranges::equal(sink.gathered, given));
    }
  }
}

// What the sink answers ends the read with that answer: writing out earlier
// pieces failed (no room for the next), or the destination could not be
// made its own.
TEST_F(FrameReaderTest, TheSinksFailureEndsTheRead) {
  const Bytes content = RandomBytes(3 * kMiB);
  const Bytes package = package::PackageBytes(Seal(content, {kMiB, kMiB, kMiB}));
  const struct {
    const char* name;
    int fail_room;
    int answer_at;
    Outcome answer;
    Outcome outcome;
    std::size_t given;
  } cases[] = {
      {"no room for the second piece", 2, 0, Outcome::kSucceeded, Outcome::kWriteError, kMiB},
      {"no room for the first piece", 1, 0, Outcome::kSucceeded, Outcome::kWriteError, 0},
      {"the first commit finds the source", std::numeric_limits<int>::max(), 1, Outcome::kSameFile,
       Outcome::kSameFile, kMiB},
      {"the third commit fails to write", std::numeric_limits<int>::max(), 3, Outcome::kWriteError,
       Outcome::kWriteError, 3 * kMiB},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    GatheringSink sink;
    sink.fail_room = c.fail_room;
    sink.answer_at = c.answer_at;
    sink.answer = c.answer;
    EXPECT_EQ(Read(package, sink), c.outcome);
    EXPECT_EQ(sink.gathered.size(), c.given);
  }
}

}  // namespace
