/*
 * Gives UniqueHandle its closers for CNG providers, keys and hashes, so each is released when its
 * owner is reset or leaves scope.
 */
#ifndef VANTORLEX_WIN32_CNG_HANDLES_H_
#define VANTORLEX_WIN32_CNG_HANDLES_H_

#include <windows.h>
#include <bcrypt.h>

#include "win32/unique_handle.h"

namespace win32 {

namespace detail {
// UniqueHandle calls a closer with the handle alone, so the provider's flags argument is filled in
// here as 0.
inline void CloseAlgorithm(BCRYPT_ALG_HANDLE handle) { BCryptCloseAlgorithmProvider(handle, 0); }
inline void DestroyKey(BCRYPT_KEY_HANDLE handle) { BCryptDestroyKey(handle); }
inline void DestroyHash(BCRYPT_HASH_HANDLE handle) { BCryptDestroyHash(handle); }
}  // namespace detail

// CNG's algorithm providers, keys and hashes; users link bcrypt.
using AlgorithmHandle = UniqueHandle<BCRYPT_ALG_HANDLE, detail::CloseAlgorithm>;
using KeyHandle = UniqueHandle<BCRYPT_KEY_HANDLE, detail::DestroyKey>;
using HashHandle = UniqueHandle<BCRYPT_HASH_HANDLE, detail::DestroyHash>;

}  // namespace win32

#endif  // VANTORLEX_WIN32_CNG_HANDLES_H_
