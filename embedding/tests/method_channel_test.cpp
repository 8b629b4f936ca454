/*
 * Checks how a method channel turns message bytes into a handler call and the handler's answer
 * into reply bytes. The channel tests install a handler through a real channel on a fake
 * messenger, send bytes written out by hand and compare the complete list of replies, so a missing
 * or second reply fails as well as a wrong one. Writing the bytes by hand keeps the codec from
 * confirming its own mistakes. The last test leaves out channel and codec and looks at the result
 * object alone.
 */
#include "embedding/method_channel.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/allocation_seam.h"
#include "tests/support/captured_error_stream.h"

namespace flutter {
namespace {

using Bytes = std::vector<uint8_t>;

// Stands in for the engine's messenger: keeps the handlers and records every
// reply a message gets.
class FakeMessenger : public BinaryMessenger {
 public:
  // An empty handler unregisters the channel, so the map never holds a function that cannot be
  // called.
  void SetMessageHandler(const std::string& channel, BinaryMessageHandler handler) override {
    if (handler) {
      handlers_[channel] = std::move(handler);
    } else {
      handlers_.erase(channel);
    }
  }

  bool HasHandler(const std::string& channel) const { return handlers_.count(channel) != 0; }

  // The replies the message got, in order. `before_recording` runs as each
  // reply arrives.
  std::vector<Bytes> Send(
      const std::string& channel, const Bytes& message,
      const std::function<void()>& before_recording = [] {}) {
    std::vector<Bytes> replies;
    // at() throws for a channel without a handler, so a missing registration fails the test
    // instead of looking like no reply. The reply callback refers to locals of this function, so
    // answers have to arrive before it returns.
    handlers_.at(channel)(message.data(), message.size(),
                          [&](const uint8_t* reply, size_t reply_size) {
                            // Comes first because recording allocates: a test that limits
                            // allocations lifts the limit here, or storing the reply would fail
                            // too.
                            before_recording();
                            // An empty reply is stored as an empty entry, which keeps it distinct
                            // from no reply at all.
                            replies.emplace_back(reply, reply + reply_size);
                          });
    return replies;
  }

 private:
  std::map<std::string, BinaryMessageHandler> handlers_;
};

const char kChannel[] = "vantorlex/security";

// "getHardwareId" with null arguments, by hand.
const Bytes kGetHardwareIdCall = {0x07, 0x0D, 'g', 'e', 't', 'H', 'a', 'r',
                                  'd',  'w',  'a', 'r', 'e', 'I', 'd', 0x00};

class MethodChannelTest : public ::testing::Test {
 protected:
  // Installs `handler` through a channel object that is gone by the time a
  // message arrives, as the registration must not depend on it.
  void Install(MethodCallHandler handler) {
    MethodChannel channel(&messenger_, kChannel, &StandardMethodCodec::GetInstance());
    channel.SetMethodCallHandler(std::move(handler));
  }

