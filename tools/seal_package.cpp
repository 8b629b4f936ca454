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
#include <variant>
#include <vector>

#include "security/package/package_format.h"
#include "security/package/package_sealer.h"
#include "text/hex.h"
#include "win32/file_errors.h"
#include "win32/file_identity.h"
#include "win32/text.h"
#include "win32/unique_handle.h"

namespace {

using package::Bytes;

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

// The whole file, or why it cannot be read.
std::variant<Bytes, std::string> ReadWhole(const std::wstring& path) {
  const win32::FileHandle file(CreateFileW(path.c_str(), GENERIC_READ,
                                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                           nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return LastErrorAt(path);
  Bytes content;
  for (;;) {
    const size_t start = content.size();
    content.resize(start + kChunk);
    DWORD read = 0;
    if (!ReadFile(file.get(), content.data() + start, kChunk, &read, nullptr))
      return LastErrorAt(path);
    content.resize(start + read);
    if (read == 0) return content;
  }
}

// A new file that holds `content` once this returns nothing; why not otherwise.
std::optional<std::string> WriteNew(const std::wstring& path, const Bytes& content) {
  win32::FileHandle file(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                     FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return LastErrorAt(path);
  for (size_t done = 0; done < content.size();) {
    const DWORD chunk = static_cast<DWORD>(std::min<size_t>(content.size() - done, kChunk));
    DWORD written = 0;
    if (!WriteFile(file.get(), content.data() + done, chunk, &written, nullptr))
      return LastErrorAt(path);
    done += written;
  }
  if (!CloseHandle(file.release())) return LastErrorAt(path);
  return std::nullopt;
}

// Written beside the package under a name of its own, then moved over it:
// an earlier package stays as it was unless the new one is written whole, and
// nothing half written is left behind. Why not, when it fails.
std::optional<std::string> WritePackage(const std::wstring& path, const Bytes& package) {
  // Windows refuses to replace a read-only file; Wine, run as root, would not.
  const DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0)
    return win32::FileErrorReason(ERROR_ACCESS_DENIED, path);
  const std::wstring partial = path + L".sealing-" + std::to_wstring(GetCurrentProcessId());
  std::optional<std::string> failure = WriteNew(partial, package);
  if (!failure && !MoveFileExW(partial.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING))
    failure = LastErrorAt(path);
  if (failure) DeleteFileW(partial.c_str());
  return failure;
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

  std::variant<Bytes, std::string> read = ReadWhole(plain_path);
  if (const auto* reason = std::get_if<std::string>(&read))
    return Fail("cannot read the plain file " + plain_name + ": " + *reason);
  const Bytes plain = std::move(std::get<Bytes>(read));
  // Any other spelling of the plain file (letter case, a link) would be
  // emptied before it was sealed.
  switch (win32::CompareFiles(plain_path, package_path)) {
    case win32::SameFile::kYes:
      return Fail(package_name + " is the plain file itself; sealing into it would destroy it");
    case win32::SameFile::kCannotTell:
      return Fail(package_name +
                  " cannot be told apart from the plain file while another program holds one of "
                  "them open; sealing into it could destroy it");
    case win32::SameFile::kNo:
      break;
  }

  std::vector<size_t> sizes;
  for (size_t left = plain.size(); left > 0; left -= sizes.back()) {
    sizes.push_back(std::min<size_t>(left, package::kMaxFrameLength));
  }
  const std::optional<std::vector<package::SealedFrame>> frames =
      package::SealPieces(*key, plain, sizes);
  if (!frames) return Fail("cannot seal: the system's AES-GCM is unavailable");
  if (const std::optional<std::string> reason =
          WritePackage(package_path, package::PackageBytes(*frames)))
    return Fail("cannot write the package " + package_name + ": " + *reason);
  std::printf("Sealed %s into %s: %zu bytes in %zu frame%s.\n", plain_name.c_str(),
              package_name.c_str(), plain.size(), sizes.size(), sizes.size() == 1 ? "" : "s");
  return 0;
}
