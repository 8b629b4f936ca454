#ifndef VANTORLEX_SECURITY_PACKAGE_PACKAGE_SEALER_H_
#define VANTORLEX_SECURITY_PACKAGE_PACKAGE_SEALER_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "security/package/frame_cipher.h"
#include "security/package/outcome.h"
#include "security/package/package_format.h"

namespace package {

// Writes packages as a producer must, for demonstrations, tests and
// benchmarks; the launcher itself only reads them, and does not link this.

using Bytes = std::vector<std::uint8_t>;

// One sealed frame: its header as a package stores it, then its ciphertext,
// header.length bytes.
struct SealedFrame {
  FrameHeader header;
  Bytes ciphertext;
};

class FrameSealer {
 public:
  // kAesUnavailable or kKeySetupFailed when CNG cannot give the key.
  [[nodiscard]] Outcome Start(std::span<const std::uint8_t> key);

  // Any number of bytes, also more or fewer than a frame may hold: tests make
  // damaged packages with it. Under a fresh random nonce, or the one given;
  // nothing when the system has no random bytes or AES fails, for a frame
  // sealed under a nonce that is not new would give the key away.
  [[nodiscard]] std::optional<SealedFrame> Seal(std::span<const std::uint8_t> plain) const;
  [[nodiscard]] std::optional<SealedFrame> Seal(std::span<const std::uint8_t> plain,
                                                const FrameNonce& nonce) const;

  // `plain` holds as many bytes as the ciphertext.
  [[nodiscard]] Outcome Open(const SealedFrame& frame, std::span<std::uint8_t> plain) const;

 private:
  FrameCipher cipher_;
};

// The frame as it stands in a package: header, then ciphertext.
[[nodiscard]] Bytes FrameBytes(const SealedFrame& frame);

// The signature followed by the frames.
[[nodiscard]] Bytes PackageBytes(const std::vector<SealedFrame>& frames);

// `plain` cut into pieces of the given sizes (adding up to its size), each
// sealed under a random nonce. Nothing when the sizes do not add up, the key
// cannot be set up or a frame cannot be sealed.
[[nodiscard]] std::optional<std::vector<SealedFrame>> SealPieces(
    std::span<const std::uint8_t> key, std::span<const std::uint8_t> plain,
    const std::vector<std::size_t>& sizes);

}  // namespace package

#endif  // VANTORLEX_SECURITY_PACKAGE_PACKAGE_SEALER_H_
