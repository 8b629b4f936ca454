#ifndef VANTORLEX_SECURITY_PACKAGE_PACKAGE_DECRYPTOR_H_
#define VANTORLEX_SECURITY_PACKAGE_PACKAGE_DECRYPTOR_H_

#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>

namespace package {

// A package that could not be turned into its plain file; what() is the
// message the UI receives.
class PackageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The message of every memory exhaustion on the way to a plain file.
inline constexpr char kOutOfMemoryMessage[] = "Out of memory";

// Decrypts the package at `source` (UTF-8 path) into the plain file at
// `destination` (UTF-8 path) with a 32-byte AES key. Returns once the plain
// file is complete, on the disk and at the destination's name; throws
// PackageError otherwise, with the destination as it was and no plain byte
// left beside it.
void DecryptPackageFile(const std::string& source, const std::string& destination,
                        std::span<const std::uint8_t> key);

}  // namespace package

#endif  // VANTORLEX_SECURITY_PACKAGE_PACKAGE_DECRYPTOR_H_
