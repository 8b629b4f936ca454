// Seals a plain file into an encrypted package, for demonstrations:
//   seal_package.exe KEY_HEX PLAIN_FILE PACKAGE_FILE
// The key is 64 hex digits; the content is cut into frames of the largest
// allowed length.

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "security/package_format.h"
#include "tests/support/package_sealer.h"

namespace {

using test_support::Bytes;

bool ParseHex(const std::wstring& hex, Bytes& bytes) {
  if (hex.size() % 2 != 0) return false;
  for (size_t i = 0; i < hex.size(); i += 2) {
    const std::wstring pair = hex.substr(i, 2);
    if (pair.find_first_not_of(L"0123456789abcdefABCDEF") != std::wstring::npos) return false;
    bytes.push_back(static_cast<uint8_t>(std::stoul(pair, nullptr, 16)));
  }
  return true;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  Bytes key;
  if (argc != 4 || !ParseHex(argv[1], key) || key.size() != security::PackageKeySize) {
    std::fprintf(stderr, "usage: seal_package KEY_HEX(64 digits) PLAIN_FILE PACKAGE_FILE\n");
    return 2;
  }
  std::ifstream in(std::filesystem::path(argv[2]), std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "seal_package: cannot read the plain file\n");
    return 1;
  }
  const Bytes plain((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());

  std::vector<size_t> sizes;
  for (size_t left = plain.size(); left > 0; left -= sizes.back()) {
    sizes.push_back(std::min<size_t>(left, security::MaxFrameLength));
  }
  const Bytes package = test_support::PackageBytes(test_support::SealPieces(key, plain, sizes));

  std::ofstream out(std::filesystem::path(argv[3]), std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(package.data()), static_cast<std::streamsize>(package.size()));
  out.close();
  if (!out) {
    std::fprintf(stderr, "seal_package: cannot write the package\n");
    return 1;
  }
  return 0;
}
