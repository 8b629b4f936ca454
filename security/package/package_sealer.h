#ifndef VANTORLEX_TESTS_SUPPORT_PACKAGE_SEALER_H_
#define VANTORLEX_TESTS_SUPPORT_PACKAGE_SEALER_H_

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "win32/cng_handles.h"

namespace test_support {

using Bytes = std::vector<std::uint8_t>;

// One sealed frame, its fields as a package stores them.
struct SealedFrame {
  Bytes nonce;
  Bytes tag;
  Bytes ciphertext;
};

// Seals pieces as a package producer must: AES-256-GCM under one key, with
// FrameAssociatedData, through CNG.
class FrameSealer {
 public:
  explicit FrameSealer(const Bytes& key);

  // Under a fresh random nonce.
  SealedFrame Seal(std::span<const std::uint8_t> plain) const;
  SealedFrame Seal(std::span<const std::uint8_t> plain, std::span<const std::uint8_t> nonce) const;

  // Opens a frame with CNG alone, outside any file: the crypto limit of a
  // decryptor. `plain` holds as many bytes as the ciphertext.
  bool Open(const SealedFrame& frame, std::span<std::uint8_t> plain) const;

 private:
  win32::AlgorithmHandle provider_;
  win32::KeyHandle key_;
};

// The frame as it stands in a package: big-endian length, nonce, tag, ciphertext.
Bytes FrameBytes(const SealedFrame& frame);

// The signature followed by the frames.
Bytes PackageBytes(const std::vector<SealedFrame>& frames);

// `plain` cut into pieces of the given sizes (adding up to its size), each
// sealed under a random nonce.
std::vector<SealedFrame> SealPieces(const Bytes& key, std::span<const std::uint8_t> plain,
                                    const std::vector<std::size_t>& sizes);

Bytes RandomBytes(std::size_t count);

}  // namespace test_support

#endif  // VANTORLEX_TESTS_SUPPORT_PACKAGE_SEALER_H_
