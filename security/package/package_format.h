#ifndef VANTORLEX_SECURITY_PACKAGE_FORMAT_H_
#define VANTORLEX_SECURITY_PACKAGE_FORMAT_H_

#include <array>
#include <cstddef>
#include <cstdint>

namespace security {

// An encrypted package: the signature, then frames back to back up to the
// end of the file. A frame is a big-endian 32-bit ciphertext length L, a
// 12-byte nonce, a 16-byte tag and L ciphertext bytes, sealed on its own
// with AES-256-GCM under the package key.
inline constexpr std::array<uint8_t, 8> PackageSignature = {'V', 'X', 'E', 'X',
                                                            'E', '0', '1', '\n'};

// Associated data of every frame; producers must seal with the same bytes.
inline constexpr std::array<uint8_t, 7> FrameAssociatedData = {'V', 'X', 'E', 'X', 'E', '0', '1'};

inline constexpr uint32_t MaxFrameLength = 1048576;

inline constexpr size_t kFrameLengthFieldSize = 4;
inline constexpr size_t kFrameNonceSize = 12;
inline constexpr size_t kFrameTagSize = 16;
inline constexpr size_t kPackageKeySize = 32;

// The bytes of a frame before its ciphertext, and of the largest frame.
inline constexpr size_t kFrameHeaderSize = kFrameLengthFieldSize + kFrameNonceSize + kFrameTagSize;
inline constexpr size_t kMaxFrameSize = kFrameHeaderSize + MaxFrameLength;

}  // namespace security

#endif  // VANTORLEX_SECURITY_PACKAGE_FORMAT_H_
