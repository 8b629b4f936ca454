#ifndef VANTORLEX_WIN32_CREDENTIAL_H_
#define VANTORLEX_WIN32_CREDENTIAL_H_

#include <windows.h>
#include <wincred.h>

#include "win32/unique_handle.h"

namespace win32 {

// A record that CredReadW handed out; users link advapi32.
using CredentialRecord = UniqueHandle<PCREDENTIALW, &CredFree>;

}  // namespace win32

#endif  // VANTORLEX_WIN32_CREDENTIAL_H_
