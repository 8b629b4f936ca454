/*
 * Puts its own functions in place of the bcrypt.dll calls in this executable's import table, to
 * inject faults, count open handles and answer random requests. The replacements are static and
 * get no object argument, so they find the live seam through seam_, set at the end of the
 * constructor and cleared in the destructor. Those with a fault of their own can fail instead of
 * forwarding to the original kept in patches_. Random numbers take another path: a hooked
 * GetProcAddress hands out Generate, which calls the test's fill.
 */
#include "tests/support/cng_seam.h"

#include <algorithm>
#include <string_view>
#include <utility>

namespace test_support {
namespace {

constexpr NTSTATUS kUnsuccessful = static_cast<NTSTATUS>(0xC0000001);

// NTSTATUS is signed and its top bit marks warnings and errors: 0xC0000001 is negative and so a
// failure, while 0 passes.
bool Succeeded(NTSTATUS status) { return status >= 0; }

ScopedImportPatch Patch(const char* function, auto* replacement) {
  return {L"bcrypt.dll", function, reinterpret_cast<void*>(replacement)};
}

}  // namespace

// The patches must stand in the order of Entry, since Original() picks them by index:
// kGenerateKeyEntry is 4, so BCryptGenerateSymmetricKey comes fifth. patches_ is the last member
// declared, so the fault and the counters are set before the first patch goes in.
ScopedCngSeam::ScopedCngSeam(Fault fault)
    : fault_(fault),
      patches_{{
          Patch("BCryptOpenAlgorithmProvider", &OpenProvider),
          Patch("BCryptCloseAlgorithmProvider", &CloseProvider),
          Patch("BCryptGetProperty", &GetProperty),
          Patch("BCryptSetProperty", &SetProperty),
          Patch("BCryptGenerateSymmetricKey", &GenerateKey),
          Patch("BCryptDestroyKey", &DestroyKey),
          Patch("BCryptCreateHash", &CreateHash),
          Patch("BCryptDestroyHash", &DestroyHash),
          Patch("BCryptHashData", &HashData),
          Patch("BCryptFinishHash", &FinishHash),
      }} {
  seam_ = this;
}

ScopedCngSeam::~ScopedCngSeam() { seam_ = nullptr; }

bool ScopedCngSeam::patched() const {
  return std::all_of(patches_.begin(), patches_.end(),
                     [](const ScopedImportPatch& patch) { return patch.patched(); });
}

// Looks at entries 0, 1, 3, 4 and 5 only, so a missing BCryptGetProperty or hash import does not
// matter here.
bool ScopedCngSeam::patched_for_keys() const {
  return std::all_of(std::begin(kKeyEntries), std::end(kKeyEntries),
                     [this](Entry entry) { return patches_[entry].patched(); });
}

NTSTATUS WINAPI ScopedCngSeam::OpenProvider(BCRYPT_ALG_HANDLE* provider, LPCWSTR algorithm,
                                            LPCWSTR implementation, ULONG flags) {
  // Returns before the original runs: no provider is opened, `provider` stays unwritten and the
  // count does not move.
  if (Fails(Fault::kOpenProvider)) return kUnsuccessful;
  const NTSTATUS status = Original<decltype(&BCryptOpenAlgorithmProvider)>(kOpenProviderEntry)(
      provider, algorithm, implementation, flags);
  if (Succeeded(status)) ++seam_->providers_open_;
  return status;
}

NTSTATUS WINAPI ScopedCngSeam::CloseProvider(BCRYPT_ALG_HANDLE provider, ULONG flags) {
  // Counted by the call, whatever its status. Two opens and one close leave 1; a provider opened
  // before the seam and closed during it leaves -1.
  --seam_->providers_open_;
  return Original<decltype(&BCryptCloseAlgorithmProvider)>(kCloseProviderEntry)(provider, flags);
}

NTSTATUS WINAPI ScopedCngSeam::GetProperty(BCRYPT_HANDLE object, LPCWSTR property, PUCHAR output,
                                           ULONG size, ULONG* result, ULONG flags) {
  if (Fails(Fault::kGetProperty)) return kUnsuccessful;
  return Original<decltype(&BCryptGetProperty)>(kGetPropertyEntry)(object, property, output, size,
                                                                   result, flags);
}

NTSTATUS WINAPI ScopedCngSeam::SetProperty(BCRYPT_HANDLE object, LPCWSTR property, PUCHAR value,
                                           ULONG size, ULONG flags) {
  if (Fails(Fault::kSetProperty)) return kUnsuccessful;
  return Original<decltype(&BCryptSetProperty)>(kSetPropertyEntry)(object, property, value, size,
                                                                   flags);
}

NTSTATUS WINAPI ScopedCngSeam::GenerateKey(BCRYPT_ALG_HANDLE provider, BCRYPT_KEY_HANDLE* key,
                                           PUCHAR object, ULONG object_size, PUCHAR secret,
                                           ULONG secret_size, ULONG flags) {
  if (Fails(Fault::kGenerateKey)) return kUnsuccessful;
  const NTSTATUS status = Original<decltype(&BCryptGenerateSymmetricKey)>(kGenerateKeyEntry)(
      provider, key, object, object_size, secret, secret_size, flags);
  if (Succeeded(status)) ++seam_->keys_open_;
  return status;
}

NTSTATUS WINAPI ScopedCngSeam::DestroyKey(BCRYPT_KEY_HANDLE key) {
  --seam_->keys_open_;
  return Original<decltype(&BCryptDestroyKey)>(kDestroyKeyEntry)(key);
}

NTSTATUS WINAPI ScopedCngSeam::CreateHash(BCRYPT_ALG_HANDLE provider, BCRYPT_HASH_HANDLE* hash,
                                          PUCHAR object, ULONG object_size, PUCHAR secret,
                                          ULONG secret_size, ULONG flags) {
  if (Fails(Fault::kCreateHash)) return kUnsuccessful;
  const NTSTATUS status = Original<decltype(&BCryptCreateHash)>(kCreateHashEntry)(
      provider, hash, object, object_size, secret, secret_size, flags);
  if (Succeeded(status)) ++seam_->hashes_open_;
  return status;
}

NTSTATUS WINAPI ScopedCngSeam::DestroyHash(BCRYPT_HASH_HANDLE hash) {
  --seam_->hashes_open_;
  return Original<decltype(&BCryptDestroyHash)>(kDestroyHashEntry)(hash);
}

// The input is copied before a fault, so that a failing step shows it too.
NTSTATUS WINAPI ScopedCngSeam::HashData(BCRYPT_HASH_HANDLE hash, PUCHAR input, ULONG size,
                                        ULONG flags) {
  // Replaces the copy instead of adding to it: of a message hashed in two calls, only the second
  // part is kept.
  seam_->hashed_ = SeenBuffer(input, size);
  if (Fails(Fault::kHashData)) return kUnsuccessful;
  return Original<decltype(&BCryptHashData)>(kHashDataEntry)(hash, input, size, flags);
}

NTSTATUS WINAPI ScopedCngSeam::FinishHash(BCRYPT_HASH_HANDLE hash, PUCHAR digest, ULONG size,
                                          ULONG flags) {
  if (Fails(Fault::kFinishHash)) return kUnsuccessful;
  return Original<decltype(&BCryptFinishHash)>(kFinishHashEntry)(hash, digest, size, flags);
}

// Only the name decides, not the module, and every other lookup goes on to the real
// GetProcAddress. The pointer handed out leads to Generate, which needs a live seam, so a caller
// must not use it once the seam is gone.
ScopedRandomSeam::ScopedRandomSeam(Fill fill)
    : fill_(std::move(fill)),
      hook_(L"kernel32.dll", "GetProcAddress", [this](HMODULE module, LPCSTR name) -> FARPROC {
        // An ordinal is no name.
        if (reinterpret_cast<ULONG_PTR>(name) >> 16 != 0 &&
            std::string_view(name) == "BCryptGenRandom") {
          return reinterpret_cast<FARPROC>(reinterpret_cast<void (*)()>(&Generate));
        }
        return hook_.original()(module, name);
      }) {
  seam_ = this;
}

ScopedRandomSeam::~ScopedRandomSeam() { seam_ = nullptr; }

// The span covers the caller's own buffer, so `fill_` writes in place, and its status goes back
// unchanged.
NTSTATUS WINAPI ScopedRandomSeam::Generate(BCRYPT_ALG_HANDLE, PUCHAR buffer, ULONG size, ULONG) {
  return seam_->fill_(std::span(buffer, size));
}

}  // namespace test_support
