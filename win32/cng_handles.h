#ifndef VANTORLEX_WIN32_CNG_HANDLES_H_
#define VANTORLEX_WIN32_CNG_HANDLES_H_

#include <windows.h>
#include <bcrypt.h>

#include "win32/unique_handle.h"

namespace win32 {

// The one close function that takes more than the handle.
inline void CloseAlgorithmProvider(BCRYPT_ALG_HANDLE handle) {
  BCryptCloseAlgorithmProvider(handle, 0);
}

// CNG's algorithm providers, keys and hashes; users link bcrypt.
using AlgorithmHandle = UniqueHandle<BCRYPT_ALG_HANDLE, &CloseAlgorithmProvider>;
using KeyHandle = UniqueHandle<BCRYPT_KEY_HANDLE, &BCryptDestroyKey>;
using HashHandle = UniqueHandle<BCRYPT_HASH_HANDLE, &BCryptDestroyHash>;

}  // namespace win32

#endif  // VANTORLEX_WIN32_CNG_HANDLES_H_
