#include "security/package/package_decryptor.h"

#include <windows.h>

#include <new>
#include <optional>

#include "security/package/frame_cipher.h"
#include "security/package/frame_reader.h"
#include "security/package/outcome.h"
#include "security/package/package_format.h"
#include "security/package/plain_file.h"
#include "win32/file_identity.h"
#include "win32/text.h"
#include "win32/unique_handle.h"
#include "win32/wipe.h"

namespace package {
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

// Other processes may go on reading, writing, renaming and deleting the
// package meanwhile.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

const char* MessageOf(Outcome outcome) {
  switch (outcome) {
    case Outcome::kSucceeded:
      break;
    case Outcome::kInvalidPackage:
      return kInvalidPackage;
    case Outcome::kAesUnavailable:
      return kAesUnavailable;
    case Outcome::kKeySetupFailed:
      return kKeySetupFailed;
    case Outcome::kDamaged:
      return kAuthenticationFailed;
    case Outcome::kReadError:
      return kReadFailed;
    case Outcome::kWriteError:
      return kWriteFailed;
    case Outcome::kSameFile:
      return kDestinationIsSource;
  }
  return "";
}

void ThrowUnlessSucceeded(Outcome outcome) {
  if (outcome != Outcome::kSucceeded) throw PackageError(MessageOf(outcome));
}

// Strict: an invalid byte sequence is rejected rather than replaced, and so is
// a NUL, which would silently cut the path short.
std::wstring WidePath(const std::string& path) {
  std::optional<std::wstring> wide;
  if (path.find('\0') == std::string::npos) wide = win32::ToUtf16(path);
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
  const win32::SameFile same = source ? win32::ReaderIsAt(source.get(), before, destination_path)
                                      : win32::CompareFiles(source_path, destination_path);
  return same == win32::SameFile::kYes;
}

// The key is set up once for all frames, and let go before the destination's
// fate is settled.
[[nodiscard]] Outcome DecryptFrames(FrameReader& reader, PlainFile& output,
                                    std::span<uint8_t> key) {
  FrameCipher cipher;
  if (const Outcome started = cipher.Start(key); started != Outcome::kSucceeded) return started;
  const Outcome outcome = reader.ReadFrames(cipher, output);
  return outcome == Outcome::kSucceeded ? output.Finish() : outcome;
}

// Everything is allocated before the destination is opened, so running out
// of memory leaves it as it was.
void Decrypt(const std::string& source, const std::string& destination, std::span<uint8_t> key) {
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

  FileSource bytes(source_file.get());
  FrameReader reader(bytes);
  PlainFile output(destination_path, source_file.get());
  ThrowUnlessSucceeded(reader.ReadSignature());
  const Outcome outcome = DecryptFrames(reader, output, key);
  if (outcome != Outcome::kSucceeded) output.Discard();
  ThrowUnlessSucceeded(outcome);
}

}  // namespace

void DecryptPackageFile(const std::string& source, const std::string& destination,
                        std::span<const std::uint8_t> key) {
  if (key.size() != kPackageKeySize) throw PackageError(kInvalidKey);
  try {
    // CNG takes the key through a mutable pointer: the one copy of it, wiped
    // however the call ends.
    win32::WipedBytes key_copy(key.begin(), key.end());
    Decrypt(source, destination, key_copy);
  } catch (const std::bad_alloc&) {
    throw PackageError(kOutOfMemoryMessage);
  }
}

}  // namespace package
