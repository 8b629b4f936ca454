#ifndef VANTORLEX_TESTS_SUPPORT_CREDENTIAL_SEAM_H_
#define VANTORLEX_TESTS_SUPPORT_CREDENTIAL_SEAM_H_

#include <windows.h>
#include <wincred.h>

#include "tests/support/import_patch.h"

namespace test_support {

// CredWriteW as the code linked into this executable reaches it, through the
// import table, while the seam lives: the blob of each record is copied at
// the call, and with `refuse` every record is refused as a store does that
// cannot take it (ERROR_NO_SUCH_LOGON_SESSION). One seam at a time.
class ScopedCredWriteSeam {
 public:
  explicit ScopedCredWriteSeam(bool refuse);
  ~ScopedCredWriteSeam();
  ScopedCredWriteSeam(const ScopedCredWriteSeam&) = delete;
  ScopedCredWriteSeam& operator=(const ScopedCredWriteSeam&) = delete;

  bool patched() const { return patch_.patched(); }
  // The blob of the last record handed over; no place when none was.
  const SeenBuffer& written_blob() const { return written_blob_; }

 private:
  static BOOL WINAPI Write(PCREDENTIALW record, DWORD flags);

  static inline ScopedCredWriteSeam* seam_ = nullptr;
  const bool refuse_;
  SeenBuffer written_blob_;
  ScopedImportPatch patch_;
};

}  // namespace test_support

#endif  // VANTORLEX_TESTS_SUPPORT_CREDENTIAL_SEAM_H_
