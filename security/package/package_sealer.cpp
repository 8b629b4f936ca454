/*
 * Seals plain bytes into frames and lays the frames out as a package. SealPieces starts one
 * cipher, cuts the content and seals each piece under its own nonce; PackageBytes then puts the
 * signature before the resulting frames. A SealedFrame carries no length: it is taken from the
 * ciphertext's size whenever a header is needed, to open a frame or to write it.
 */
#include "security/package/package_sealer.h"

#include <algorithm>

#include "win32/random.h"
#include "win32/wipe.h"

namespace package {

std::optional<FrameSealer> FrameSealer::Create(std::span<const std::uint8_t> key) {
  FrameSealer sealer;
  win32::WipedBytes key_copy(key.begin(), key.end());
  if (sealer.cipher_.Start(key_copy) != Outcome::kSucceeded) return std::nullopt;
  return sealer;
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
  // The cipher fills in length and tag; only the tag is kept.
  FrameHeader header{.length = 0, .nonce = nonce, .tag = {}};
  Bytes ciphertext(plain.size());
  if (!cipher_.Seal(plain, header, ciphertext)) return std::nullopt;
  return SealedFrame{header.nonce, header.tag, std::move(ciphertext)};
}

bool FrameSealer::Open(const SealedFrame& frame, std::span<std::uint8_t> plain) const {
  const FrameHeader header{.length = static_cast<std::uint32_t>(frame.ciphertext.size()),
                           .nonce = frame.nonce,
                           .tag = frame.tag};
  return cipher_.Open(header, frame.ciphertext, plain);
}

Bytes FrameBytes(const SealedFrame& frame) {
  Bytes bytes(kFrameHeaderSize + frame.ciphertext.size());
  WriteFrameHeader({.length = static_cast<std::uint32_t>(frame.ciphertext.size()),
                    .nonce = frame.nonce,
                    .tag = frame.tag},
                   std::span(bytes).first<kFrameHeaderSize>());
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
  const std::optional<FrameSealer> sealer = FrameSealer::Create(key);
  if (!sealer) return std::nullopt;
  std::vector<SealedFrame> frames;
  for (std::size_t size : sizes) {
    // Tested first because taking more from a span than it holds is undefined. With 10 bytes,
    // sizes {4, 6} leave 6, then 0, and succeed; {4, 7} stop here at the second piece; {4, 5}
    // leave one byte and fail after the loop.
    if (size > plain.size()) return std::nullopt;
    std::optional<SealedFrame> frame = sealer->Seal(plain.first(size));
    if (!frame) return std::nullopt;
    frames.push_back(std::move(*frame));
    plain = plain.subspan(size);
  }
  if (!plain.empty()) return std::nullopt;
  return frames;
}

}  // namespace package
