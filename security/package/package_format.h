#ifndef VANTORLEX_SECURITY_PACKAGE_PACKAGE_FORMAT_H_
#define VANTORLEX_SECURITY_PACKAGE_PACKAGE_FORMAT_H_

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace package {

// An encrypted package: the signature, then frames back to back up to the
// end of the file. A frame is a big-endian 32-bit ciphertext length L, a
// 12-byte nonce, a 16-byte tag and L ciphertext bytes, sealed on its own
// with AES-256-GCM under the package key.
//
// The format is fixed by the packages already made and the tools that make
// them: frames carry no index and the package no end marker, so each frame
// is authenticated, not the package. A package cut after a whole frame, with
// frames reordered, repeated or taken from another package under the same
// key still decrypts; README.md ("What the security services protect")
// says what that lets through and what a caller checks.
inline constexpr std::array<uint8_t, 8> kPackageSignature = {'V', 'X', 'E', 'X',
                                                             'E', '0', '1', '\n'};

// Associated data of every frame; producers must seal with the same bytes.
inline constexpr std::array<uint8_t, 7> kFrameAssociatedData = {'V', 'X', 'E', 'X', 'E', '0', '1'};

inline constexpr uint32_t kMaxFrameLength = 1048576;

inline constexpr size_t kFrameLengthFieldSize = 4;
inline constexpr size_t kFrameNonceSize = 12;
inline constexpr size_t kFrameTagSize = 16;
inline constexpr size_t kPackageKeySize = 32;

// The bytes of a frame before its ciphertext, and of the largest frame.
inline constexpr size_t kFrameHeaderSize = kFrameLengthFieldSize + kFrameNonceSize + kFrameTagSize;
inline constexpr size_t kMaxFrameSize = kFrameHeaderSize + kMaxFrameLength;

using FrameNonce = std::array<uint8_t, kFrameNonceSize>;
using FrameTag = std::array<uint8_t, kFrameTagSize>;

// What stands before a frame's ciphertext.
struct FrameHeader {
  uint32_t length = 0;  // of the ciphertext, and so of the plain piece
  FrameNonce nonce{};
  FrameTag tag{};
  bool operator==(const FrameHeader&) const = default;
};

// A length field may announce 1 to kMaxFrameLength bytes; it is unsigned, so
// 80 00 00 01 is a large length, not a negative one.
[[nodiscard]] constexpr bool IsValidFrameLength(uint32_t length) {
  return length != 0 && length <= kMaxFrameLength;
}

[[nodiscard]] constexpr uint32_t ReadFrameLength(
    std::span<const uint8_t, kFrameLengthFieldSize> field) {
  return uint32_t{field[0]} << 24 | uint32_t{field[1]} << 16 | uint32_t{field[2]} << 8 |
         uint32_t{field[3]};
}

[[nodiscard]] constexpr FrameHeader ReadFrameHeader(
    std::span<const uint8_t, kFrameHeaderSize> bytes) {
  FrameHeader header;
  header.length = ReadFrameLength(bytes.first<kFrameLengthFieldSize>());
  const auto nonce = bytes.subspan<kFrameLengthFieldSize, kFrameNonceSize>();
  const auto tag = bytes.subspan<kFrameLengthFieldSize + kFrameNonceSize, kFrameTagSize>();
  std::copy(nonce.begin(), nonce.end(), header.nonce.begin());
  std::copy(tag.begin(), tag.end(), header.tag.begin());
  return header;
}

constexpr void WriteFrameHeader(const FrameHeader& header,
                                std::span<uint8_t, kFrameHeaderSize> bytes) {
  for (size_t i = 0; i < kFrameLengthFieldSize; ++i) {
    bytes[i] = static_cast<uint8_t>(header.length >> (8 * (kFrameLengthFieldSize - 1 - i)));
  }
  std::copy(header.nonce.begin(), header.nonce.end(), bytes.begin() + kFrameLengthFieldSize);
  std::copy(header.tag.begin(), header.tag.end(),
            bytes.begin() + kFrameLengthFieldSize + kFrameNonceSize);
}

}  // namespace package

#endif  // VANTORLEX_SECURITY_PACKAGE_PACKAGE_FORMAT_H_