  // GoogleTest builds a new fixture for each test, so registrations do not carry over.
  FakeMessenger messenger_;
};

// The call reads as string tag 7, length 0x0D (13), the 13 letters of the name and tag 0 for null.
// The expected reply is 0 for success, string tag 7, length 3 and "abc".
TEST_F(MethodChannelTest, DeliversTheDecodedCallAndSendsTheEncodedSuccess) {
  int calls = 0;
  Install([&calls](const MethodCall& call, std::unique_ptr<MethodResult> result) {
    ++calls;
    EXPECT_EQ(call.method_name(), "getHardwareId");
    // Null arguments arrive as a pointer to a null value, not as a null pointer. A failed ASSERT
    // leaves just this lambda, not the test.
    ASSERT_NE(call.arguments(), nullptr);
    EXPECT_TRUE(call.arguments()->IsNull());
    result->Success(EncodableValue("abc"));
  });

  EXPECT_EQ(messenger_.Send(kChannel, kGetHardwareIdCall),
            (std::vector<Bytes>{{0x00, 0x07, 0x03, 'a', 'b', 'c'}}));
  EXPECT_EQ(calls, 1);
}

TEST_F(MethodChannelTest, SendsEachKindOfAnswerOnceInItsEnvelope) {
  struct Case {
    const char* name;
    std::function<void(MethodResult&)> answer;
    Bytes reply;
  };
  // The error envelope is 1, then the code as tag 7, length 4, "hwid", the message as tag 7,
  // length 2, "No", and 0 for the absent details. Not implemented has no bytes at all.
  const Case cases[] = {
      {"success without a value", [](MethodResult& r) { r.Success(); }, {0x00, 0x00}},
      {"error",
       [](MethodResult& r) { r.Error("hwid", "No"); },
       {0x01, 0x07, 0x04, 'h', 'w', 'i', 'd', 0x07, 0x02, 'N', 'o', 0x00}},
      {"not implemented", [](MethodResult& r) { r.NotImplemented(); }, {}},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    // Replaces the handler of the previous case. Capturing the case by reference works because the
    // message is sent within the same iteration.
    Install(
        [&test](const MethodCall&, std::unique_ptr<MethodResult> result) { test.answer(*result); });
    EXPECT_EQ(messenger_.Send(kChannel, kGetHardwareIdCall), std::vector<Bytes>{test.reply});
  }
}

// The name announces 13 bytes but 3 follow. The handler must not see such a call, yet the sender
// still gets exactly one reply, which is empty and therefore reads as not implemented.
TEST_F(MethodChannelTest, AnswersAnUndecodableCallWithAnEmptyReplyAndALine) {
  int calls = 0;
  Install([&calls](const MethodCall&, std::unique_ptr<MethodResult>) { ++calls; });

  CapturedErrorStream errors;
  // A name cut short.
  EXPECT_EQ(messenger_.Send(kChannel, {0x07, 0x0D, 'g', 'e', 't'}), std::vector<Bytes>{Bytes{}});
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(errors.text(), "Unable to decode method call on channel vantorlex/security.\n");
}

// The error envelope of "internal", "Unexpected failure", by hand.
const Bytes kInternalErrorReply = {0x01, 0x07, 0x08, 'i', 'n', 't', 'e', 'r', 'n', 'a', 'l',
                                   0x07, 0x12, 'U',  'n', 'e', 'x', 'p', 'e', 'c', 't', 'e',
                                   'd',  ' ',  'f',  'a', 'i', 'l', 'u', 'r', 'e', 0x00};

// When encoding the answer fails, the caller gets a fixed error instead, and an empty reply if
// even that cannot be built. In the expected bytes, 0x08 is the length of "internal" and 0x12 (18)
// that of "Unexpected failure".
TEST_F(MethodChannelTest, AnAnswerThatCannotBeEncodedStillAnswersTheCall) {
  struct Case {
    const char* name;
    EncodableValue answer;
    bool as_error_details;
    std::optional<size_t> allocation_limit;  // larger allocations fail while answering
    Bytes reply;
  };
  // The sizes are chosen against the limits: 4096 characters cannot fit in an allocation of at
  // most 4095 bytes, while the short fixed error still can. A limit of 0 defeats the fixed error
  // as well, leaving the empty reply.
  const Case cases[] = {
      {"custom value", CustomEncodableValue(7), false, std::nullopt, kInternalErrorReply},
      {"custom value as error details", CustomEncodableValue(7), true, std::nullopt,
       kInternalErrorReply},
      {"no memory for the answer", std::string(4096, 'a'), false, 4095, kInternalErrorReply},
      {"no memory for the error either", std::string(4096, 'a'), true, 0, Bytes{}},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    CapturedErrorStream errors;
    // Declared outside the handler so that the limit starts just before the answer and lasts until
    // the reply reaches the messenger, which lifts it through the callback given to Send.
    std::optional<test_support::ScopedAllocationLimit> failing;
    Install([&](const MethodCall&, std::unique_ptr<MethodResult> result) {
      if (test.allocation_limit) failing.emplace(*test.allocation_limit);
      if (test.as_error_details) {
        result->Error("c", "m", &test.answer);
      } else {
        result->Success(test.answer);
      }
      // Only the first answer counts, whatever became of it.
      result->Success();
    });
    const std::vector<Bytes> replies =
        messenger_.Send(kChannel, kGetHardwareIdCall, [&failing] { failing.reset(); });
    // One entry also shows that the handler's second answer was ignored, even though the first
    // could not be sent as given.
    EXPECT_EQ(replies, std::vector<Bytes>{test.reply});
    // Out of memory, the line may not make it.
    if (!test.allocation_limit) {
      EXPECT_EQ(errors.text(), "Unable to encode the answer to a method call.\n");
    }
  }
}

// A plain < finds neither of 1.0 and NaN smaller, and likewise for the two zeros, so a map ordered
// that way would merge each pair into one entry. The padding follows from the offsets: the name
// takes 11 bytes and the map header 2, so the first double's tag is at 13 and two zero bytes bring
// its data to 16. The second tag is at 29, with data at 32.
TEST_F(MethodChannelTest, MapKeysThatDifferOnlyInFloatingPointBitsAreDistinct) {
  // "readToken" with {1.0: 1, NaN: 2}, and with {-0.0: 1, +0.0: 2}. Each
  // double is padded to 8 from the start of the call.
  const Bytes read_token = {0x07, 0x09, 'r', 'e', 'a', 'd', 'T', 'o', 'k', 'e', 'n'};
  // clang-format off
  const Bytes one_and_nan = {0x0D, 0x02,
                             0x06, 0, 0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xF0, 0x3F,
                             0x03, 0x01, 0x00, 0x00, 0x00,
                             0x06, 0, 0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xF8, 0x7F,
                             0x03, 0x02, 0x00, 0x00, 0x00};
  // The two keys differ only in the sign bit, the 0x80 in the last byte of the little-endian
  // double.
  const Bytes both_zeros = {0x0D, 0x02,
                            0x06, 0, 0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x80,
                            0x03, 0x01, 0x00, 0x00, 0x00,
                            0x06, 0, 0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                            0x03, 0x02, 0x00, 0x00, 0x00};
  // clang-format on
  for (const Bytes& arguments : {one_and_nan, both_zeros}) {
    // The arguments must follow the name directly, since their padding is worked out for this
    // prefix.
    Bytes encoded_call = read_token;
    encoded_call.insert(encoded_call.end(), arguments.begin(), arguments.end());
    // Starts at 0 for each message, so a handler that is not called cannot pass on the count of
    // the previous one.
    size_t entries = 0;
    Install([&entries](const MethodCall& call, std::unique_ptr<MethodResult> result) {
      EXPECT_EQ(call.method_name(), "readToken");
      // std::get throws if the arguments did not decode as a map.
      entries = std::get<EncodableMap>(*call.arguments()).size();
      result->Success();
    });
    EXPECT_EQ(messenger_.Send(kChannel, encoded_call), (std::vector<Bytes>{{0x00, 0x00}}));
    EXPECT_EQ(entries, 2u);
  }
}

TEST_F(MethodChannelTest, AnEmptyHandlerRemovesTheRegistration) {
  Install([](const MethodCall&, std::unique_ptr<MethodResult>) {});
  // Without this check the test would also pass if the first registration had never happened.
  ASSERT_TRUE(messenger_.HasHandler(kChannel));
  // The channel has to hand the messenger an empty function here; a wrapper around the empty
  // handler would count as a handler and stay registered.
  Install(nullptr);
  EXPECT_FALSE(messenger_.HasHandler(kChannel));
}

// Records which answers reach the channel-specific part of a result.
class RecordingResult : public MethodResult {
 public:
  std::vector<std::string> answers;

