#include "security/session_token_vault.h"

#include <windows.h>
#include <wincred.h>

#include <algorithm>
#include <array>
#include <bit>

#include "security/credential_names.h"
#include "win32/credential.h"
#include "win32/wipe.h"

namespace security {
namespace {

// The blob is the units as they lie in memory, and the stored format is
// little-endian.
static_assert(std::endian::native == std::endian::little);

constexpr size_t kMaxTokenBytes = kMaxCredentialBlobSize / sizeof(wchar_t);

// Sign extension, byte for unit: 0x80..0xFF become 0xFF80..0xFFFF. Odd, but
// it is what every version reads and writes, so it stays.
wchar_t WidenByte(char byte) { return static_cast<wchar_t>(static_cast<signed char>(byte)); }

// The low eight bits; this undoes WidenByte and reads foreign UTF-16 records
// as their low bytes.
char NarrowUnit(wchar_t unit) { return static_cast<char>(unit & 0xFF); }

}  // namespace

bool StoreSessionToken(const std::string& token) noexcept {
  // Checked before the size is computed, so a huge token cannot wrap the
  // 32-bit blob size and be stored truncated.
  if (token.size() > kMaxTokenBytes) return false;

  std::array<wchar_t, kMaxTokenBytes> units;
  const win32::ScopedWipe wipe(units);
  std::transform(token.begin(), token.end(), units.begin(), WidenByte);
  const DWORD blob_size = static_cast<DWORD>(token.size() * sizeof(wchar_t));

  CREDENTIALW record{};
  record.Flags = 0;
  record.Type = CRED_TYPE_GENERIC;
  record.TargetName = const_cast<wchar_t*>(kSessionTokenTargetName);
  record.CredentialBlobSize = blob_size;
  record.CredentialBlob = reinterpret_cast<BYTE*>(units.data());
  record.Persist = CRED_PERSIST_LOCAL_MACHINE;
  record.UserName = const_cast<wchar_t*>(kSessionTokenUserName);
  return CredWriteW(&record, 0) != FALSE;
}

std::optional<std::string> ReadSessionToken() {
  win32::CredentialRecord record;
  if (!CredReadW(kSessionTokenTargetName, CRED_TYPE_GENERIC, 0, record.put())) return std::nullopt;
  // The record's blob is a UTF-16 copy of the token too; wiped before CredFree.
  const win32::ScopedWipe wipe_blob(record.get()->CredentialBlob, record.get()->CredentialBlobSize);

  // An odd trailing byte is no unit and is ignored. Both buffers are
  // allocated before any token byte is copied.
  const size_t count = record.get()->CredentialBlobSize / sizeof(wchar_t);
  std::string token(count, '\0');
  win32::WipedUnits units(count);
  std::copy_n(record.get()->CredentialBlob, count * sizeof(wchar_t),
              reinterpret_cast<BYTE*>(units.data()));

  std::transform(units.begin(), units.end(), token.begin(), NarrowUnit);
  return token;
}

void DeleteSessionToken() noexcept { CredDeleteW(kSessionTokenTargetName, CRED_TYPE_GENERIC, 0); }

}  // namespace security
