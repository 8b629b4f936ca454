#include "security/package/package_sealer.h"

#include <algorithm>

#include "win32/random.h"
#include "win32/wipe.h"

namespace package {

Outcome FrameSealer::Start(std::span<const std::uint8_t> key) {
  // CNG takes the key through a mutable pointer: a copy of its own, wiped.
  win32::WipedBytes key_copy(key.begin(), key.end());
  return cipher_.Start(key_copy);
}

std::optional<SealedFrame> FrameSealer::Seal(std::span<const std::uint8_t> plain) const {
  FrameNonce nonce{};
  // GCM breaks when a nonce repeats under one key, so a failed random source ends the call instead
  // of sealing under the zeroed nonce.
  if (!win32::FillRandom(nonce)) return std::nullopt;
  return Seal(plain, nonce);
}

std::optional<SealedFrame> FrameSealer::Seal(std::span<const std::uint8_t> plain,
                                             const FrameNonce& nonce) const {
  SealedFrame frame{.header = {.length = 0, .nonce = nonce, .tag = {}},
                    .ciphertext = Bytes(plain.size())};
  if (cipher_.Seal(plain, frame.header, frame.ciphertext) != Outcome::kSucceeded) {
    return std::nullopt;
  }
  return frame;
}

Outcome FrameSealer::Open(const SealedFrame& frame, std::span<std::uint8_t> plain) const {
  return cipher_.Open(frame.header, frame.ciphertext, plain);
}

Bytes FrameBytes(const SealedFrame& frame) {
  Bytes bytes(kFrameHeaderSize + frame.ciphertext.size());
  WriteFrameHeader(frame.header, std::span(bytes).first<kFrameHeaderSize>());
  std::copy(frame.ciphertext.begin(), frame.ciphertext.end(), bytes.begin() + kFrameHeaderSize);
  return bytes;
}

Bytes PackageBytes(const std::vector<SealedFrame>& frames) {
  Bytes bytes(kPackageSignature.begin(), kPackageSignature.end());
  for (const SealedFrame& frame : frames) {
    const Bytes frame_bytes = FrameBytes(frame);
    bytes.insert(bytes.end(), frame_bytes.begin(), frame_bytes.end());
  }
  return bytes;
}

std::optional<std::vector<SealedFrame>> SealPieces(std::span<const std::uint8_t> key,
                                                   std::span<const std::uint8_t> plain,
                                                   const std::vector<std::size_t>& sizes) {
  FrameSealer sealer;
  if (sealer.Start(key) != Outcome::kSucceeded) return std::nullopt;
  std::vector<SealedFrame> frames;
  for (std::size_t size : sizes) {
    if (size > plain.size()) return std::nullopt;
    std::optional<SealedFrame> frame = sealer.Seal(plain.first(size));
    if (!frame) return std::nullopt;
    frames.push_back(std::move(*frame));
    plain = plain.subspan(size);
  }
  if (!plain.empty()) return std::nullopt;
  return frames;
}

}  // namespace package
