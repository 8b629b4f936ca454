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
#include "win32/replacement_file.h"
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
constexpr char kNotAFile[] = "Destination cannot hold a file";
constexpr char kDestinationInUse[] = "Destination is in use";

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
    case Outcome::kInvalidLength:  // only sealing answers it, never a package
      return kAuthenticationFailed;
    case Outcome::kReadError:
      return kReadFailed;
    case Outcome::kWriteError:
      return kWriteFailed;
    case Outcome::kSameFile:
      return kDestinationIsSource;
    case Outcome::kNotAFile:
      return kNotAFile;
    case Outcome::kDestinationInUse:
      return kDestinationInUse;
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

class FileSource final : public ByteSource {
 public:
  explicit FileSource(HANDLE file) : file_(file) {}
  [[nodiscard]] Outcome Read(std::span<uint8_t> into, size_t& count) override {
    DWORD read = 0;
    const bool succeeded =
        ReadFile(file_, into.data(), static_cast<DWORD>(into.size()), &read, nullptr);
    count = read;
    return succeeded ? Outcome::kSucceeded : Outcome::kReadError;
  }

 private:
  HANDLE file_;
};

// Invalid when it cannot be opened. A package is a disk file: a pipe or a
// device may never end, and reading it (or opening a FIFO) would block the UI
// for good.
win32::FileHandle OpenSource(const std::wstring& path) {
  const win32::PathKind kind = win32::KindAt(path);
  if (kind != win32::PathKind::kFile && kind != win32::PathKind::kCannotTell) return {};
  win32::FileHandle file(CreateFileW(path.c_str(), GENERIC_READ, win32::kShareAll, nullptr,
                                     OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  if (file && GetFileType(file.get()) != FILE_TYPE_DISK) file.reset();
  return file;
}

// What the destination's name may lead to: nothing yet, a file that may be
// replaced, or NUL. Anything else is refused before anything is decrypted
// (the replacement refuses what appears there later); nothing here opens it
// for reading or writing, which could wait for good on a FIFO.
Outcome CheckDestination(win32::PathKind kind, const std::wstring& path) {
  if (kind == win32::PathKind::kDevice) return Outcome::kNotAFile;
  if (kind == win32::PathKind::kNul || win32::CanReplace(kind, path)) return Outcome::kSucceeded;
  return Outcome::kWriteError;
}

// Answers the common case before anything is decrypted, also where another
// program keeps the source from being opened. "No" is not final: the
// destination is looked at again before it is replaced.
[[nodiscard]] bool IsSourceAt(const win32::FileHandle& source, const win32::SameFileWatch& watch,
                              const std::wstring& source_path,
                              const std::wstring& destination_path) {
  const win32::SameFile same =
      source ? watch.IsWatched(source.get()) : win32::CompareFiles(source_path, destination_path);
  return same == win32::SameFile::kYes;
}

// The key is set up once for all frames, and let go before the plain file
// takes the destination's place.
[[nodiscard]] Outcome DecryptFrames(FrameReader& reader, PlainFile& output,
                                    std::span<uint8_t> key) {
  FrameCipher cipher;
  if (const Outcome started = cipher.Start(key); started != Outcome::kSucceeded) return started;
  const Outcome outcome = reader.ReadFrames(cipher, output);
  return outcome == Outcome::kSucceeded ? output.Complete() : outcome;
}

// The last look before the replacement, for the package put at the
// destination's name meanwhile, or seen through a name that hid it until now
// (a FUSE mirror shows another file to every check but its content). Where
// it cannot tell, the complete plain content takes the name; what cannot
// hold a file by then, the replacement refuses.
[[nodiscard]] Outcome Replace(PlainFile& output, HANDLE source, const std::wstring& destination,
                              const FrameReader::End& end) {
  const win32::ContentMark mark{end.length, end.mark_offset, end.mark};
  if (win32::ReaderOrItsMarkIsAt(source, destination, mark) == win32::SameFile::kYes) {
    return Outcome::kSameFile;
  }
  return output.Replace();
}

// Everything is allocated before the new file is made, so running out of
// memory leaves nothing behind; the destination is touched only by the
// replacement, once the whole package has been authenticated and written.
void Decrypt(const std::string& source, const std::string& destination, std::span<uint8_t> key) {
  const std::wstring source_path = WidePath(source);
  const std::wstring destination_path = WidePath(destination);
  const win32::SameFileWatch watch(destination_path);
  ThrowUnlessSucceeded(CheckDestination(watch.kind(), destination_path));
  const win32::FileHandle source_file = OpenSource(source_path);
  if (IsSourceAt(source_file, watch, source_path, destination_path)) {
    throw PackageError(kDestinationIsSource);
  }
  if (!source_file) throw PackageError(kInvalidPackage);

  FileSource bytes(source_file.get());
  FrameReader reader(bytes);
  PlainFile output(destination_path, watch.kind() == win32::PathKind::kNul);
  ThrowUnlessSucceeded(reader.ReadSignature());
  Outcome outcome = DecryptFrames(reader, output, key);
  if (outcome == Outcome::kSucceeded) {
    outcome = Replace(output, source_file.get(), destination_path, reader.ReadSoFar());
  }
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
