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
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "security/package/package_format.h"
#include "security/package/package_sealer.h"
#include "win32/file_identity.h"
#include "win32/text.h"

namespace {

using package::Bytes;

// For messages only: what is not UTF-16 shows as nothing.
std::string Utf8(const wchar_t* text) { return win32::WideToUtf8(text).value_or(std::string()); }

int Fail(const std::string& message) {
  std::fprintf(stderr, "seal: %s\n", message.c_str());
  return 1;
}

// Written beside the package under a name of its own, then moved over it:
// an earlier package stays as it was unless the new one is written whole, and
// nothing half written is left behind.
[[nodiscard]] bool WritePackage(const std::filesystem::path& path, const Bytes& package) {
  std::filesystem::path partial = path;
  partial += L".sealing-" + std::to_wstring(GetCurrentProcessId());
  std::ofstream out(partial, std::ios::binary | std::ios::trunc);
  if (!out) return false;
  out.write(reinterpret_cast<const char*>(package.data()),
            static_cast<std::streamsize>(package.size()));
  out.close();
  if (out && MoveFileExW(partial.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING)) return true;
  std::error_code ignored;
  std::filesystem::remove(partial, ignored);
  return false;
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

  const std::optional<Bytes> key = win32::FromHex(Utf8(argv[1]));
  if (!key || key->size() != package::kPackageKeySize)
    return Fail("the key must be 64 hex digits (32 bytes)");

  std::ifstream in(std::filesystem::path(plain_path), std::ios::binary);
  if (!in) return Fail("cannot read the plain file " + plain_name);
  const Bytes plain((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // A reader of ours would hide from the sharing check below whether the
  // package is the plain file.
  in.close();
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
  const Bytes sealed = package::PackageBytes(*frames);
  if (!WritePackage(package_path, sealed)) return Fail("cannot write the package " + package_name);
  std::printf("Sealed %s into %s: %zu bytes in %zu frame%s.\n", plain_name.c_str(),
              package_name.c_str(), plain.size(), sizes.size(), sizes.size() == 1 ? "" : "s");
  return 0;
}
