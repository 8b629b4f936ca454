#include "security/security_channel.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "embedding/encodable_value.h"
#include "security/package/package_sealer.h"
#include "security/session_token_vault.h"
#include "tests/support/allocation_seam.h"
#include "tests/support/cng_seam.h"
#include "tests/support/credential_seam.h"
#include "tests/support/files.h"
#include "tests/support/random.h"

namespace {

namespace fs = std::filesystem;
using flutter::EncodableList;
using flutter::EncodableMap;
using flutter::EncodableValue;
using flutter::MethodCall;
using test_support::Bytes;

// What a call was answered with, as the UI would see it.
struct Reply {
  // Stays kNone until an answer arrives, so a call left unanswered matches neither a success nor
  // an error.
  enum class Kind { kNone, kSuccess, kError, kNotImplemented } kind = Kind::kNone;
  // Empty when a success carried no value at all, which differs from a success carrying a null
  // EncodableValue.
  std::optional<EncodableValue> value;
  std::string code;
  std::string message;
  bool has_details = false;
  // A count rather than a flag, so that a second answer shows instead of silently replacing the
  // first.
  int answers = 0;
};

// The handler takes ownership of the result object, so the answer is kept in a Reply owned by the
// caller, which must outlive this object.
class RecordingResult : public flutter::MethodResult {
 public:
  explicit RecordingResult(Reply* reply) : reply_(reply) {}

 protected:
  void SuccessInternal(const EncodableValue* result) override {
    ++reply_->answers;
    reply_->kind = Reply::Kind::kSuccess;
    if (result) reply_->value = *result;
  }
  void ErrorInternal(const std::string& code, const std::string& message,
                     const EncodableValue* details) override {
    ++reply_->answers;
    reply_->kind = Reply::Kind::kError;
    // These copies may allocate while a test's allocation limit is in force, so the limit must
    // leave room for them.
    reply_->code = code;
    reply_->message = message;
    reply_->has_details = details != nullptr;
  }
  void NotImplementedInternal() override {
    ++reply_->answers;
    reply_->kind = Reply::Kind::kNotImplemented;
  }

 private:
  Reply* reply_;
};

// Without arguments the call carries a null pointer, not a null EncodableValue; the tests try
// both. The Reply is a local that is read as soon as the handler returns, so the handler has to
// answer before returning.
Reply Handle(const std::string& method, std::optional<EncodableValue> arguments = std::nullopt) {
  Reply reply;
  MethodCall call(method, arguments ? std::make_unique<EncodableValue>(*arguments) : nullptr);
  security::HandleSecurityCall(call, std::make_unique<RecordingResult>(&reply));
  EXPECT_EQ(reply.answers, 1) << method << " must be answered exactly once";
  return reply;
}

::testing::AssertionResult IsSuccess(const Reply& reply,
                                     const std::optional<EncodableValue>& value) {
  // Checked before the value: an error leaves the value empty too and would otherwise pass where a
  // success without a value is expected.
  if (reply.kind != Reply::Kind::kSuccess) {
    return ::testing::AssertionFailure() << "not a success: " << reply.code << " " << reply.message;
  }
  if (reply.value != value) return ::testing::AssertionFailure() << "another value";
  return ::testing::AssertionSuccess();
}

void ExpectError(const Reply& reply, const std::string& code, const std::string& message) {
  EXPECT_EQ(reply.kind, Reply::Kind::kError);
  EXPECT_EQ(reply.code, code);
  EXPECT_EQ(reply.message, message);
  EXPECT_FALSE(reply.has_details);
}

class SecurityChannelTest : public ::testing::Test {
 protected:
  // Also cleared before the test, as a run that was cut short may have left a token behind.
  void SetUp() override { security::DeleteSessionToken(); }
  void TearDown() override { security::DeleteSessionToken(); }

  std::string Path(const std::string& name) const { return (folder_ / name).string(); }

