#include "security/package_decryptor.h"

#include <windows.h>
#include <bcrypt.h>

#include <algorithm>
#include <array>
#include <climits>
#include <new>
#include <optional>
#include <span>

#include "security/package_format.h"
#include "win32/status.h"
#include "win32/unique_handle.h"

namespace security {
namespace {

constexpr char kInvalidKey[] = "Invalid AES key";
constexpr char kInvalidPath[] = "Invalid path";
constexpr char kDestinationIsSource[] = "Destination is the source package";
constexpr char kInvalidPackage[] = "Invalid encrypted package";
constexpr char kAesUnavailable[] = "AES unavailable";
constexpr char kKeySetupFailed[] = "AES key setup failed";
constexpr char kAuthenticationFailed[] = "Package authentication failed";
constexpr char kWriteFailed[] = "Package write failed";

// Other processes may go on reading and writing both files meanwhile.
constexpr DWORD kShareReadWrite = FILE_SHARE_READ | FILE_SHARE_WRITE;

constexpr size_t kFrameHeaderSize = FrameNonceSize + FrameTagSize;

enum class Outcome { kComplete, kDamaged, kWriteFailed, kOutOfMemory };

// CNG takes the key through a mutable pointer, so the call works on a copy of
// its own, wiped on every way out.
class KeyCopy {
 public:
  explicit KeyCopy(const std::vector<uint8_t>& key) { std::copy_n(key.begin(), bytes_.size(), bytes_.begin()); }
  ~KeyCopy() { SecureZeroMemory(bytes_.data(), bytes_.size()); }
  KeyCopy(const KeyCopy&) = delete;
  KeyCopy& operator=(const KeyCopy&) = delete;

  PUCHAR data() { return bytes_.data(); }
  ULONG size() const { return static_cast<ULONG>(bytes_.size()); }

 private:
  std::array<uint8_t, PackageKeySize> bytes_{};
};

// The buffers of one frame: the sealed bytes after its length field (nonce,
// tag, ciphertext) and the plain piece. They serve the whole call and only
// grow: a fresh megabyte per frame costs far more than decrypting it. The
// plain buffer is wiped after every write and on every way out, since a
// frame that fails to authenticate may leave plain bytes in it too.
class FrameBuffers {
 public:
  FrameBuffers() = default;
  ~FrameBuffers() { WipePlain(); }
  FrameBuffers(const FrameBuffers&) = delete;
  FrameBuffers& operator=(const FrameBuffers&) = delete;

  // Throws std::bad_alloc when memory runs out.
  void Fit(size_t length) {
    if (length > plain_.size()) {
      WipePlain();
      // The old buffers go before the new ones come.
      std::vector<uint8_t>().swap(plain_);
      std::vector<uint8_t>().swap(sealed_);
      sealed_.resize(kFrameHeaderSize + length);
      plain_.resize(length);
    }
    length_ = length;
  }

  std::span<uint8_t> sealed() { return std::span(sealed_).first(kFrameHeaderSize + length_); }
  std::span<uint8_t> plain() { return std::span(plain_).first(length_); }

  void WipePlain() { SecureZeroMemory(plain_.data(), plain_.size()); }

 private:
  std::vector<uint8_t> sealed_;
  std::vector<uint8_t> plain_;
  size_t length_ = 0;
};

// Strict: an invalid byte sequence is rejected rather than replaced, and so is
// a NUL, which would silently cut the path short.
std::wstring WidePath(const std::string& path) {
  if (path.empty()) return {};
  if (path.size() > INT_MAX || path.find('\0') != std::string::npos) throw PackageError(kInvalidPath);
  const int size = static_cast<int>(path.size());
  const int length = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path.data(), size, nullptr, 0);
  if (length <= 0) throw PackageError(kInvalidPath);
  std::wstring wide(length, L'\0');
  MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path.data(), size, wide.data(), length);
  return wide;
}

