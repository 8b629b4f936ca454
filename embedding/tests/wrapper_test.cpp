// The client wrapper against a fake engine library (fake_engine.cpp), which
// stands beside this executable as flutter_windows.dll.

#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "embedding/flutter_view_controller.h"
#include "embedding/method_channel.h"
#include "embedding/tests/fake_engine.h"
#include "tests/support/captured_error_stream.h"

namespace flutter {
namespace {

using Bytes = std::vector<uint8_t>;

// Each test runs against the fake engine's shared state, reset when the fixture is built and
// checked when it is torn down. Controllers are locals of the test bodies, so they are destroyed
// before these checks run and the counts must be back at zero.
class WrapperTest : public ::testing::Test {
 protected:
  WrapperTest() : state_(*FakeEngineGetState()), project_(L"data") { FakeEngineReset(); }
  // Whatever happened, nothing may be left alive or destroyed twice.
  ~WrapperTest() override {
    EXPECT_EQ(state_.engines_alive, 0);
    EXPECT_EQ(state_.controllers_alive, 0);
    EXPECT_EQ(state_.engine_destroys_while_owned_by_controller, 0);
  }

  Bytes Response() const { return Bytes(state_.response, state_.response + state_.response_size); }

  // A reference into the fake, so tests read what it recorded and set its refuse_ flags directly.
  FakeEngineState& state_;
  UiProject project_;
};

TEST_F(WrapperTest, HandsTheProjectToTheEngine) {
  project_.entry_point_arguments = {"--a", "\xC3\xA9"};
  { FlutterViewController controller(800, 600, project_); }

  EXPECT_STREQ(state_.assets_path, L"data\\flutter_assets");
  EXPECT_STREQ(state_.icu_data_path, L"data\\icudtl.dat");
  EXPECT_STREQ(state_.aot_library_path, L"data\\app.so");
  EXPECT_STREQ(state_.entry_point_name, "");
  EXPECT_EQ(state_.argument_count, 2);
  EXPECT_STREQ(state_.arguments[0], "--a");
  EXPECT_STREQ(state_.arguments[1], "\xC3\xA9");
  EXPECT_EQ(state_.render_preference, 0);
  EXPECT_EQ(state_.thread_policy, 0);
}

TEST_F(WrapperTest, PassesNoArgumentsAsCountZeroAndNoArray) {
  { FlutterViewController controller(800, 600, project_); }
  EXPECT_EQ(state_.argument_count, 0);
  // An empty vector's data() may or may not be null, so the count alone would not show what
  // pointer the engine was given.
  EXPECT_TRUE(state_.arguments_null);
}

TEST_F(WrapperTest, TheControllerOwnsTheEngine) {
  {
    FlutterViewController controller(800, 600, project_);
    ASSERT_NE(controller.engine(), nullptr);
    ASSERT_NE(controller.view(), nullptr);
    EXPECT_EQ(state_.engines_alive, 1);
    EXPECT_EQ(state_.controllers_alive, 1);

    controller.ForceRedraw();
    EXPECT_EQ(state_.redraws, 1);
    controller.engine()->ReloadSystemFonts();
    EXPECT_EQ(state_.font_reloads, 1);
    EXPECT_EQ(controller.HandleTopLevelWindowProc(nullptr, FAKE_ENGINE_HANDLED_MESSAGE, 0, 0),
              std::optional<LRESULT>(FAKE_ENGINE_HANDLED_RESULT));
    // nullopt marks a message the engine left alone, which a plain 0 could not tell from a handled
    // message with result 0.
    EXPECT_EQ(controller.HandleTopLevelWindowProc(nullptr, FAKE_ENGINE_HANDLED_MESSAGE + 1, 0, 0),
              std::nullopt);
  }
  // The fixture checks that the engine went with the controller, once.
}

TEST_F(WrapperTest, AFailedCreationLeavesNoEngineNorViewAndSaysSo) {
  struct Case {
    const char* name;
    bool refuse_engine;
    bool refuse_controller;
    bool refuse_view;
  };
  for (const Case& test :
       {Case{"engine refused", true, false, false}, Case{"controller refused", false, true, false},
        Case{"view refused", false, false, true}}) {
    SCOPED_TRACE(test.name);
    // All cases run in one fixture, so the reset has to clear the flags and counts of the round
    // before, and must come before the new flags are set.
    FakeEngineReset();
    state_.refuse_engine = test.refuse_engine;
    state_.refuse_controller = test.refuse_controller;
    state_.refuse_view = test.refuse_view;

    // Capturing has to start before the controller is built, since the failure is reported during
    // construction.
    CapturedErrorStream errors;
    FlutterViewController controller(800, 600, project_);
    EXPECT_EQ(controller.engine(), nullptr);
    EXPECT_EQ(controller.view(), nullptr);
    EXPECT_EQ(errors.text(), "Failed to create view controller.\n");
    // Nothing of the engine is left running.
    EXPECT_EQ(state_.engines_alive, 0);
    // The controller is still in scope, so the cleanup must have happened during construction and
    // not in its destructor.
    EXPECT_EQ(state_.controllers_alive, 0);
    // Both calls must be harmless without an engine; even the message the fake would handle yields
    // nullopt.
    controller.ForceRedraw();
    EXPECT_EQ(controller.HandleTopLevelWindowProc(nullptr, FAKE_ENGINE_HANDLED_MESSAGE, 0, 0),
              std::nullopt);
  }
}

TEST_F(WrapperTest, EachMessageIsAnsweredOnceWhicheverCopyOfTheReplyAnswers) {
  FlutterViewController controller(800, 600, project_);
  controller.engine()->messenger()->SetMessageHandler(
      "raw", [](const uint8_t*, size_t, BinaryReply reply) {
        // The copies must share one record of having answered: the first call sends 00 01, and the
        // two empty answers after it must neither count nor replace that response.
        BinaryReply copy = reply;
        const uint8_t first[] = {0x00, 0x01};
        copy(first, sizeof(first));
        reply(nullptr, 0);
        copy(nullptr, 0);
      });

  const uint8_t message[] = {0x00};
  ASSERT_TRUE(FakeEngineDeliver("raw", message, sizeof(message)));
  EXPECT_EQ(state_.responses, 1);
  EXPECT_EQ(Response(), (Bytes{0x00, 0x01}));
}

// The engine calls the handler from C: no exception may reach it, and the
// message still gets exactly one reply.
TEST_F(WrapperTest, AHandlerThatThrowsStillAnswersOnceAndNothingReachesTheEngine) {
  struct Case {
    const char* name;
    std::function<void(const BinaryReply&)> handle;
    Bytes response;
  };
  // The second case throws an int, which no catch of std::exception would stop. After a throw
  // before any answer, the wrapper itself must send an empty response; after an answer, it must
  // send nothing more.
  const Case cases[] = {
      {"throws before answering", [](const BinaryReply&) { throw std::bad_alloc(); }, {}},
      {"throws what is no exception", [](const BinaryReply&) { throw 7; }, {}},
      {"answers, then throws",
       [](const BinaryReply& reply) {
         const uint8_t answer[] = {0x00, 0x01};
         reply(answer, sizeof(answer));
         throw std::runtime_error("late");
       },
       {0x00, 0x01}},
  };
  FlutterViewController controller(800, 600, project_);
  // Keeps a copy of the reply alive past the handler, so the fallback answer cannot wait for the
  // last copy to be destroyed.
  BinaryReply kept;
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    // The handler holds test by reference, so each round registers a new one before it delivers.
    controller.engine()->messenger()->SetMessageHandler(
        "raw", [&](const uint8_t*, size_t, BinaryReply reply) {
          kept = reply;
          test.handle(reply);
        });
    CapturedErrorStream errors;
    const uint8_t message[] = {0x00};
    EXPECT_NO_THROW(FakeEngineDeliver("raw", message, sizeof(message)));
    EXPECT_EQ(state_.responses, 1);
    EXPECT_EQ(Response(), test.response);
    EXPECT_EQ(errors.text(), "Unexpected failure handling a message on channel raw.\n");

    // A copy of the reply kept for later cannot answer again.
    kept(message, sizeof(message));
    EXPECT_EQ(state_.responses, 1);
  }
}

TEST_F(WrapperTest, AFailingNextFrameCallbackStaysInTheWrapper) {
  FlutterViewController controller(800, 600, project_);
  controller.engine()->SetNextFrameCallback([] { throw std::runtime_error("frame"); });
  CapturedErrorStream errors;
  EXPECT_NO_THROW(FakeEngineProduceFrame());
  EXPECT_EQ(errors.text(), "Unexpected failure in the next-frame callback.\n");
}

TEST_F(WrapperTest, AChannelServesCallsUntilItsHandlerIsRemoved) {
  FlutterViewController controller(800, 600, project_);
  // The channel object goes away; its registration stays.
  MethodChannel(controller.engine()->messenger(), "vantorlex/security",
                &StandardMethodCodec::GetInstance())
      .SetMethodCallHandler([](const MethodCall& call, std::unique_ptr<MethodResult> result) {
        result->Success(EncodableValue(call.method_name()));
      });

  // "ab" with null arguments; the reply is "ab" in a success envelope.
  const uint8_t call[] = {0x07, 0x02, 'a', 'b', 0x00};
  ASSERT_TRUE(FakeEngineDeliver("vantorlex/security", call, sizeof(call)));
  EXPECT_EQ(state_.responses, 1);
  EXPECT_EQ(Response(), (Bytes{0x00, 0x07, 0x02, 'a', 'b'}));

  MethodChannel(controller.engine()->messenger(), "vantorlex/security",
                &StandardMethodCodec::GetInstance())
      .SetMethodCallHandler(nullptr);
  // A second channel object with the same name removed the handler that the first one set, so the
  // registration belongs to the messenger and the name. Delivery then reports that nobody took the
  // message.
  EXPECT_FALSE(FakeEngineDeliver("vantorlex/security", call, sizeof(call)));
}

TEST_F(WrapperTest, RunsTheNextFrameCallbackOnce) {
  FlutterViewController controller(800, 600, project_);
  int runs = 0;
  controller.engine()->SetNextFrameCallback([&runs] { ++runs; });
  FakeEngineProduceFrame();
  // The first frame uses the callback up; the second must find none.
  FakeEngineProduceFrame();
  EXPECT_EQ(runs, 1);
}

}  // namespace
}  // namespace flutter
