#include "security/package/frame_cipher.h"

#include <windows.h>
#include <bcrypt.h>

#include "win32/status.h"

namespace package {
namespace {

// CNG takes mutable pointers; it writes only the tag, and only when sealing.
BCRYPT_AUTHENTICATED_CIPHER_MODE_INFO AuthInfo(const FrameHeader& header) {
  // The structure borrows the header's nonce and tag instead of copying them, so the header must
  // stay alive and in place until the CNG call returns.
  BCRYPT_AUTHENTICATED_CIPHER_MODE_INFO info;
  BCRYPT_INIT_AUTH_MODE_INFO(info);
  info.pbNonce = const_cast<PUCHAR>(header.nonce.data());
  info.cbNonce = kFrameNonceSize;
  info.pbAuthData = const_cast<PUCHAR>(kFrameAssociatedData.data());
  info.cbAuthData = kFrameAssociatedData.size();
  info.pbTag = const_cast<PUCHAR>(header.tag.data());
  info.cbTag = kFrameTagSize;
  return info;
}

}  // namespace

Outcome FrameCipher::Start(std::span<uint8_t> key) {
  static constexpr wchar_t kGcm[] = BCRYPT_CHAIN_MODE_GCM;
  if (!win32::NtSucceeded(
          BCryptOpenAlgorithmProvider(provider_.put(), BCRYPT_AES_ALGORITHM, nullptr, 0))) {
    return Outcome::kAesUnavailable;
  }
  // The chaining mode is set on the provider before the key is generated, because the key takes
  // its mode from there. The size counts the whole array in bytes, terminator included.
  if (!win32::NtSucceeded(BCryptSetProperty(provider_.get(), BCRYPT_CHAINING_MODE,
                                            reinterpret_cast<PUCHAR>(const_cast<wchar_t*>(kGcm)),
                                            sizeof(kGcm), 0)) ||
      !win32::NtSucceeded(BCryptGenerateSymmetricKey(provider_.get(), key_.put(), nullptr, 0,
                                                     key.data(), static_cast<ULONG>(key.size()),
                                                     0))) {
    provider_.reset();
    return Outcome::kKeySetupFailed;
  }
  return Outcome::kSucceeded;
}

Outcome FrameCipher::Open(const FrameHeader& header, std::span<const uint8_t> ciphertext,
                          std::span<uint8_t> plain) const {
  if (ciphertext.size() != header.length || plain.size() != header.length) {
    return Outcome::kDamaged;
  }
  BCRYPT_AUTHENTICATED_CIPHER_MODE_INFO info = AuthInfo(header);
  const ULONG length = header.length;
  ULONG count = 0;
  const NTSTATUS status = BCryptDecrypt(key_.get(), const_cast<PUCHAR>(ciphertext.data()), length,
                                        &info, nullptr, 0, plain.data(), length, &count, 0);
  return win32::NtSucceeded(status) && count == length ? Outcome::kSucceeded : Outcome::kDamaged;
}

Outcome FrameCipher::Seal(std::span<const uint8_t> plain, FrameHeader& header,
                          std::span<uint8_t> ciphertext) const {
  if (ciphertext.size() != plain.size() || plain.size() > UINT32_MAX) {
    return Outcome::kInvalidLength;
  }
  header.length = static_cast<uint32_t>(plain.size());
  BCRYPT_AUTHENTICATED_CIPHER_MODE_INFO info = AuthInfo(header);
  const ULONG length = header.length;
  ULONG count = 0;
  const NTSTATUS status = BCryptEncrypt(key_.get(), const_cast<PUCHAR>(plain.data()), length, &info,
                                        nullptr, 0, ciphertext.data(), length, &count, 0);
  return win32::NtSucceeded(status) && count == length ? Outcome::kSucceeded
                                                       : Outcome::kAesUnavailable;
}

}  // namespace package