  // Each test gets its own fixture object and so its own folder variable, which Path resolves
  // names against.
  const test_support::ScopedFolder folder_ = test_support::TemporaryFolder(L"channel");
};

TEST_F(SecurityChannelTest, UnknownMethodNamesAreNotImplemented) {
  // Names must match exactly: other case, a space at either end, a prefix, a longer name and the
  // empty name all miss.
  for (const char* name : {"writetoken", "WriteToken", "writeToken ", " readToken", "readTok",
                           "getHardwareID", "decryptPackages", ""}) {
    // The argument is one that writeToken would accept, so a lenient match would store "x" and the
    // check after the loop would find it.
    EXPECT_EQ(Handle(name, EncodableValue("x")).kind, Reply::Kind::kNotImplemented)
        << "'" << name << "'";
  }
  EXPECT_FALSE(security::ReadSessionToken()) << "no service ran";
}

TEST_F(SecurityChannelTest, WriteTokenNeedsAString) {
  // Neither the bytes of "tok" nor a map or list holding the string is unwrapped; just a string
  // value itself counts as a token.
  const std::optional<EncodableValue> wrong_shapes[] = {
      std::nullopt,
      EncodableValue(),
      EncodableValue(int32_t{7}),
      EncodableValue(true),
      EncodableValue(Bytes{'t', 'o', 'k'}),
      EncodableValue(EncodableMap{{EncodableValue("token"), EncodableValue("tok")}}),
      EncodableValue(EncodableList{EncodableValue("tok")}),
  };
  for (const auto& arguments : wrong_shapes) {
    ExpectError(Handle("writeToken", arguments), "invalid", "Missing token");
  }
  EXPECT_FALSE(security::ReadSessionToken()) << "nothing was written";
}

TEST_F(SecurityChannelTest, TokenRoundTripThroughTheChannel) {
  // An empty slot is a success without a value, not an error.
  EXPECT_TRUE(IsSuccess(Handle("readToken"), std::nullopt));
  EXPECT_TRUE(IsSuccess(Handle("deleteToken"), EncodableValue(true)))
      << "deleting nothing succeeds";

  // The two bytes of the accented letter, C3 and A9, are above 7F. The vault widens each to a unit
  // of its own, FFC3 and FFA9, and the low bytes must come back unchanged.
  EXPECT_TRUE(IsSuccess(Handle("writeToken", EncodableValue("s\xc3\xa9t")), EncodableValue(true)));
  // Arguments of readToken and deleteToken are not looked at.
  EXPECT_TRUE(
      IsSuccess(Handle("readToken", EncodableValue(int32_t{5})), EncodableValue("s\xc3\xa9t")));

  EXPECT_TRUE(IsSuccess(Handle("writeToken", EncodableValue("")), EncodableValue(true)));
  EXPECT_TRUE(IsSuccess(Handle("readToken"), EncodableValue("")))
      << "an empty token is not no token";

  EXPECT_TRUE(IsSuccess(Handle("deleteToken", EncodableValue("ignored")), EncodableValue(true)));
  EXPECT_TRUE(IsSuccess(Handle("readToken"), std::nullopt));
}

// Memory runs out inside a service whose method has no error for it: the
// channel answers with its internal error, once, and the stored token stays.
TEST_F(SecurityChannelTest, OutOfMemoryInTheTokenOrHardwareIdServiceIsTheInternalError) {
  const std::string token(1280, 't');
  ASSERT_TRUE(security::StoreSessionToken(token));
  struct Case {
    const char* name;
    const char* method;
    std::size_t limit;  // enough for the reply's own strings
  };
  const Case cases[] = {
      {"no room for the token", "readToken", 1024},
      {"no room for the copy of its units", "readToken", 2048},
      {"no room for the hardware id", "getHardwareId", 32},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Reply reply;
    const MethodCall call(c.method, nullptr);
    auto result = std::make_unique<RecordingResult>(&reply);
    {
      const test_support::ScopedAllocationLimit limit(c.limit);
      security::HandleSecurityCall(call, std::move(result));
    }
    EXPECT_EQ(reply.answers, 1);
    ExpectError(reply, "internal", "Unexpected failure");
  }
  EXPECT_EQ(security::ReadSessionToken(), token);
}

TEST_F(SecurityChannelTest, TokenTheStoreRefusesIsCredWrite) {
  const test_support::ScopedCredWriteSeam store(/*refuse=*/true);
  // Without the patch the real store would take the token, and the test would say nothing about a
  // refusal.
  ASSERT_TRUE(store.patched());
  ExpectError(Handle("writeToken", EncodableValue("token")), "cred_write",
              "Credential Manager rejected the token");
}

TEST_F(SecurityChannelTest, HardwareIdIsTheSameWhateverTheArguments) {
  // The identifier depends on the machine, so no fixed value can be expected; the first answer
  // serves as the reference for the others.
  const Reply first = Handle("getHardwareId");
  ASSERT_EQ(first.kind, Reply::Kind::kSuccess);
  // The value must be known to be present before it is dereferenced, and ASSERT stops the test
  // here if it is not.
  ASSERT_TRUE(first.value && std::holds_alternative<std::string>(*first.value));
  EXPECT_TRUE(IsSuccess(Handle("getHardwareId", EncodableValue(EncodableMap{})), first.value));
  EXPECT_TRUE(IsSuccess(Handle("getHardwareId", EncodableValue("x")), first.value));
}

// A machine without a SHA-256 provider: the hardware id opens no other.
TEST_F(SecurityChannelTest, HardwareIdWithoutSha256IsAnHwidError) {
  const test_support::ScopedCngSeam cng(test_support::ScopedCngSeam::Fault::kOpenProvider);
  ASSERT_TRUE(cng.patched());
  ExpectError(Handle("getHardwareId"), "hwid", "SHA-256 unavailable");
}

// Arguments that are no map get the code "invalid"; once there is a map, faults in its entries are
// reported as "decrypt_failed".
TEST_F(SecurityChannelTest, DecryptPackageNeedsAMap) {
  const std::optional<EncodableValue> wrong_shapes[] = {
      std::nullopt, EncodableValue(), EncodableValue("source"),
      EncodableValue(EncodableList{EncodableValue("a"), EncodableValue("b")})};
  for (const auto& arguments : wrong_shapes) {
    ExpectError(Handle("decryptPackage", arguments), "invalid", "Missing arguments");
  }
}

// The key is taken as an EncodableValue, so that tests can put a wrong type or length in an
// otherwise complete map.
EncodableMap DecryptArguments(const std::string& source, const std::string& destination,
                              const EncodableValue& key) {
  return EncodableMap{{EncodableValue("source"), EncodableValue(source)},
                      {EncodableValue("destination"), EncodableValue(destination)},
                      {EncodableValue("key"), key}};
}

// The first two cases lack the key as well, yet the answer names the path, so both paths are
// checked before the key. The source file is never created: "Invalid AES key" for 16 bytes
// therefore shows that the length is checked before the package is read, which would give "Invalid
// encrypted package".
TEST_F(SecurityChannelTest, DecryptPackageEntriesAreCheckedInOrder) {
  const std::string source = Path("package.vxpkg");
  const std::string destination = Path("plain.out");
  const EncodableValue key32(Bytes(32, 7));

  struct Case {
    const char* what;
    EncodableMap arguments;
    const char* message;
  };
  const Case cases[] = {
      {"no source",
       {{EncodableValue("destination"), EncodableValue(destination)}},
       "Missing or invalid 'source'"},
      {"no destination",
       {{EncodableValue("source"), EncodableValue(source)}},
       "Missing or invalid 'destination'"},
      {"source not a string",
       {{EncodableValue("source"), EncodableValue(int32_t{1})},
        {EncodableValue("destination"), EncodableValue(destination)},
        {EncodableValue("key"), key32}},
       "Missing or invalid 'source'"},
      {"key as a string", DecryptArguments(source, destination, EncodableValue("0707")),
       "Missing or invalid 'key'"},
      {"key as a list of integers",
       DecryptArguments(source, destination,
                        EncodableValue(EncodableList(32, EncodableValue(int32_t{7})))),
       "Missing or invalid 'key'"},
      {"key as an int32 list",
       DecryptArguments(source, destination, EncodableValue(std::vector<int32_t>(32, 7))),
       "Missing or invalid 'key'"},
      {"16-byte key", DecryptArguments(source, destination, EncodableValue(Bytes(16, 7))),
       "Invalid AES key"},
      // An entry whose key is not a string never matches.
      {"key under a byte-list name",
       {{EncodableValue("source"), EncodableValue(source)},
        {EncodableValue("destination"), EncodableValue(destination)},
        {EncodableValue(Bytes{'k', 'e', 'y'}), key32}},
       "Missing or invalid 'key'"},
  };

  for (const Case& c : cases) {
    // The code is the same for every case, so the message alone tells which check refused the map.
    ExpectError(Handle("decryptPackage", EncodableValue(c.arguments)), "decrypt_failed", c.message);
    EXPECT_FALSE(fs::exists(destination)) << c.what << ": no file was opened";
  }
}

TEST_F(SecurityChannelTest, DecryptPackageWritesThePlainFile) {
  const Bytes key = test_support::RandomBytes(32);
  const Bytes plain = test_support::RandomBytes(5000);
  // The sizes 2000 and 3000 add up to the 5000 plain bytes, so the output matches only if both
  // pieces are decrypted and written in order.
  test_support::WriteFileBytes(
      folder_ / "package.vxpkg",
      package::PackageBytes(package::SealPieces(key, plain, {2000, 3000}).value()));

  EncodableMap arguments =
      DecryptArguments(Path("package.vxpkg"), Path("plain.out"), EncodableValue(key));
  // Entries the method does not know, under a string or an integer name, must not disturb the ones
  // it needs.
  arguments[EncodableValue("extra")] = EncodableValue(int32_t{1});
  arguments[EncodableValue(int32_t{3})] = EncodableValue("ignored");
  EXPECT_TRUE(IsSuccess(Handle("decryptPackage", EncodableValue(arguments)), EncodableValue(true)));

  EXPECT_TRUE(test_support::ReadFileBytes(folder_ / "plain.out") == plain);

  // The decryptor's own failures arrive with their messages.
  ExpectError(
      Handle("decryptPackage", EncodableValue(DecryptArguments(
                                   Path("missing.vxpkg"), Path("other.out"), EncodableValue(key)))),
      "decrypt_failed", "Invalid encrypted package");
}

// Copies of arguments that memory cannot hold, in the decryptor and in the
// channel's own work. The key is not copied on the way: one too long for
// memory is refused for its length.
TEST_F(SecurityChannelTest, DecryptPackageOutOfMemoryIsDecryptFailed) {
  const struct {
    const char* name;
    EncodableMap arguments;
    std::size_t limit;
    const char* message;
  } cases[] = {
      {"the decryptor's copy of a path",
       DecryptArguments(Path(std::string(100000, 'a')), Path("plain.out"),
                        EncodableValue(Bytes(32, 7))),
       65536, "Out of memory"},
      {"a key too long for memory",
       DecryptArguments(Path("package.vxpkg"), Path("plain.out"), EncodableValue(Bytes(100000, 7))),
       65536, "Invalid AES key"},
      // Room for the internal error's message, not for this one's.
      {"the channel's message naming the missing entry",
       {{EncodableValue("source"), EncodableValue(Path("package.vxpkg"))}},
       32, "Out of memory"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Reply reply;
    const MethodCall call("decryptPackage", std::make_unique<EncodableValue>(c.arguments));
    {
      const test_support::ScopedAllocationLimit limit(c.limit);
      security::HandleSecurityCall(call, std::make_unique<RecordingResult>(&reply));
    }
    EXPECT_EQ(reply.answers, 1);
    ExpectError(reply, "decrypt_failed", c.message);
  }
}

}  // namespace
