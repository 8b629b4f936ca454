/*
 * Stands in for CredWriteW, copying each record's blob before it either refuses the record or
 * forwards it to the original.
 */
#include "tests/support/credential_seam.h"

namespace test_support {

ScopedCredWriteSeam::ScopedCredWriteSeam(bool refuse)
    : refuse_(refuse), patch_(L"advapi32.dll", "CredWriteW", reinterpret_cast<void*>(&Write)) {
  seam_ = this;
}

ScopedCredWriteSeam::~ScopedCredWriteSeam() { seam_ = nullptr; }

BOOL WINAPI ScopedCredWriteSeam::Write(PCREDENTIALW record, DWORD flags) {
  // Copied before the refusal, so that a refused record's blob can be examined too.
  seam_->written_blob_ = SeenBuffer(record->CredentialBlob, record->CredentialBlobSize);
  if (seam_->refuse_) {
    SetLastError(ERROR_NO_SUCH_LOGON_SESSION);
    return FALSE;
  }
  return seam_->patch_.original<decltype(&CredWriteW)>()(record, flags);
}

}  // namespace test_support
