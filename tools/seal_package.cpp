// Seals a plain file into an encrypted package, for demonstrations and test
// packages:
//   seal_package.exe KEY_HEX PLAIN_FILE PACKAGE_FILE [PLAIN_NAME PACKAGE_NAME]
// The key is 64 hex digits; the content is cut into frames of the largest
// allowed length, each under a fresh random nonce. The names, when given, are
// how messages show the two files: as the user typed them, say, where the
// paths are their Windows forms.

#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "security/package/package_format.h"
#include "security/package/package_sealer.h"
#include "security/value_or_reason.h"
#include "text/hex.h"
#include "win32/file_errors.h"
#include "win32/file_identity.h"
#include "win32/replacement_file.h"
#include "win32/text.h"
#include "win32/unique_handle.h"

namespace {

using package::Bytes;
using security::ValueOrReason;

// Whole files move through buffers of this size: ReadFile and WriteFile take
// 32-bit counts.
constexpr DWORD kChunk = 1 << 20;

// For messages only: what is not UTF-16 shows as nothing.
std::string Utf8(const wchar_t* text) { return win32::ToUtf8(text).value_or(std::string()); }

int Fail(const std::string& message) {
  std::fprintf(stderr, "seal: %s\n", message.c_str());
  return 1;
}

// Why the last call on `path` failed; read at once, before another call
// replaces the error.
std::string LastErrorAt(const std::wstring& path) {
  return win32::FileErrorReason(GetLastError(), path);
}

// The plain file, open for reading while the package is made, so that the
// package's name can be told from it: before anything is written and once
// more right before the package takes the name.
struct PlainFile {
  win32::FileHandle file;
  Bytes content;
};

// The whole file, or why it cannot be read.
ValueOrReason<PlainFile> ReadWhole(const std::wstring& path) {
  PlainFile plain{win32::FileHandle(CreateFileW(path.c_str(), GENERIC_READ, win32::kShareAll,
                                                nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                                                nullptr)),
                  {}};
  if (!plain.file) return ValueOrReason<PlainFile>::Failure(LastErrorAt(path));
  for (;;) {
    const size_t start = plain.content.size();
    plain.content.resize(start + kChunk);
    DWORD read = 0;
    if (!ReadFile(plain.file.get(), plain.content.data() + start, kChunk, &read, nullptr))
      return ValueOrReason<PlainFile>::Failure(LastErrorAt(path));
    plain.content.resize(start + read);
    if (read == 0) return plain;
  }
}

// A new file beside the package's name, or why nothing can take that name,
// before any work: a device, a folder or a read-only file among others.
ValueOrReason<win32::ReplacementFile> NewPackageFile(const std::wstring& path) {
  using Result = ValueOrReason<win32::ReplacementFile>;
  win32::ErrorCode error;
  std::optional<win32::ReplacementFile> file =
      win32::ReplacementFile::Create(path, L"sealing", error);
  if (!file) return Result::Failure(win32::FileErrorReason(error.code(), path));
  return std::move(*file);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 4 && argc != 6) {
    std::fprintf(stderr,
                 "usage: seal_package KEY_HEX PLAIN_FILE PACKAGE_FILE [PLAIN_NAME PACKAGE_NAME]  "
                 "(KEY_HEX: 64 hex digits)\n");
    return 2;
  }
  // Lines end in a line feed alone, as the shell that reads them expects.
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
  const std::wstring plain_path = argv[2];
  const std::wstring package_path = argv[3];
  const std::string plain_name = Utf8(argc == 6 ? argv[4] : argv[2]);
  const std::string package_name = Utf8(argc == 6 ? argv[5] : argv[3]);

  const std::optional<Bytes> key = text::FromHex(Utf8(argv[1]));
  if (!key || key->size() != package::kPackageKeySize)
    return Fail("the key must be 64 hex digits (32 bytes)");

  // Taken before the plain file is opened: what the sharing check shows of
  // the package's name before and after tells whether it is the plain file.
  const win32::SameFileWatch watch(package_path);
  const ValueOrReason<PlainFile> read = ReadWhole(plain_path);
  if (!read.has_value())
    return Fail("cannot read the plain file " + plain_name + ": " + read.reason());
  const PlainFile& plain = read.value();
  const std::string is_plain_file =
      package_name + " is the plain file itself; sealing into it would destroy it";
  if (watch.IsWatched(plain.file.get()) == win32::SameFile::kYes) return Fail(is_plain_file);
  const std::string cannot_write = "cannot write the package " + package_name + ": ";
  // Written beside the package's name and moved over it once whole: an
  // earlier package stays as it was unless the new one is written whole.
  ValueOrReason<win32::ReplacementFile> made = NewPackageFile(package_path);
  if (!made.has_value()) return Fail(cannot_write + made.reason());
  win32::ReplacementFile& file = made.value();

  std::vector<size_t> sizes;
  for (size_t left = plain.content.size(); left > 0; left -= sizes.back()) {
    sizes.push_back(std::min<size_t>(left, package::kMaxFrameLength));
  }
  const std::optional<std::vector<package::SealedFrame>> frames =
      package::SealPieces(*key, plain.content, sizes);
  if (!frames) return Fail("cannot seal: the system gave no AES-GCM key or no random nonce");
  const Bytes package = package::PackageBytes(*frames);
  const auto reason = [&](win32::ErrorCode error) {
    return win32::FileErrorReason(error.code(), package_path);
  };
  if (const win32::ErrorCode error = file.Write(package.data(), package.size()))
    return Fail(cannot_write + reason(error));
  if (const win32::ErrorCode error = file.Flush()) return Fail(cannot_write + reason(error));
  if (win32::ReaderOrItsMarkIsAt(plain.file.get(), package_path, win32::EndMarkOf(plain.content)) ==
      win32::SameFile::kYes)
    return Fail(is_plain_file);
  if (const win32::ErrorCode error = file.Replace()) return Fail(cannot_write + reason(error));
  std::printf("Sealed %s into %s: %zu bytes in %zu frame%s.\n", plain_name.c_str(),
              package_name.c_str(), plain.content.size(), sizes.size(),
              sizes.size() == 1 ? "" : "s");
  return 0;
}
