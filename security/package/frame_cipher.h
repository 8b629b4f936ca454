#ifndef VANTORLEX_SECURITY_PACKAGE_FRAME_CIPHER_H_
#define VANTORLEX_SECURITY_PACKAGE_FRAME_CIPHER_H_

#include <cstdint>
#include <span>

#include "security/package/outcome.h"
#include "security/package/package_format.h"
#include "win32/cng_handles.h"

namespace package {

// One AES-256-GCM key, set up once, that seals and opens frames: every frame
// a message of its own, under its own nonce, with kFrameAssociatedData.
class FrameCipher {
 public:
  // kAesUnavailable or kKeySetupFailed when CNG cannot give the key. CNG
  // takes the key bytes through a mutable pointer.
  [[nodiscard]] Outcome Start(std::span<uint8_t> key);

  // Decrypts header.length ciphertext bytes into `plain`, which holds as
  // many. kDamaged when the tag does not verify, or the lengths differ; CNG
  // may have written to `plain` even then.
  [[nodiscard]] Outcome Open(const FrameHeader& header, std::span<const uint8_t> ciphertext,
                             std::span<uint8_t> plain) const;

  // Encrypts `plain` under header.nonce into `ciphertext`, as many bytes,
  // and sets the header's length and tag. kInvalidLength, with nothing
  // written, when the two differ in length or the header cannot say it;
  // kAesUnavailable when CNG fails.
  [[nodiscard]] Outcome Seal(std::span<const uint8_t> plain, FrameHeader& header,
                             std::span<uint8_t> ciphertext) const;

 private:
  // Declared first, so that it outlives the key made from it.
  win32::AlgorithmHandle provider_;
  win32::KeyHandle key_;
};

}  // namespace package

#endif  // VANTORLEX_SECURITY_PACKAGE_FRAME_CIPHER_H_
