#include "security/package_decryptor.h"

#include <windows.h>
#include <bcrypt.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <span>

#include "security/package_format.h"
#include "win32/cng_handles.h"
#include "win32/file_identity.h"
#include "win32/status.h"
#include "win32/text.h"
#include "win32/unique_handle.h"
#include "win32/wipe.h"

namespace security {
namespace {

constexpr char kInvalidKey[] = "Invalid AES key";
constexpr char kInvalidPath[] = "Invalid path";
constexpr char kDestinationIsSource[] = "Destination is the source package";
constexpr char kInvalidPackage[] = "Invalid encrypted package";
constexpr char kAesUnavailable[] = "AES unavailable";
constexpr char kKeySetupFailed[] = "AES key setup failed";
constexpr char kAuthenticationFailed[] = "Package authentication failed";
constexpr char kReadFailed[] = "Package read failed";
constexpr char kWriteFailed[] = "Package write failed";

// Other processes may go on reading, writing, renaming and deleting both
// files meanwhile.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// How a step, and in the end the call, went; each failure has its message.
enum class Outcome { kSucceeded, kDamaged, kReadError, kWriteError, kSameFile };

// Strict: an invalid byte sequence is rejected rather than replaced, and so is
// a NUL, which would silently cut the path short.
std::wstring WidePath(const std::string& path) {
  if (path.find('\0') != std::string::npos) throw PackageError(kInvalidPath);
  std::optional<std::wstring> wide = win32::Utf8ToWide(path);
  if (!wide) throw PackageError(kInvalidPath);
  return std::move(*wide);
}

// Invalid when it cannot be opened; the caller tells why.
win32::FileHandle OpenSource(const std::wstring& path) {
  return win32::FileHandle(CreateFileW(path.c_str(), GENERIC_READ, kShareAll, nullptr,
                                       OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
}

// Answers the common case before anything is decrypted, also where another
// program keeps the source from being opened. "No" is not final: the
// destination is told apart from the source again before it is cut.
[[nodiscard]] bool IsSourceAt(const win32::FileHandle& source, win32::Sharing before,
                              const std::wstring& source_path,
                              const std::wstring& destination_path) {
  const win32::SameFile same = source
                                   ? win32::ReaderIsAt(source.get(), before, destination_path)
                                   : win32::CompareFiles(source_path, destination_path);
  return same == win32::SameFile::kYes;
}

// Reads the source strictly in sequence through a buffer that holds the
// largest frame, so that every frame lies in one piece in memory and a run of
// small frames costs one file call, not three each.
class SourceReader {
 public:
  explicit SourceReader(HANDLE file)
      : file_(file), buffer_(std::make_unique_for_overwrite<uint8_t[]>(kCapacity)) {}

  // The next `count` bytes (at most a frame's worth), left unread; fewer only
  // where the file ends or reading fails.
  [[nodiscard]] std::span<const uint8_t> Peek(size_t count) {
    if (end_ - begin_ < count) Refill(count);
    return {buffer_.get() + begin_, std::min(count, end_ - begin_)};
  }

  void Skip(size_t count) { begin_ += count; }

  // Whether Peek fell short because a read failed: that is not the end.
  [[nodiscard]] bool failed() const { return failed_; }

 private:
  static constexpr size_t kCapacity = kMaxFrameSize;

  // Only the start of a frame is ever moved: whole frames are read in place.
  // The file ends only where a read succeeds with no byte.
  void Refill(size_t count) {
    std::memmove(buffer_.get(), buffer_.get() + begin_, end_ - begin_);
    end_ -= begin_;
    begin_ = 0;
    while (end_ < count && !failed_) {
      DWORD read = 0;
      failed_ = !ReadFile(file_, buffer_.get() + end_, static_cast<DWORD>(kCapacity - end_), &read,
                          nullptr);
      if (read == 0) return;
      end_ += read;
    }
  }

  HANDLE file_;
  std::unique_ptr<uint8_t[]> buffer_;
  size_t begin_ = 0;
  size_t end_ = 0;
  bool failed_ = false;
};

// Gathers authenticated plain pieces and writes them out in large blocks.
// The destination is opened only when the first piece has authenticated, so
// a call that fails before leaves whatever was there, and it is cut to zero
// only once its handle shows that it is not the source. What has been written
// is wiped, and so is what is left on every way out; only the bytes used,
// never the whole buffer.
class PlainOutput {
 public:
  PlainOutput(const std::wstring& path, HANDLE source)
      : path_(path),
        source_(source),
        buffer_(std::make_unique_for_overwrite<uint8_t[]>(kCapacity)) {}
  ~PlainOutput() { Wipe(); }
  PlainOutput(const PlainOutput&) = delete;
  PlainOutput& operator=(const PlainOutput&) = delete;

  // Space for a piece of `length` bytes behind those gathered, after writing
  // them out if need be; empty when that write fails. The piece is output only
  // once committed; until then, whoever fills the space wipes it on failure.
  [[nodiscard]] std::span<uint8_t> Room(size_t length) {
    if (used_ + length > kCapacity && !Flush()) return {};
    return {buffer_.get() + used_, length};
  }

  // Fails when the destination cannot be made ours.
  [[nodiscard]] Outcome Commit(size_t length) {
    used_ += length;
    return Open();
  }

  // Writes out the rest and closes the destination, made empty if no piece came.
  [[nodiscard]] Outcome Finish() {
    if (const Outcome opened = Open(); opened != Outcome::kSucceeded) return opened;
    return Flush() && CloseHandle(file_.release()) ? Outcome::kSucceeded : Outcome::kWriteError;
  }

  // Leaves no plain byte in a destination this call has cut: it is cut again
  // through our own handle, or overwritten with zeros where another program
  // has it mapped, before it is deleted, which fails while another process
  // holds it without sharing deletion. Only the file this call opened is
  // touched, through its handle, wherever it has been moved meanwhile.
  void Discard() {
    Wipe();
    if (!owned_ || !file_) return;
    if (!CutToZero()) OverwriteWithZeros();
    win32::DeleteOpenFile(file_.get());
    file_.reset();
  }

 private:
  static constexpr size_t kCapacity = MaxFrameLength;

  // Opened without being cut, so that it can first be told apart from the
  // source: cutting the source, by whatever name, destroys the package. A
  // file that only this call made goes again when it cannot be used.
  [[nodiscard]] Outcome Open() {
    if (file_) return Outcome::kSucceeded;
    const win32::Sharing before = win32::WritersOf(source_);
    file_.reset(CreateFileW(path_.c_str(), GENERIC_WRITE | FILE_READ_ATTRIBUTES, kShareAll,
                            nullptr, OPEN_ALWAYS, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!file_) return Outcome::kWriteError;
    const bool created = GetLastError() != ERROR_ALREADY_EXISTS;
    const Outcome claimed = Claim(before);
    if (claimed != Outcome::kSucceeded) {
      if (created) win32::DeleteOpenFile(file_.get());
      file_.reset();
    }
    return claimed;
  }

  // A device such as NUL cannot be the source, a disk file, and has no length
  // to cut. Any other destination is written only when it is shown to be
  // another file than the source, and is not marked read-only.
  [[nodiscard]] Outcome Claim(win32::Sharing before) {
    const DWORD type = GetFileType(file_.get());
    if (type == FILE_TYPE_CHAR || type == FILE_TYPE_PIPE) return Outcome::kSucceeded;
    switch (SameAsSource(before)) {
      case win32::SameFile::kYes:
        return Outcome::kSameFile;
      case win32::SameFile::kCannotTell:
        return Outcome::kWriteError;
      case win32::SameFile::kNo:
        break;
    }
    if (IsReadOnly()) return Outcome::kWriteError;
    owned_ = CutToZero();
    return owned_ ? Outcome::kSucceeded : Outcome::kWriteError;
  }

  // The source is open for reading and the destination now for writing: an
  // open of the destination that denies readers succeeds only when it is
  // another file, and one of the source that denies writers fails only now,
  // after it was tried `before`, when it is the destination. Either tells
  // where another program holds one of the two, unless it holds both.
  [[nodiscard]] win32::SameFile SameAsSource(win32::Sharing before) const {
    if (win32::ReadersOf(file_.get()) == win32::Sharing::kFree) return win32::SameFile::kNo;
    return win32::OrByIdentity(win32::JudgeBySharing(before, win32::WritersOf(source_)),
                               file_.get(), source_);
  }

  // Windows refuses to open such a file for writing; Wine, run by root, does
  // not. Unreadable attributes count as read-only.
  [[nodiscard]] bool IsReadOnly() const {
    FILE_BASIC_INFO info;
    return !GetFileInformationByHandleEx(file_.get(), FileBasicInfo, &info, sizeof(info)) ||
           (info.FileAttributes & FILE_ATTRIBUTE_READONLY) != 0;
  }

  [[nodiscard]] bool CutToZero() {
    FILE_END_OF_FILE_INFO empty{};
    return SetFileInformationByHandle(file_.get(), FileEndOfFileInfo, &empty, sizeof(empty));
  }

  // A file that another program has mapped cannot be cut (error 1224), but
  // its bytes can be written over, from the buffer the plain bytes came from.
  void OverwriteWithZeros() {
    std::fill_n(buffer_.get(), kCapacity, uint8_t{0});
    if (!SetFilePointerEx(file_.get(), LARGE_INTEGER{}, nullptr, FILE_BEGIN)) return;
    for (uint64_t left = written_; left > 0;) {
      const DWORD block = static_cast<DWORD>(std::min<uint64_t>(left, kCapacity));
      DWORD count = 0;
      if (!WriteFile(file_.get(), buffer_.get(), block, &count, nullptr) || count == 0) break;
      left -= count;
    }
    FlushFileBuffers(file_.get());
  }

  [[nodiscard]] bool Flush() {
    DWORD count = 0;
    const bool written =
        WriteFile(file_.get(), buffer_.get(), static_cast<DWORD>(used_), &count, nullptr) &&
        count == used_;
    written_ += count;
    Wipe();
    return written;
  }

  void Wipe() {
    SecureZeroMemory(buffer_.get(), used_);
    used_ = 0;
  }

  const std::wstring& path_;
  const HANDLE source_;  // read by this call: the destination must be another file
  std::unique_ptr<uint8_t[]> buffer_;
  size_t used_ = 0;
  uint64_t written_ = 0;  // bytes in the destination, for overwriting them
  win32::FileHandle file_;
  bool owned_ = false;  // cut by this call: its bytes are ours to erase
};

[[nodiscard]] bool ConsumeSignature(SourceReader& source) {
  const std::span<const uint8_t> bytes = source.Peek(PackageSignature.size());
  if (!std::ranges::equal(bytes, PackageSignature)) return false;
  source.Skip(bytes.size());
  return true;
}

win32::AlgorithmHandle OpenAesProvider() {
  win32::AlgorithmHandle provider;
  if (!win32::NtSucceeded(
          BCryptOpenAlgorithmProvider(provider.put(), BCRYPT_AES_ALGORITHM, nullptr, 0))) {
    throw PackageError(kAesUnavailable);
  }
  return provider;
}

// On failure the provider is closed as the error leaves the caller.
win32::KeyHandle MakeGcmKey(BCRYPT_ALG_HANDLE provider, win32::WipedBytes& key) {
  static constexpr wchar_t kGcm[] = BCRYPT_CHAIN_MODE_GCM;
  win32::KeyHandle handle;
  if (!win32::NtSucceeded(BCryptSetProperty(provider, BCRYPT_CHAINING_MODE,
                                            reinterpret_cast<PUCHAR>(const_cast<wchar_t*>(kGcm)),
                                            sizeof(kGcm), 0)) ||
      !win32::NtSucceeded(BCryptGenerateSymmetricKey(provider, handle.put(), nullptr, 0, key.data(),
                                                     static_cast<ULONG>(key.size()), 0))) {
    throw PackageError(kKeySetupFailed);
  }
  return handle;
}

uint32_t DecodeLength(std::span<const uint8_t> field) {
  return uint32_t{field[0]} << 24 | uint32_t{field[1]} << 16 | uint32_t{field[2]} << 8 |
         uint32_t{field[3]};
}

// Every frame is a message of its own. CNG may have written plain bytes to
// `plain` even when the tag does not verify.
[[nodiscard]] bool OpenFrame(BCRYPT_KEY_HANDLE key, std::span<const uint8_t> frame,
                             std::span<uint8_t> plain) {
  const std::span<const uint8_t> nonce = frame.subspan(kFrameLengthFieldSize, kFrameNonceSize);
  const std::span<const uint8_t> tag =
      frame.subspan(kFrameLengthFieldSize + kFrameNonceSize, kFrameTagSize);
  const std::span<const uint8_t> ciphertext = frame.subspan(kFrameHeaderSize);
  BCRYPT_AUTHENTICATED_CIPHER_MODE_INFO info;
  BCRYPT_INIT_AUTH_MODE_INFO(info);
  info.pbNonce = const_cast<PUCHAR>(nonce.data());
  info.cbNonce = kFrameNonceSize;
  info.pbAuthData = const_cast<PUCHAR>(FrameAssociatedData.data());
  info.cbAuthData = FrameAssociatedData.size();
  info.pbTag = const_cast<PUCHAR>(tag.data());
  info.cbTag = kFrameTagSize;
  const ULONG length = static_cast<ULONG>(plain.size());
  ULONG count = 0;
  const NTSTATUS status = BCryptDecrypt(key, const_cast<PUCHAR>(ciphertext.data()), length, &info,
                                        nullptr, 0, plain.data(), length, &count, 0);
  return win32::NtSucceeded(status) && count == length;
}

// Fewer bytes than a frame needs: the package is cut short, unless reading
// failed.
[[nodiscard]] Outcome Shortfall(const SourceReader& source) {
  return source.failed() ? Outcome::kReadError : Outcome::kDamaged;
}

// Each frame is decrypted straight into the output's free space, where it
// counts as output only once its tag has verified.
[[nodiscard]] Outcome DecryptFrames(SourceReader& source, PlainOutput& output,
                                    BCRYPT_KEY_HANDLE key) {
  for (;;) {
    const std::span<const uint8_t> field = source.Peek(kFrameLengthFieldSize);
    if (field.empty() && !source.failed()) return Outcome::kSucceeded;
    if (field.size() < kFrameLengthFieldSize) return Shortfall(source);

    const uint32_t length = DecodeLength(field);
    if (length == 0 || length > MaxFrameLength) return Outcome::kDamaged;
    const std::span<const uint8_t> frame = source.Peek(kFrameHeaderSize + length);
    if (frame.size() < kFrameHeaderSize + length) return Shortfall(source);

    const std::span<uint8_t> room = output.Room(length);
    if (room.empty()) return Outcome::kWriteError;
    if (!OpenFrame(key, frame, room)) {
      SecureZeroMemory(room.data(), room.size());
      return Outcome::kDamaged;
    }
    if (const Outcome committed = output.Commit(length); committed != Outcome::kSucceeded) {
      return committed;
    }
    source.Skip(frame.size());
  }
}

const char* MessageOf(Outcome outcome) {
  switch (outcome) {
    case Outcome::kReadError:
      return kReadFailed;
    case Outcome::kWriteError:
      return kWriteFailed;
    case Outcome::kSameFile:
      return kDestinationIsSource;
    default:
      return kAuthenticationFailed;
  }
}

// Everything is allocated before the destination is opened, so running out
// of memory leaves it as it was.
void Decrypt(const std::string& source, const std::string& destination, win32::WipedBytes& key) {
  const std::wstring source_path = WidePath(source);
  const std::wstring destination_path = WidePath(destination);
  const win32::Sharing before = win32::ReadersAt(destination_path);
  const win32::FileHandle source_file = OpenSource(source_path);
  // A package is a disk file: a pipe or a device may never end, and reading
  // it would block the UI for good.
  if (source_file && GetFileType(source_file.get()) != FILE_TYPE_DISK) {
    throw PackageError(kInvalidPackage);
  }
  if (IsSourceAt(source_file, before, source_path, destination_path)) {
    throw PackageError(kDestinationIsSource);
  }
  if (!source_file) throw PackageError(kInvalidPackage);
  SourceReader reader(source_file.get());
  PlainOutput output(destination_path, source_file.get());
  if (!ConsumeSignature(reader)) {
    throw PackageError(reader.failed() ? kReadFailed : kInvalidPackage);
  }
  win32::AlgorithmHandle provider = OpenAesProvider();
  win32::KeyHandle aes_key = MakeGcmKey(provider.get(), key);

  Outcome outcome = DecryptFrames(reader, output, aes_key.get());
  if (outcome == Outcome::kSucceeded) outcome = output.Finish();

  aes_key.reset();
  provider.reset();
  if (outcome == Outcome::kSucceeded) return;
  output.Discard();
  throw PackageError(MessageOf(outcome));
}

}  // namespace

void DecryptPackageFile(const std::string& source, const std::string& destination,
                        std::span<const std::uint8_t> key) {
  if (key.size() != kPackageKeySize) throw PackageError(kInvalidKey);
  try {
    // CNG takes the key through a mutable pointer, so the call works on a
    // copy of its own.
    win32::WipedBytes key_copy(key.begin(), key.end());
    Decrypt(source, destination, key_copy);
  } catch (const std::bad_alloc&) {
    throw PackageError(kOutOfMemoryMessage);
  }
}

}  // namespace security
