#include "security/session_token_vault.h"

#include <windows.h>
#include <wincred.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "security/credential_names.h"
#include "win32/unique_handle.h"

namespace security {
namespace {

using Bytes = std::vector<BYTE>;
using namespace std::string_literals;

// The record as the store holds it, read past the vault.
win32::CredentialRecord ReadRawRecord() {
  win32::CredentialRecord record;
  CredReadW(SessionTokenTargetName, CRED_TYPE_GENERIC, 0, record.put());
  return record;
}

Bytes BlobOf(const CREDENTIALW& record) {
  return Bytes(record.CredentialBlob, record.CredentialBlob + record.CredentialBlobSize);
}

// Writes the slot as another program would, with a blob of its choosing.
bool WriteForeignRecord(Bytes blob) {
  CREDENTIALW record{};
  record.Type = CRED_TYPE_GENERIC;
  record.TargetName = const_cast<wchar_t*>(SessionTokenTargetName);
  record.CredentialBlobSize = static_cast<DWORD>(blob.size());
  record.CredentialBlob = blob.data();
  record.Persist = CRED_PERSIST_LOCAL_MACHINE;
  return CredWriteW(&record, 0) != FALSE;
}

// The store outlives the process: every test starts and leaves it empty.
class SessionTokenVaultTest : public testing::Test {
 protected:
  void SetUp() override { CredDeleteW(SessionTokenTargetName, CRED_TYPE_GENERIC, 0); }
  void TearDown() override { CredDeleteW(SessionTokenTargetName, CRED_TYPE_GENERIC, 0); }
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
      {"ends of both halves and a zero byte", "\x00\x7F\x80\xFF"s, {0x00, 0x00, 0x7F, 0x00, 0x80, 0xFF, 0xFF, 0xFF}},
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

}  // namespace
}  // namespace security
