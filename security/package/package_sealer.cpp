#include "tests/support/package_sealer.h"

#include <windows.h>
#include <bcrypt.h>

#include <stdexcept>

#include "security/package_format.h"
#include "win32/status.h"

namespace test_support {
namespace {

void Check(NTSTATUS status, const char* what) {
  if (!win32::NtSucceeded(status)) throw std::runtime_error(what);
}

void Append(Bytes& bytes, std::span<const std::uint8_t> more) {
  bytes.insert(bytes.end(), more.begin(), more.end());
}

BCRYPT_AUTHENTICATED_CIPHER_MODE_INFO AuthInfo(const Bytes& nonce, const Bytes& tag) {
  BCRYPT_AUTHENTICATED_CIPHER_MODE_INFO info;
  BCRYPT_INIT_AUTH_MODE_INFO(info);
  info.pbNonce = const_cast<PUCHAR>(nonce.data());
  info.cbNonce = static_cast<ULONG>(nonce.size());
  info.pbAuthData = const_cast<PUCHAR>(security::FrameAssociatedData.data());
  info.cbAuthData = security::FrameAssociatedData.size();
  info.pbTag = const_cast<PUCHAR>(tag.data());
  info.cbTag = static_cast<ULONG>(tag.size());
  return info;
}

}  // namespace

FrameSealer::FrameSealer(const Bytes& key) {
  static constexpr wchar_t kGcm[] = BCRYPT_CHAIN_MODE_GCM;
  Check(BCryptOpenAlgorithmProvider(provider_.put(), BCRYPT_AES_ALGORITHM, nullptr, 0),
        "AES provider");
  Check(BCryptSetProperty(provider_.get(), BCRYPT_CHAINING_MODE,
                          reinterpret_cast<PUCHAR>(const_cast<wchar_t*>(kGcm)), sizeof(kGcm), 0),
        "GCM mode");
  Bytes key_bytes = key;
  Check(BCryptGenerateSymmetricKey(provider_.get(), key_.put(), nullptr, 0, key_bytes.data(),
                                   static_cast<ULONG>(key_bytes.size()), 0),
        "AES key");
}

SealedFrame FrameSealer::Seal(std::span<const std::uint8_t> plain) const {
  return Seal(plain, RandomBytes(security::kFrameNonceSize));
}

SealedFrame FrameSealer::Seal(std::span<const std::uint8_t> plain,
                              std::span<const std::uint8_t> nonce) const {
  SealedFrame frame{Bytes(nonce.begin(), nonce.end()), Bytes(security::kFrameTagSize),
                    Bytes(plain.size())};
  BCRYPT_AUTHENTICATED_CIPHER_MODE_INFO info = AuthInfo(frame.nonce, frame.tag);
  ULONG count = 0;
  Check(BCryptEncrypt(key_.get(), const_cast<PUCHAR>(plain.data()),
                      static_cast<ULONG>(plain.size()), &info, nullptr, 0, frame.ciphertext.data(),
                      static_cast<ULONG>(frame.ciphertext.size()), &count, 0),
        "AES-GCM seal");
  return frame;
}

bool FrameSealer::Open(const SealedFrame& frame, std::span<std::uint8_t> plain) const {
  BCRYPT_AUTHENTICATED_CIPHER_MODE_INFO info = AuthInfo(frame.nonce, frame.tag);
  ULONG count = 0;
  const NTSTATUS status =
      BCryptDecrypt(key_.get(), const_cast<PUCHAR>(frame.ciphertext.data()),
                    static_cast<ULONG>(frame.ciphertext.size()), &info, nullptr, 0, plain.data(),
                    static_cast<ULONG>(plain.size()), &count, 0);
  return win32::NtSucceeded(status) && count == plain.size();
}

Bytes FrameBytes(const SealedFrame& frame) {
  const auto length = static_cast<std::uint32_t>(frame.ciphertext.size());
  Bytes bytes;
  bytes.reserve(security::kFrameLengthFieldSize + frame.nonce.size() + frame.tag.size() + length);
  for (int shift = 24; shift >= 0; shift -= 8)
    bytes.push_back(static_cast<std::uint8_t>(length >> shift));
  Append(bytes, frame.nonce);
  Append(bytes, frame.tag);
  Append(bytes, frame.ciphertext);
  return bytes;
}

Bytes PackageBytes(const std::vector<SealedFrame>& frames) {
  Bytes bytes(security::PackageSignature.begin(), security::PackageSignature.end());
  for (const SealedFrame& frame : frames) Append(bytes, FrameBytes(frame));
  return bytes;
}

std::vector<SealedFrame> SealPieces(const Bytes& key, std::span<const std::uint8_t> plain,
                                    const std::vector<std::size_t>& sizes) {
  const FrameSealer sealer(key);
  std::vector<SealedFrame> frames;
  for (std::size_t size : sizes) {
    frames.push_back(sealer.Seal(plain.first(size)));
    plain = plain.subspan(size);
  }
  if (!plain.empty()) throw std::logic_error("piece sizes do not add up to the content");
  return frames;
}

Bytes RandomBytes(std::size_t count) {
  Bytes bytes(count);
  Check(BCryptGenRandom(nullptr, bytes.data(), static_cast<ULONG>(count),
                        BCRYPT_USE_SYSTEM_PREFERRED_RNG),
        "random bytes");
  return bytes;
}

}  // namespace test_support
