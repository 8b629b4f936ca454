#ifndef VANTORLEX_SECURITY_PACKAGE_OUTCOME_H_
#define VANTORLEX_SECURITY_PACKAGE_OUTCOME_H_

namespace package {

// How a step on the way from a package to its plain file went. Failures are
// values inside the package code, each with its message; only
// DecryptPackageFile turns one into an exception, for the channel.
enum class Outcome {
  kSucceeded,
  kInvalidPackage,  // no signature, or no package to read
  kAesUnavailable,
  kKeySetupFailed,
  // Buffers of a frame to seal that differ in length, or a length its
  // header cannot say: the caller's mistake, never a package's.
  kInvalidLength,
  kDamaged,  // a frame that does not open, or a package cut short
  kReadError,
  kWriteError,
  kSameFile,          // the destination is the package
  kNotAFile,          // the destination is a device or a pipe, which cannot hold a file
  kDestinationInUse,  // another program holds the destination and does not let go
};

}  // namespace package

#endif  // VANTORLEX_SECURITY_PACKAGE_OUTCOME_H_
