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
#include "tests/support/credential_seam.h"
#include "tests/support/fresh_stack.h"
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

const std::string kSecret = "s3cr\xC3\xA9t";
// kSecret widened, by hand: one sign-extended unit per byte, little-endian.
const Bytes kWidenedSecret = {'s', 0, '3', 0, 'c', 0, 'r', 0, 0xC3, 0xFF, 0xA9, 0xFF, 't', 0};

// The widened token is a local array of the vault: its wipe shows on the
// stack the call leaves behind, at the place where the seam saw the blob.
TEST_F(SessionTokenVaultTest, WipesTheWidenedTokenItHandedToTheStoreAcceptedOrNot) {
  for (const bool refused : {false, true}) {
    SCOPED_TRACE(refused ? "refused" : "accepted");
    const test_support::ScopedCredWriteSeam store(refused);
    ASSERT_TRUE(store.patched());
    bool stored = false;
    const test_support::StackLeftBehind stack =
        test_support::RunOnFreshStack([&] { stored = StoreSessionToken(kSecret); });
    EXPECT_EQ(stored, !refused);
    EXPECT_EQ(store.written_blob().bytes, kWidenedSecret);
    const auto left = stack.BytesAt(store.written_blob());
    ASSERT_TRUE(left) << "the blob did not lie on the call's stack";
    EXPECT_TRUE(test_support::HoldsOnlyZeros(*left));
  }
}

// The reading calls, seen through the import table: the record as it came,
// and whether its blob held only zeros when it went back to the store.
decltype(&CredReadW) original_cred_read = nullptr;
decltype(&CredFree) original_cred_free = nullptr;
PCREDENTIALW read_record = nullptr;
test_support::SeenBuffer read_blob;
std::optional<bool> read_blob_wiped_when_freed;

std::span<const std::uint8_t> BlobBytes(const CREDENTIALW& record) {
  return {record.CredentialBlob, record.CredentialBlobSize};
}

BOOL WINAPI SeeCredRead(LPCWSTR target, DWORD type, DWORD flags, PCREDENTIALW* record) {
  const BOOL found = original_cred_read(target, type, flags, record);
  if (found) {
    read_record = *record;
    read_blob = test_support::SeenBuffer((*record)->CredentialBlob, (*record)->CredentialBlobSize);
  }
  return found;
}

VOID WINAPI SeeCredFree(PVOID buffer) {
  if (buffer == read_record) {
    read_blob_wiped_when_freed = test_support::HoldsOnlyZeros(BlobBytes(*read_record));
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
    freed_blocks[freed_count++] = {block.size(), test_support::HoldsOnlyZeros(block)};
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
    original_cred_read = read.original<decltype(&CredReadW)>();
    original_cred_free = release.original<decltype(&CredFree)>();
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
