#include "security/session_token_vault.h"

#include <windows.h>
#include <wincred.h>

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "security/credential_names.h"
#include "tests/support/allocation_seam.h"
#include "tests/support/import_patch.h"
#include "tests/support/zero_check.h"
#include "win32/credential.h"

namespace security {
namespace {

using Bytes = std::vector<BYTE>;
using namespace std::string_literals;

// The record as the store holds it, read past the vault.
win32::CredentialRecord ReadRawRecord() {
  win32::CredentialRecord record;
  CredReadW(kSessionTokenTargetName, CRED_TYPE_GENERIC, 0, record.put());
  return record;
}

Bytes BlobOf(const CREDENTIALW& record) {
  return Bytes(record.CredentialBlob, record.CredentialBlob + record.CredentialBlobSize);
}

// Writes the slot as another program would, with a blob of its choosing.
bool WriteForeignRecord(Bytes blob) {
  CREDENTIALW record{};
  record.Type = CRED_TYPE_GENERIC;
  record.TargetName = const_cast<wchar_t*>(kSessionTokenTargetName);
  record.CredentialBlobSize = static_cast<DWORD>(blob.size());
  record.CredentialBlob = blob.data();
  record.Persist = CRED_PERSIST_LOCAL_MACHINE;
  return CredWriteW(&record, 0) != FALSE;
}

// The store outlives the process: every test starts and leaves it empty.
class SessionTokenVaultTest : public testing::Test {
 protected:
  void SetUp() override { CredDeleteW(kSessionTokenTargetName, CRED_TYPE_GENERIC, 0); }
  void TearDown() override { CredDeleteW(kSessionTokenTargetName, CRED_TYPE_GENERIC, 0); }
};

TEST_F(SessionTokenVaultTest, StoresOneSignExtendedUnitPerByteAndReadsTheBytesBack) {
  struct Case {
    const char* name;
    std::string token;
    Bytes blob;
  };
  const Case cases[] = {
      {"ascii", "abc", {'a', 0, 'b', 0, 'c', 0}},
      {"utf-8 e-acute", "\xC3\xA9", {0xC3, 0xFF, 0xA9, 0xFF}},
      {"ends of both halves and a zero byte",
       "\x00\x7F\x80\xFF"s,
       {0x00, 0x00, 0x7F, 0x00, 0x80, 0xFF, 0xFF, 0xFF}},
      {"empty", "", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(StoreSessionToken(c.token));
    const win32::CredentialRecord record = ReadRawRecord();
    ASSERT_TRUE(record);
    EXPECT_EQ(BlobOf(*record.get()), c.blob);
    EXPECT_EQ(ReadSessionToken(), c.token);
  }
}

TEST_F(SessionTokenVaultTest, RecordCarriesTheFixedNamesAndPersistence) {
  ASSERT_TRUE(StoreSessionToken("token"));
  const win32::CredentialRecord record = ReadRawRecord();
  ASSERT_TRUE(record);
  EXPECT_EQ(record.get()->Type, static_cast<DWORD>(CRED_TYPE_GENERIC));
  EXPECT_STREQ(record.get()->TargetName, L"Vantorlex.Launcher.DiscordSession");
  EXPECT_STREQ(record.get()->UserName, L"Discord");
  EXPECT_EQ(record.get()->Persist, static_cast<DWORD>(CRED_PERSIST_LOCAL_MACHINE));
  EXPECT_EQ(record.get()->AttributeCount, 0u);
}

TEST_F(SessionTokenVaultTest, ReadsForeignRecordsAsTheLowByteOfEachUnit) {
  struct Case {
    const char* name;
    Bytes blob;
    std::string token;
  };
  const Case cases[] = {
      {"utf-16 e-acute", {0xE9, 0x00}, "\xE9"},
      {"euro sign", {0xAC, 0x20}, "\xAC"},
      {"zero unit stays", {'A', 0, 0, 0, 'B', 0}, "A\0B"s},
      {"odd trailing byte ignored", {'A', 0, 'B'}, "A"},
      {"lone byte", {'A'}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(WriteForeignRecord(c.blob));
    EXPECT_EQ(ReadSessionToken(), c.token);
  }
}

TEST_F(SessionTokenVaultTest, StoresATokenThatFillsTheStoreLimit) {
  std::string largest(1280, '\0');
  for (size_t i = 0; i < largest.size(); ++i) largest[i] = static_cast<char>(i * 7);
  ASSERT_TRUE(StoreSessionToken(largest));
  EXPECT_EQ(ReadSessionToken(), largest);
}

// Wine's store takes larger blobs than Windows does; the vault must refuse
// them on its own and leave the slot as it was.
TEST_F(SessionTokenVaultTest, RefusesATokenOverTheStoreLimitAndKeepsTheStoredOne) {
  ASSERT_TRUE(StoreSessionToken("kept"));
  EXPECT_FALSE(StoreSessionToken(std::string(1281, 'x')));
  EXPECT_EQ(ReadSessionToken(), "kept");
}

TEST_F(SessionTokenVaultTest, KeepsOnlyTheLastTokenUntilDeleted) {
  EXPECT_EQ(ReadSessionToken(), std::nullopt);
  ASSERT_TRUE(StoreSessionToken("first"));
  ASSERT_TRUE(StoreSessionToken("second"));
  EXPECT_EQ(ReadSessionToken(), "second");

  DeleteSessionToken();
  EXPECT_EQ(ReadSessionToken(), std::nullopt);
  DeleteSessionToken();
  EXPECT_EQ(ReadSessionToken(), std::nullopt);
}

// The store's calls, seen through the import table while a test patches
// them.
template <typename Function>
Function OriginalOf(const test_support::ScopedImportPatch& patch) {
  return patch.original<Function>();
}

// A buffer handed over in a call: where it lies and what it held then.
struct SeenBuffer {
  const BYTE* place = nullptr;
  DWORD size = 0;
  Bytes bytes;
};

SeenBuffer SeeBuffer(const BYTE* place, DWORD size) {
  return {place, size, Bytes(place, place + size)};
}

const std::string kSecret = "s3cr\xC3\xA9t";
// kSecret widened, by hand: one sign-extended unit per byte, little-endian.
const Bytes kWidenedSecret = {'s', 0, '3', 0, 'c', 0, 'r', 0, 0xC3, 0xFF, 0xA9, 0xFF, 't', 0};

decltype(&CredWriteW) original_cred_write = nullptr;
SeenBuffer written_blob;
bool refuse_writes = false;

BOOL WINAPI SeeCredWrite(PCREDENTIALW record, DWORD flags) {
  written_blob = SeeBuffer(record->CredentialBlob, record->CredentialBlobSize);
  if (refuse_writes) {
    SetLastError(ERROR_NO_SUCH_LOGON_SESSION);
    return FALSE;
  }
  return original_cred_write(record, flags);
}

TEST_F(SessionTokenVaultTest, WipesTheWidenedTokenItHandedToTheStoreAcceptedOrNot) {
  test_support::ScopedImportPatch patch(L"advapi32.dll", "CredWriteW",
                                        reinterpret_cast<void*>(&SeeCredWrite));
  ASSERT_TRUE(patch.patched());
  original_cred_write = OriginalOf<decltype(&CredWriteW)>(patch);

  for (const bool refused : {false, true}) {
    SCOPED_TRACE(refused ? "refused" : "accepted");
    refuse_writes = refused;
    written_blob = {};
    const bool stored = StoreSessionToken(kSecret);
    // The buffer lay in the vault's stack frame, read before anything can
    // reuse it.
    const bool wiped = test_support::HoldsOnlyZeros(written_blob.place, written_blob.size);
    EXPECT_EQ(stored, !refused);
    EXPECT_EQ(written_blob.bytes, kWidenedSecret);
    EXPECT_TRUE(wiped);
  }
}

decltype(&CredReadW) original_cred_read = nullptr;
decltype(&CredFree) original_cred_free = nullptr;
PCREDENTIALW read_record = nullptr;
SeenBuffer read_blob;
std::optional<bool> read_blob_wiped_when_freed;

BOOL WINAPI SeeCredRead(LPCWSTR target, DWORD type, DWORD flags, PCREDENTIALW* record) {
  const BOOL found = original_cred_read(target, type, flags, record);
  if (found) {
    read_record = *record;
    read_blob = SeeBuffer((*record)->CredentialBlob, (*record)->CredentialBlobSize);
  }
  return found;
}

VOID WINAPI SeeCredFree(PVOID buffer) {
  if (buffer == read_record) {
    read_blob_wiped_when_freed =
        test_support::HoldsOnlyZeros(read_record->CredentialBlob, read_record->CredentialBlobSize);
  }
  original_cred_free(buffer);
}

// The blocks that operator delete frees: their sizes, and whether they held
// only zeros then. Fixed storage, as recording must not allocate.
struct FreedBlock {
  size_t size;
  bool zeros;
};
std::array<FreedBlock, 64> freed_blocks;
size_t freed_count = 0;

void SeeFreedBlock(std::span<const std::uint8_t> block) {
  if (freed_count < freed_blocks.size()) {
    freed_blocks[freed_count++] = {block.size(),
                                   test_support::HoldsOnlyZeros(block.data(), block.size())};
  }
}

TEST_F(SessionTokenVaultTest, WipesTheRecordsBlobAndItsOwnCopyBeforeFreeingThem) {
  ASSERT_TRUE(StoreSessionToken(kSecret));
  read_record = nullptr;
  read_blob = {};
  read_blob_wiped_when_freed.reset();
  freed_count = 0;

  std::optional<std::string> token;
  {
    test_support::ScopedImportPatch read(L"advapi32.dll", "CredReadW",
                                         reinterpret_cast<void*>(&SeeCredRead));
    test_support::ScopedImportPatch release(L"advapi32.dll", "CredFree",
                                            reinterpret_cast<void*>(&SeeCredFree));
    ASSERT_TRUE(read.patched() && release.patched());
    original_cred_read = OriginalOf<decltype(&CredReadW)>(read);
    original_cred_free = OriginalOf<decltype(&CredFree)>(release);
    const test_support::ScopedFreeObserver observer(SeeFreedBlock);
    token = ReadSessionToken();
  }

  EXPECT_EQ(token, kSecret);
  EXPECT_EQ(read_blob.bytes, kWidenedSecret) << "the record held the widened token";
  EXPECT_EQ(read_blob_wiped_when_freed, true) << "the record's blob, when CredFree got it";
  // The vault's copy of the units is the one block of the blob's size.
  size_t copies = 0;
  for (size_t i = 0; i < freed_count; ++i) {
    if (freed_blocks[i].size != kWidenedSecret.size()) continue;
    ++copies;
    EXPECT_TRUE(freed_blocks[i].zeros) << "a copy of the units, when freed";
  }
  EXPECT_EQ(copies, 1u);
}

}  // namespace
}  // namespace security