// The number of bytes read until the buffer is full or the file ends; none
// when reading fails (a source that did not open included).
std::optional<size_t> ReadUpTo(HANDLE file, std::span<uint8_t> buffer) {
  size_t total = 0;
  while (total < buffer.size()) {
    DWORD count = 0;
    if (!ReadFile(file, buffer.data() + total, static_cast<DWORD>(buffer.size() - total), &count, nullptr)) {
      return std::nullopt;
    }
    if (count == 0) break;
    total += count;
  }
  return total;
}

bool WriteAll(HANDLE file, std::span<const uint8_t> bytes) {
  DWORD count = 0;
  return WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &count, nullptr) && count == bytes.size();
}

// A package is a disk file: a pipe or a device may never end, and reading it
// would block the UI for good. A failure to open shows at the first read.
win32::FileHandle OpenSource(const std::wstring& path) {
  win32::FileHandle file = win32::OwnFileHandle(CreateFileW(path.c_str(), GENERIC_READ, kShareReadWrite, nullptr,
                                                            OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  if (file && GetFileType(file.get()) != FILE_TYPE_DISK) throw PackageError(kInvalidPackage);
  return file;
}

struct FileIdentity {
  DWORD volume;
  DWORD index_high;
  DWORD index_low;
  bool operator==(const FileIdentity&) const = default;
};

// Asks for attributes only, which needs no read permission and passes any
// share mode: a package that another process holds without sharing reading
// still shows as itself.
std::optional<FileIdentity> IdentityOf(const std::wstring& path) {
  const win32::FileHandle file = win32::OwnFileHandle(
      CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                  OPEN_EXISTING, 0, nullptr));
  BY_HANDLE_FILE_INFORMATION info;
  if (!file || !GetFileInformationByHandle(file.get(), &info)) return std::nullopt;
  return FileIdentity{info.dwVolumeSerialNumber, info.nFileIndexHigh, info.nFileIndexLow};
}

// Any spelling of one path (case, relative, ".\", a hard link) names the same
// volume and file index; truncating it would destroy the package.
bool NameOneFile(const std::wstring& source, const std::wstring& destination) {
  const std::optional<FileIdentity> source_identity = IdentityOf(source);
  return source_identity && source_identity == IdentityOf(destination);
}

win32::FileHandle OpenDestination(const std::wstring& path) {
  win32::FileHandle file = win32::OwnFileHandle(CreateFileW(path.c_str(), GENERIC_WRITE, kShareReadWrite, nullptr,
                                                            CREATE_ALWAYS, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  if (!file) throw PackageError(kWriteFailed);
  return file;
}

bool HasSignature(HANDLE source) {
  std::array<uint8_t, PackageSignature.size()> bytes{};
  return ReadUpTo(source, bytes) == bytes.size() && bytes == PackageSignature;
}

win32::AlgorithmHandle OpenAesProvider() {
  win32::AlgorithmHandle provider;
  if (!win32::NtSucceeded(BCryptOpenAlgorithmProvider(provider.put(), BCRYPT_AES_ALGORITHM, nullptr, 0))) {
    throw PackageError(kAesUnavailable);
  }
  return provider;
}

// On failure the provider is closed as the error leaves the caller.
win32::KeyHandle MakeGcmKey(BCRYPT_ALG_HANDLE provider, KeyCopy& key) {
  static constexpr wchar_t kGcm[] = BCRYPT_CHAIN_MODE_GCM;
  win32::KeyHandle handle;
  if (!win32::NtSucceeded(BCryptSetProperty(provider, BCRYPT_CHAINING_MODE,
                                            reinterpret_cast<PUCHAR>(const_cast<wchar_t*>(kGcm)), sizeof(kGcm), 0)) ||
      !win32::NtSucceeded(
          BCryptGenerateSymmetricKey(provider, handle.put(), nullptr, 0, key.data(), key.size(), 0))) {
    throw PackageError(kKeySetupFailed);
  }
  return handle;
}

uint32_t DecodeLength(const std::array<uint8_t, FrameLengthFieldSize>& field) {
  return uint32_t{field[0]} << 24 | uint32_t{field[1]} << 16 | uint32_t{field[2]} << 8 | uint32_t{field[3]};
}

// Every frame is a message of its own.
bool OpenFrame(BCRYPT_KEY_HANDLE key, std::span<uint8_t> sealed, std::span<uint8_t> plain) {
  BCRYPT_AUTHENTICATED_CIPHER_MODE_INFO info;
  BCRYPT_INIT_AUTH_MODE_INFO(info);
  info.pbNonce = sealed.data();
  info.cbNonce = FrameNonceSize;
  info.pbAuthData = const_cast<PUCHAR>(FrameAssociatedData.data());
  info.cbAuthData = FrameAssociatedData.size();
  info.pbTag = sealed.data() + FrameNonceSize;
  info.cbTag = FrameTagSize;
  const std::span<uint8_t> ciphertext = sealed.subspan(kFrameHeaderSize);
  const ULONG length = static_cast<ULONG>(plain.size());
  ULONG count = 0;
  const NTSTATUS status =
      BCryptDecrypt(key, ciphertext.data(), length, &info, nullptr, 0, plain.data(), length, &count, 0);
  return win32::NtSucceeded(status) && count == length;
}

Outcome DecryptFrames(HANDLE source, HANDLE destination, BCRYPT_KEY_HANDLE key) {
  FrameBuffers buffers;
  for (;;) {
    std::array<uint8_t, FrameLengthFieldSize> field{};
    const std::optional<size_t> field_count = ReadUpTo(source, field);
    if (field_count == 0u) return Outcome::kComplete;
    if (field_count != field.size()) return Outcome::kDamaged;

    const uint32_t length = DecodeLength(field);
    if (length == 0 || length > MaxFrameLength) return Outcome::kDamaged;

    try {
      buffers.Fit(length);
    } catch (const std::bad_alloc&) {
      return Outcome::kOutOfMemory;
    }
    if (ReadUpTo(source, buffers.sealed()) != buffers.sealed().size()) return Outcome::kDamaged;
    if (!OpenFrame(key, buffers.sealed(), buffers.plain())) return Outcome::kDamaged;

    const bool written = WriteAll(destination, buffers.plain());
    buffers.WipePlain();
    if (!written) return Outcome::kWriteFailed;
  }
}

const char* MessageOf(Outcome outcome) {
  switch (outcome) {
    case Outcome::kWriteFailed:
      return kWriteFailed;
    case Outcome::kOutOfMemory:
      return kOutOfMemoryMessage;
    default:
      return kAuthenticationFailed;
  }
}

}  // namespace

void DecryptPackageFile(const std::string& source, const std::string& destination,
                        const std::vector<std::uint8_t>& key) {
  if (key.size() != PackageKeySize) throw PackageError(kInvalidKey);
  KeyCopy key_copy(key);
  std::wstring source_path;
  std::wstring destination_path;
  try {
    source_path = WidePath(source);
    destination_path = WidePath(destination);
  } catch (const std::bad_alloc&) {
    throw PackageError(kOutOfMemoryMessage);
  }

  if (NameOneFile(source_path, destination_path)) throw PackageError(kDestinationIsSource);
  win32::FileHandle source_file = OpenSource(source_path);
  win32::FileHandle destination_file = OpenDestination(destination_path);
  if (!HasSignature(source_file.get())) throw PackageError(kInvalidPackage);
  win32::AlgorithmHandle provider = OpenAesProvider();
  win32::KeyHandle aes_key = MakeGcmKey(provider.get(), key_copy);

  Outcome outcome = DecryptFrames(source_file.get(), destination_file.get(), aes_key.get());

  aes_key.reset();
  provider.reset();
  if (!CloseHandle(destination_file.release()) && outcome == Outcome::kComplete) outcome = Outcome::kWriteFailed;
  source_file.reset();
  if (outcome == Outcome::kComplete) return;

  // Fails when another process holds the file without delete sharing; the
  // error below is raised all the same.
  DeleteFileW(destination_path.c_str());
  throw PackageError(MessageOf(outcome));
}

}  // namespace security