 protected:
  // The pointer is null for a success without a value, which is how the two kinds are told apart.
  void SuccessInternal(const EncodableValue* result) override {
    answers.push_back(result ? "success with value" : "success");
  }
  // Keeps the code alone, which is enough to tell two errors apart.
  void ErrorInternal(const std::string& code, const std::string&, const EncodableValue*) override {
    answers.push_back("error " + code);
  }
  void NotImplementedInternal() override { answers.push_back("not implemented"); }
};

// Calls go through the public methods of the base class, and the recorder sees what it passes on
// to the overrides.
TEST(MethodResultTest, OnlyTheFirstAnswerCounts) {
  struct Case {
    std::function<void(MethodResult&)> answers;
    std::vector<std::string> expected;
  };
  // Each kind of answer comes first once, and the later ones would leave a different text: if the
  // second error replaced or followed the first, "error f" would show up.
  const Case cases[] = {
      {[](MethodResult& r) {
         r.Success();
         r.Success(EncodableValue(1));
       },
       {"success"}},
      {[](MethodResult& r) {
         r.Success(EncodableValue(1));
         r.Error("e", "m");
       },
       {"success with value"}},
      {[](MethodResult& r) {
         r.Error("e", "m");
         r.Error("f", "m");
         r.Success();
       },
       {"error e"}},
      {[](MethodResult& r) {
         r.NotImplemented();
         r.Success();
       },
       {"not implemented"}},
  };
  for (const Case& test : cases) {
    // A new object per case, because one that has been answered ignores further answers.
    RecordingResult result;
    test.answers(result);
    EXPECT_EQ(result.answers, test.expected);
  }
}

}  // namespace
}  // namespace flutter
