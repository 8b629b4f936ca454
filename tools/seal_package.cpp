// Seals a plain file into an encrypted package, for demonstrations and test
// packages:
//   seal_package.exe KEY_HEX PLAIN_FILE PACKAGE_FILE
// The key is 64 hex digits; the content is cut into frames of the largest
// allowed length, each under a fresh random nonce.

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "security/package_format.h"
#include "tests/support/package_sealer.h"
#include "win32/text.h"

namespace {

using test_support::Bytes;

// For messages only: what is not UTF-16 shows as nothing.
std::string Utf8(const wchar_t* text) { return win32::WideToUtf8(text).value_or(std::string()); }

int Fail(const std::string& message) {
  std::fprintf(stderr, "seal_package: %s\n", message.c_str());
  return 1;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 4) {
    std::fprintf(stderr,
                 "usage: seal_package KEY_HEX PLAIN_FILE PACKAGE_FILE  (KEY_HEX: 64 hex digits)\n");
    return 2;
  }
  const std::optional<Bytes> key = win32::FromHex(Utf8(argv[1]));
  if (!key || key->size() != security::kPackageKeySize)
    return Fail("the key must be 64 hex digits (32 bytes)");

  std::ifstream in(std::filesystem::path(argv[2]), std::ios::binary);
  if (!in) return Fail("cannot read the plain file " + Utf8(argv[2]));
  const Bytes plain((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());

  std::vector<size_t> sizes;
  for (size_t left = plain.size(); left > 0; left -= sizes.back()) {
    sizes.push_back(std::min<size_t>(left, security::MaxFrameLength));
  }
  const Bytes package = test_support::PackageBytes(test_support::SealPieces(*key, plain, sizes));

  const std::filesystem::path package_path(argv[3]);
  std::ofstream out(package_path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(package.data()),
            static_cast<std::streamsize>(package.size()));
  out.close();
  if (!out) {
    // A package cut short would only fail later, far from its cause.
    std::error_code ignored;
    std::filesystem::remove(package_path, ignored);
    return Fail("cannot write the package " + Utf8(argv[3]));
  }
  std::printf("%zu bytes in %zu frame%s\n", plain.size(), sizes.size(),
              sizes.size() == 1 ? "" : "s");
  return 0;
}
