#ifndef VANTORLEX_TESTS_SUPPORT_CNG_SEAM_H_
#define VANTORLEX_TESTS_SUPPORT_CNG_SEAM_H_

#include <windows.h>
#include <bcrypt.h>

#include <array>
#include <cstdint>
#include <functional>
#include <span>

#include "tests/support/import_hook.h"
#include "tests/support/import_patch.h"

namespace test_support {

// CNG as the code linked into this executable reaches it, through the import
// table, while the seam lives: one kind of call can be made to fail with
// STATUS_UNSUCCESSFUL, the providers, keys and hashes that stay open are
// counted, and the input of BCryptHashData is copied at the call. One seam at
// a time; what else goes through the same table (the package sealer) is
// counted too.
class ScopedCngSeam {
 public:
  enum class Fault {
    kNone,
    kOpenProvider,
    kGetProperty,
    kSetProperty,
    kGenerateKey,
    kCreateHash,
    kHashData,
    kFinishHash,
  };

  explicit ScopedCngSeam(Fault fault = Fault::kNone);
  ~ScopedCngSeam();
  ScopedCngSeam(const ScopedCngSeam&) = delete;
  ScopedCngSeam& operator=(const ScopedCngSeam&) = delete;

  // False when one of the calls is not in the import table.
  bool patched() const;
  // The same for the calls that keys need, in an executable that hashes
  // nothing.
  bool patched_for_keys() const;

  int providers_open() const { return providers_open_; }
  int keys_open() const { return keys_open_; }
  int hashes_open() const { return hashes_open_; }
  // The last input hashed; no place when nothing was.
  const SeenBuffer& hashed() const { return hashed_; }

 private:
  static NTSTATUS WINAPI OpenProvider(BCRYPT_ALG_HANDLE* provider, LPCWSTR algorithm,
                                      LPCWSTR implementation, ULONG flags);
  static NTSTATUS WINAPI CloseProvider(BCRYPT_ALG_HANDLE provider, ULONG flags);
  static NTSTATUS WINAPI GetProperty(BCRYPT_HANDLE object, LPCWSTR property, PUCHAR output,
                                     ULONG size, ULONG* result, ULONG flags);
  static NTSTATUS WINAPI SetProperty(BCRYPT_HANDLE object, LPCWSTR property, PUCHAR value,
                                     ULONG size, ULONG flags);
  static NTSTATUS WINAPI GenerateKey(BCRYPT_ALG_HANDLE provider, BCRYPT_KEY_HANDLE* key,
                                     PUCHAR object, ULONG object_size, PUCHAR secret,
                                     ULONG secret_size, ULONG flags);
  static NTSTATUS WINAPI DestroyKey(BCRYPT_KEY_HANDLE key);
  static NTSTATUS WINAPI CreateHash(BCRYPT_ALG_HANDLE provider, BCRYPT_HASH_HANDLE* hash,
                                    PUCHAR object, ULONG object_size, PUCHAR secret,
                                    ULONG secret_size, ULONG flags);
  static NTSTATUS WINAPI DestroyHash(BCRYPT_HASH_HANDLE hash);
  static NTSTATUS WINAPI HashData(BCRYPT_HASH_HANDLE hash, PUCHAR input, ULONG size, ULONG flags);
  static NTSTATUS WINAPI FinishHash(BCRYPT_HASH_HANDLE hash, PUCHAR digest, ULONG size,
                                    ULONG flags);

  // The entries, in the order of the functions above.
  enum Entry {
    kOpenProviderEntry,
    kCloseProviderEntry,
    kGetPropertyEntry,
    kSetPropertyEntry,
    kGenerateKeyEntry,
    kDestroyKeyEntry,
    kCreateHashEntry,
    kDestroyHashEntry,
    kHashDataEntry,
    kFinishHashEntry,
    kEntryCount,
  };

  static constexpr Entry kKeyEntries[] = {kOpenProviderEntry, kCloseProviderEntry,
                                          kSetPropertyEntry, kGenerateKeyEntry, kDestroyKeyEntry};

  template <typename Function>
  static Function Original(Entry entry) {
    return seam_->patches_[entry].original<Function>();
  }
  static bool Fails(Fault fault) { return seam_->fault_ == fault; }

  static inline ScopedCngSeam* seam_ = nullptr;
  const Fault fault_;
  int providers_open_ = 0;
  int keys_open_ = 0;
  int hashes_open_ = 0;
  SeenBuffer hashed_;
  std::array<ScopedImportPatch, kEntryCount> patches_;
};

// BCryptGenRandom as win32::FillRandom finds it, through GetProcAddress in
// this executable's import table, while the seam lives: `fill` answers in
// its place, with a status.
class ScopedRandomSeam {
 public:
  using Fill = std::function<NTSTATUS(std::span<std::uint8_t>)>;
  explicit ScopedRandomSeam(Fill fill);
  ~ScopedRandomSeam();
  ScopedRandomSeam(const ScopedRandomSeam&) = delete;
  ScopedRandomSeam& operator=(const ScopedRandomSeam&) = delete;

  bool patched() const { return hook_.patched(); }

 private:
  static NTSTATUS WINAPI Generate(BCRYPT_ALG_HANDLE algorithm, PUCHAR buffer, ULONG size,
                                  ULONG flags);

  static inline ScopedRandomSeam* seam_ = nullptr;
  Fill fill_;
  ScopedImportHook<decltype(&GetProcAddress)> hook_;
};

}  // namespace test_support

#endif  // VANTORLEX_TESTS_SUPPORT_CNG_SEAM_H_
