#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "embedding/engine_handles.h"
#include "embedding/flutter_windows.h"
#include "embedding/standard_codec.h"
#include "preview_engine/json_value.h"
#include "preview_engine/preview_engine_testing.h"
#include "preview_engine/script_line.h"
#include "tests/support/files.h"
#include "tests/support/message_pump.h"
#include "tests/support/nc_destroy_watch.h"
#include "text/hex.h"
#include "win32/gui_handles.h"
#include "win32/text.h"

namespace {

using preview::Json;
using test_support::PumpUntil;

// ---- JSON <-> channel values ----

struct MappingCase {
  const char* json;   // canonical: maps back to the same text
  const char* bytes;  // the value in the standard codec, written by hand
};

const MappingCase kMappingCases[] = {
    {"null", "00"},
    {"true", "01"},
    {"false", "02"},
    {"-5", "03fbffffff"},
    // Each end of the 32-bit range, one beyond each, and the 64-bit ends.
    {"2147483647", "03ffffff7f"},
    {"-2147483648", "0300000080"},
    {"2147483648", "040000008000000000"},
    {"-2147483649", "04ffffff7fffffffff"},
    {"9223372036854775807", "04ffffffffffffff7f"},
    {"-9223372036854775808", "040000000000000080"},
    {"1.5", "0600000000000000000000000000f83f"},
    {"\"h\xC3\xA9\"", "070368c3a9"},
    {R"({"$bytes":"00ff"})", "080200ff"},
    {R"({"$bytes":""})", "0800"},
    {R"([1,"a"])",
     "0c0203010000000701"
     "61"},
    {R"({"k":null})", "0d0107016b00"},
    {R"({"$map":[[1,true]]})", "0d01030100000001"},
    // A string-keyed map that would read back as a tagged object stays
    // tagged, for either tag.
    {R"({"$map":[["$bytes","00"]]})", "0d01070624627974657307023030"},
    {R"({"$map":[["$map",1]]})", "0d010704246d61700301000000"},
};

TEST(JsonMapping, MapsBothWaysThroughTheStandardCodec) {
  const auto& codec = flutter::StandardMessageCodec::GetInstance();
  for (const MappingCase& item : kMappingCases) {
    SCOPED_TRACE(item.json);
    // The way out: JSON text to value, value to codec bytes, bytes to hex. Comparing with bytes
    // written by hand catches a mistake that the two directions share and that a mere round trip
    // would cancel out.
    EXPECT_EQ(text::ToHex(codec.EncodeMessage(preview::JsonToValue(Json::parse(item.json)))),
              item.bytes);
    // The way back starts from the table's bytes and not from the encoder's output, so a fault in
    // one direction does not hide or cause a failure in the other.
    const std::vector<uint8_t> bytes = *text::FromHex(item.bytes);
    const std::optional<flutter::EncodableValue> decoded =
        codec.DecodeMessage(bytes.data(), bytes.size());
    // Stops the test here when decoding fails, because the next line dereferences the optional.
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(preview::ValueToJson(*decoded).dump(), item.json);
  }
}

TEST(JsonMapping, RejectsWhatHasNoValue) {
  // In turn: an odd number of digits, characters that are not hex, bytes that are not a string, a
  // map entry with one element in place of two, a map that is not a list, and 2^64 - 1, which fits
  // an unsigned 64-bit integer but not the signed one that the channel takes.
  for (const char* json : {R"({"$bytes":"0"})", R"({"$bytes":"zz"})", R"({"$bytes":1})",
                           R"({"$map":[[1]]})", R"({"$map":{}})", "18446744073709551615"}) {
    SCOPED_TRACE(json);
    // Parsing happens inside the expectation too, but a parse error has another type and would
    // fail the test: the rows have to be valid JSON that the mapping itself refuses.
    EXPECT_THROW(preview::JsonToValue(Json::parse(json)), preview::JsonMappingError);
  }
}

// ---- script lines ----

struct RefusedLine {
  // Owns its text, as many rows are put together at start-up by Nested and MethodWithArgs instead
  // of being literals.
  std::string line;
  const char* message;  // what its reply says after "line N: "
};

// `depth` times `open`, then `inner`, then `depth` times `close`.
std::string Nested(const std::string& open, const std::string& inner, const std::string& close,
                   size_t depth) {
  // For example, "[" and "]" around an empty inner text with depth 3 give "[[[]]]", three lists of
  // which the innermost is empty. Depth 0 gives the inner text alone.
  std::string text;
  for (size_t i = 0; i < depth; ++i) text += open;
  text += inner;
  for (size_t i = 0; i < depth; ++i) text += close;
  return text;
}

std::string MethodWithArgs(const std::string& args) {
  // The arguments are pasted in as they stand, so a row can hold text that no JSON writer would
  // produce, such as an integer beyond 64 bits.
  return R"({"method": "writeToken", "args": )" + args + "}";
}

// The standard codec decodes lists and maps nested this deep, and no deeper.
constexpr size_t kChannelDepth = 64;

// The 64 in this text is kChannelDepth written out; the two have to change together.
const char kTooDeep[] = "lists and objects nest more than 64 deep, deeper than the channel takes";

// Lines that are not JSON, and the byte where the parser stopped reading
// each (counted from 1; one past the end for a line that ends too soon),
// counted by hand.
const struct NotJsonLine {
  std::string line;
  size_t column;
} kNotJsonLines[] = {
    {R"({"method": "readToken")", 23},
    {R"({"method": "decryptPackage", "args": {"key": [1, 2)", 51},
    {R"({"method": "readTo)", 19},
    {"not json", 2},  // "no" is no start of null
    {R"({"method": "writeToken", "args": tru})", 37},
    {R"({"method": "readToken"} {"method": "deleteToken"})", 25},
    {R"({"method": "decryptPackage", "args": {"source": "C:\data"}})", 53},
    {R"({method: "readToken"})", 2},
    // The end of the string where a colon, then a comma, belongs.
    {R"({"method" "readToken"})", 21},
    {R"({"method": "writeToken" "args": "t"})", 30},
    {R"(["readToken",])", 14},
    {R"({"method": })", 12},
    {"{\"method\": \"writeToken\", \"args\": \"a\tb\"}", 36},
    // Bytes, not characters: é is two.
    {"{\"method\": \"writeToken\", \"args\": \"h\xC3\xA9\", \"x\": -}", 47},
    {"{\"method\": \"writeToken\", \"args\": \"\xFF\"}", 35},
    {R"({"method": "writeToken", "args": "\u12"})", 39},
    {R"({"method": "writeToken", "args": "x\ud800y"})", 42},
    {R"({"method": "writeToken", "args": "\udc00"})", 40},
    {R"({"method": "readToken",})", 24},
    {R"({'method': 'readToken'})", 2},
    {R"({"method": "writeToken", "args": 01})", 35},
    {R"({"method": "writeToken", "args": [1 2]})", 37},
    {"{\"method\": \"writeToken\", \"args\": \xC3\xA9t\xC3\xA9}", 34},
};

TEST(ScriptLine, RefusesALineThatIsNotJsonWithTheByteWhereReadingStopped) {
  for (const NotJsonLine& item : kNotJsonLines) {
    SCOPED_TRACE(item.line);
    try {
      preview::ReadScriptLine(item.line);
      ADD_FAILURE() << "taken";
    } catch (const preview::ScriptLineError& error) {
      EXPECT_STREQ(error.what(), "not JSON");
      EXPECT_EQ(error.column(), item.column);
    }
  }
}

const RefusedLine kRefusedLines[] = {
    // JSON, but not one form exactly.
    {R"(["readToken"])", "a script line must be a JSON object"},
    {R"({"args": "t"})", R"(a script line needs "method", "raw" or "inspect")"},
    {R"({"method": "readToken", "raw": "00"})",
     R"("method" and "raw" cannot share a line: a line is one call, one raw message or one inspection)"},
    {R"({"raw": "00", "inspect": "engine", "method": "readToken"})",
     R"("method", "raw" and "inspect" cannot share a line: a line is one call, one raw message or one inspection)"},
    {R"({"method": "writeToken", "argz": "t"})",
     R"("argz" does not belong in a "method" line, which takes "method" and "args")"},
    {R"({"raw": "00", "args": 1})",
     R"("args" does not belong in a "raw" line, which takes "raw" and "channel")"},
    {R"({"inspect": "engine", "channel": "c"})",
     R"("channel" does not belong in an "inspect" line, which takes only "inspect")"},
    {R"({"method": "readToken", "method": "deleteToken"})",
     R"(the key "method" is given twice in one object)"},
    {R"({"method": "writeToken", "args": {"k": 1, "k": 2}})",
     R"(the key "k" is given twice in one object)"},
    {R"({"method": 5})", R"("method" must be a string)"},
    {R"({"raw": "0"})", R"("raw" is not an even number of hex digits)"},
    {R"({"raw": "0g"})", R"("raw" is not hex)"},
    {R"({"raw": "00", "channel": null})", R"("channel" must be a string)"},
    {R"({"inspect": "windows"})",
     R"(nothing to inspect by the name "windows"; "inspect" takes "window", "args" or "engine")"},
    {R"({"method": "writeToken", "args": {"$bytes": "0"}})",
     R"("args": "$bytes" is not an even number of hex digits)"},
    {R"({"method": "writeToken", "args": {"$bytes": "0g"}})", R"("args": "$bytes" is not hex)"},
    {R"({"method": "writeToken", "args": {"$map": [[1, true], [2, 0], [1, false]]}})",
     R"("args": the key 1 is given twice in one "$map")"},
    {R"({"method": "writeToken", "args": [{"$map": [["k", 1], ["k", 1]]}]})",
     R"("args": the key "k" is given twice in one "$map")"},
    // Deeper than the channel takes: refused before anything recursive runs.
    {Nested("[", "", "]", 4000), kTooDeep},
    {Nested(R"({"a": )", "null", "}", 4000), kTooDeep},
    {MethodWithArgs(Nested("[", "", "]", kChannelDepth + 1)), kTooDeep},
    {MethodWithArgs(Nested(R"({"a": )", "1", "}", kChannelDepth + 1)), kTooDeep},
    // Integers beyond 64 bits, either side, whatever the parser makes of them.
    {MethodWithArgs("9223372036854775808"),
     "the integer 9223372036854775808 is out of range: the channel takes integers from "
     "-9223372036854775808 to 9223372036854775807"},
    {MethodWithArgs("[18446744073709551616]"),
     "the integer 18446744073709551616 is out of range: the channel takes integers from "
     "-9223372036854775808 to 9223372036854775807"},
    {MethodWithArgs(R"({"n": -9223372036854775809})"),
     "the integer -9223372036854775809 is out of range: the channel takes integers from "
     "-9223372036854775808 to 9223372036854775807"},
    // Shown whole up to 24 characters; a longer one by its first 20 and how many it has.
    {MethodWithArgs("123456789012345678901234"),
     "the integer 123456789012345678901234 is out of range: the channel takes integers from "
     "-9223372036854775808 to 9223372036854775807"},
    {MethodWithArgs("1234567890123456789012345"),
     "the integer 12345678901234567890... (25 digits) is out of range: the channel takes "
     "integers from -9223372036854775808 to 9223372036854775807"},
    {MethodWithArgs("-" + std::string(5000, '7')),
     "the integer -7777777777777777777... (5000 digits) is out of range: the channel takes "
     "integers from -9223372036854775808 to 9223372036854775807"},
    {MethodWithArgs("1" + std::string(400, '0') + ".5"),
     "the number 10000000000000000000... (403 characters) is out of range: the channel takes "
     "numbers from about -1.8e308 to 1.8e308"},
    {MethodWithArgs("1e999"),
     "the number 1e999 is out of range: the channel takes numbers from about -1.8e308 to "
     "1.8e308"},
    {MethodWithArgs("-2.5E+400"),
     "the number -2.5E+400 is out of range: the channel takes numbers from about -1.8e308 to "
     "1.8e308"},
};

TEST(ScriptLine, RefusesWhatIsNotOneFormInPlainWords) {
  for (const RefusedLine& item : kRefusedLines) {
    SCOPED_TRACE(item.line.substr(0, 80));
    try {
      preview::ReadScriptLine(item.line);
      ADD_FAILURE() << "taken";
    } catch (const preview::ScriptLineError& error) {
      EXPECT_STREQ(error.what(), item.message);
      EXPECT_FALSE(error.column().has_value()) << "JSON has no column to show";
    }
  }
}

// The ends of the range beyond which the integers above are refused.
TEST(ScriptLine, TakesTheLargestAndSmallestIntegersTheChannelHolds) {
  struct Case {
    const char* args;
    int64_t value;
  };
  for (const Case& item :
       {Case{"9223372036854775807", INT64_MAX}, Case{"-9223372036854775808", INT64_MIN}}) {
    SCOPED_TRACE(item.args);
    try {
      const auto line =
          std::get<preview::MethodLine>(preview::ReadScriptLine(MethodWithArgs(item.args)));
      EXPECT_EQ(line.arguments, flutter::EncodableValue(item.value));
    } catch (const preview::ScriptLineError& error) {
      ADD_FAILURE() << "refused: " << error.what();
    }
  }
}

// The deepest line taken becomes a message that the channel decodes; one
// list more and the channel's own decoder refuses it.
TEST(ScriptLine, TakesValuesAsDeepAsTheChannelDoes) {
  const auto& codec = flutter::StandardMessageCodec::GetInstance();
  // std::get throws when the line was read as another form, so the test fails here instead of
  // going on with the wrong type.
  const auto line = std::get<preview::MethodLine>(
      preview::ReadScriptLine(MethodWithArgs(Nested("[", "", "]", kChannelDepth))));
  // The arguments are dereferenced below, so the test ends here if the reader left them out.
  ASSERT_TRUE(line.arguments.has_value());
  const std::vector<uint8_t> bytes = codec.EncodeMessage(*line.arguments);
  EXPECT_TRUE(codec.DecodeMessage(bytes.data(), bytes.size()).has_value());

  // Wraps the 64 lists in one more to make 65. The value is built directly, because ReadScriptLine
  // would refuse such a line; the encoder takes it, and it is the decoder that has to say no. This
  // ties the reader's limit to the codec's real one: if the codec's limit moves, one of the two
  // checks fails.
  const std::vector<uint8_t> deeper =
      codec.EncodeMessage(flutter::EncodableValue(flutter::EncodableList{*line.arguments}));
  EXPECT_FALSE(codec.DecodeMessage(deeper.data(), deeper.size()).has_value());

  // The same depth in maps.
  EXPECT_NO_THROW(
      preview::ReadScriptLine(MethodWithArgs(Nested(R"({"a": )", "1", "}", kChannelDepth))));
}

TEST(ScriptLine, ReadsEachForm) {
  EXPECT_TRUE(std::holds_alternative<preview::BlankLine>(preview::ReadScriptLine(" \t")));

  const auto method = std::get<preview::MethodLine>(
      preview::ReadScriptLine(R"({"args": {"$bytes": "01ff"}, "method": "writeToken"})"));
  EXPECT_EQ(method.method, "writeToken");
  EXPECT_EQ(method.arguments, flutter::EncodableValue(std::vector<uint8_t>{0x01, 0xff}));
  EXPECT_FALSE(std::get<preview::MethodLine>(preview::ReadScriptLine(R"({"method": ""})"))
                   .arguments.has_value());

  const auto raw =
      std::get<preview::RawLine>(preview::ReadScriptLine(R"({"raw": "07", "channel": "c"})"));
  EXPECT_EQ(raw.channel, "c");
  EXPECT_EQ(raw.message, std::vector<uint8_t>{0x07});
  EXPECT_FALSE(
      std::get<preview::RawLine>(preview::ReadScriptLine(R"({"raw": ""})")).channel.has_value());
  // Hex digits of either case.
  EXPECT_EQ(std::get<preview::RawLine>(preview::ReadScriptLine(R"({"raw": "aB0f"})")).message,
            (std::vector<uint8_t>{0xab, 0x0f}));

  EXPECT_EQ(
      std::get<preview::InspectLine>(preview::ReadScriptLine(R"({"inspect": "engine"})")).target,
      "engine");
}

// ---- engine ----

FlutterDesktopEngineProperties Properties(const wchar_t* assets, const wchar_t* icu) {
  // Value-initialised, so the fields not set here, among them the entry point arguments, are zero
  // or null until a caller fills them. The structure holds the caller's pointers and copies no
  // text: the strings must outlive its use.
  FlutterDesktopEngineProperties properties{};
  properties.assets_path = assets;
  properties.icu_data_path = icu;
  properties.aot_library_path = L"data\\app.so";
  return properties;
}

bool EngineStarts(const std::wstring& assets, const std::wstring& icu) {
  const FlutterDesktopEngineProperties properties = Properties(assets.c_str(), icu.c_str());
  const flutter::EngineHandle engine(FlutterDesktopEngineCreate(&properties));
  return static_cast<bool>(engine);
}

TEST(EngineCreation, NeedsTheAssetsFolderAndTheIcuFile) {
  const test_support::ScopedFolder bundle = test_support::TemporaryFolder(L"preview_engine_bundle");
  std::filesystem::create_directory(bundle / L"flutter_assets");
  // Three letters are no real ICU data, yet the first check below expects the engine to start: the
  // file has to exist, but its contents do not count.
  test_support::WriteFileText(bundle / L"icudtl.dat", "icu");
  const std::wstring assets = bundle / L"flutter_assets";
  const std::wstring icu = bundle / L"icudtl.dat";
  EXPECT_TRUE(EngineStarts(assets, icu));
  // The two checks that follow take away one part at a time, so each failure has a single cause.
  EXPECT_FALSE(EngineStarts(bundle / L"missing_assets", icu));
  EXPECT_FALSE(EngineStarts(assets, bundle / L"missing.dat"));
  // Each must be of its own kind.
  EXPECT_FALSE(EngineStarts(icu, icu));
  // Here a folder stands where the ICU file belongs; the line above has the opposite mistake, a
  // file in the place of the assets folder.
  EXPECT_FALSE(EngineStarts(assets, assets));
}

// The executable's folder holds data\; the current directory holds another
// bundle that must not be found.
TEST(EngineCreation, ResolvesRelativePathsAgainstTheExecutableFolder) {
  const test_support::ScopedFolder elsewhere =
      test_support::TemporaryFolder(L"preview_engine_elsewhere");
  // A complete bundle, like the one that EngineStarts accepts in the test above. If the engine
  // looked in the current directory, it would find this one and start.
  std::filesystem::create_directories(elsewhere / L"only_here" / L"flutter_assets");
  test_support::WriteFileText(elsewhere / L"only_here" / L"icudtl.dat", "icu");
  const std::filesystem::path previous = std::filesystem::current_path();
  // The current directory belongs to the whole process. Both results are therefore stored first
  // and checked after it is restored, so later tests are not affected and the folder is no longer
  // in use when it has to be deleted.
  std::filesystem::current_path(elsewhere.path());
  const bool from_executable_folder = EngineStarts(L"data\\flutter_assets", L"data\\icudtl.dat");
  const bool from_current_directory =
      EngineStarts(L"only_here\\flutter_assets", L"only_here\\icudtl.dat");
  std::filesystem::current_path(previous);
  // Found although the current directory was elsewhere at the time, so the lookup cannot have
  // depended on it.
  EXPECT_TRUE(from_executable_folder);
  EXPECT_FALSE(from_current_directory);
}

// ---- frames and messages, pumping this thread's loop as the shell does ----

PreviewEngineStatistics Statistics(FlutterDesktopEngineRef engine) {
  // Through the generic function type, which the compiler accepts silently.
  auto get = reinterpret_cast<PreviewEngineGetStatisticsFunction>(
      reinterpret_cast<void (*)()>(GetProcAddress(GetModuleHandleW(L"flutter_windows.dll"),
                                                  PREVIEW_ENGINE_GET_STATISTICS_NAME)));
  // Zeroed first: when the library does not export the function, the expectation below records a
  // failure and the caller still gets defined numbers.
  PreviewEngineStatistics statistics{};
  EXPECT_NE(get, nullptr);
  if (get != nullptr) get(engine, &statistics);
  return statistics;
}

// A view controller over the bundle beside the executable.
class ViewFixture : public ::testing::Test {
 protected:
  void Open(std::vector<std::string> arguments = {}) {
    arguments_ = std::move(arguments);
    argument_pointers_.clear();
    for (const std::string& argument : arguments_) argument_pointers_.push_back(argument.c_str());
    FlutterDesktopEngineProperties properties =
        Properties(L"data\\flutter_assets", L"data\\icudtl.dat");
    properties.entry_point_argument_count = static_cast<int>(argument_pointers_.size());
    properties.entry_point_arguments =
        argument_pointers_.empty() ? nullptr : argument_pointers_.data();
    flutter::EngineHandle engine(FlutterDesktopEngineCreate(&properties));
    ASSERT_TRUE(engine);
    controller_.reset(FlutterDesktopViewControllerCreate(320, 240, engine.get()));
    ASSERT_TRUE(controller_);
    // The controller destroys it from here on.
    engine_ = engine.release();
  }

  HWND view() {
    return FlutterDesktopViewGetHWND(FlutterDesktopViewControllerGetView(controller_.get()));
  }

  // Forces a frame with a next-frame callback that counts its runs.
  void ForceFrameCountingCallbacks() {
    next_frame_calls = 0;
    FlutterDesktopEngineSetNextFrameCallback(engine_, CountNextFrame, nullptr);
    FlutterDesktopViewControllerForceRedraw(controller_.get());
  }

  static inline int next_frame_calls = 0;
  static void CountNextFrame(void*) { ++next_frame_calls; }

  std::vector<std::string> arguments_;
  std::vector<const char*> argument_pointers_;
  // Borrowed: the controller owns it.
  FlutterDesktopEngineRef engine_ = nullptr;
  flutter::ViewControllerHandle controller_;
};

TEST_F(ViewFixture, NextFrameCallbackRunsOnceAfterTheForcedFrame) {
  ASSERT_NO_FATAL_FAILURE(Open());
  ForceFrameCountingCallbacks();
  EXPECT_EQ(next_frame_calls, 0) << "ran inside the API call";
  ASSERT_TRUE(PumpUntil([] { return next_frame_calls > 0; }));
  const uint64_t frames = Statistics(engine_).frames_produced;
  EXPECT_GE(frames, 1u);

  FlutterDesktopViewControllerForceRedraw(controller_.get());
  ASSERT_TRUE(PumpUntil([&] { return Statistics(engine_).frames_produced > frames; }));
  EXPECT_EQ(next_frame_calls, 1);
}

// A message that comes after WM_NCDESTROY (from a hook or a subclass) finds
// no owner to reach in either of the engine's windows.
TEST_F(ViewFixture, EngineWindowsLetGoOfTheirOwnersWithTheirLastMessage) {
  ASSERT_NO_FATAL_FAILURE(Open());
  // The engine's task window, of the library's own class.
  HWND tasks = FindWindowExW(HWND_MESSAGE, nullptr, L"VantorlexPreviewEngineTasks", nullptr);
  ASSERT_NE(tasks, nullptr);
  const test_support::NcDestroyWatch tasks_watch(tasks);
  const test_support::NcDestroyWatch view_watch(view());
  ASSERT_TRUE(tasks_watch.watching() && view_watch.watching());

  controller_.reset();
  EXPECT_EQ(tasks_watch.user_data_after(), 0) << "the task window";
  EXPECT_EQ(view_watch.user_data_after(), 0) << "the view's window";
}

TEST_F(ViewFixture, PendingNextFrameCallbackGoesWithTheEngine) {
  ASSERT_NO_FATAL_FAILURE(Open());
  ForceFrameCountingCallbacks();
  controller_.reset();
  int rounds = 0;
  ASSERT_TRUE(PumpUntil([&] { return ++rounds > 3; }));
  EXPECT_EQ(next_frame_calls, 0);
}

// ---- the scripted UI, end to end through the messenger ----

bool window_closed = false;

LRESULT CALLBACK TopLevelProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_CLOSE) {
    // Noted but not passed on, because DefWindowProcW would destroy the window at once. RunScript
    // still needs it, to take the view down before its parent.
    window_closed = true;
    return 0;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

struct Received {
  // One entry per call, in order of arrival. AnswerCall also reads the size to tell the first call
  // from later ones.
  std::vector<std::string> messages;  // hex
};

// Answers the first call with an error carrying details, later ones with a
// success without a value.
void AnswerCall(FlutterDesktopMessengerRef messenger, const FlutterDesktopMessage* message,
                void* user_data) {
  auto* received = static_cast<Received*>(user_data);
  received->messages.push_back(text::ToHex(
      std::vector<uint8_t>(message->message, message->message + message->message_size)));
  // The message has already been added, so a size of 1 means that this is the first call.
  const std::vector<uint8_t> reply =
      *text::FromHex(received->messages.size() == 1 ? "0107046877696407036261640802abcd" : "0000");
  EXPECT_TRUE(FlutterDesktopMessengerSendResponse(messenger, message->response_handle, reply.data(),
                                                  reply.size()));
  // The response handle was used up by the answer above; a second answer to the same message must
  // be refused.
  EXPECT_FALSE(FlutterDesktopMessengerSendResponse(messenger, message->response_handle,
                                                   reply.data(), reply.size()));
}

// Key order is not part of the format.
std::vector<nlohmann::json> ReadLines(const std::filesystem::path& path) {
  std::vector<nlohmann::json> lines;
  std::istringstream file(test_support::ReadFileText(path));
  // A last line without a line break is still read. An empty line would make the parser throw, so
  // the replies have to hold one JSON value on each line.
  for (std::string line; std::getline(file, line);) lines.push_back(nlohmann::json::parse(line));
  return lines;
}

// Runs the scripted UI in a view inside a top-level window, as the shell
// holds it, until the UI closes that window.
class ScriptedUiFixture : public ViewFixture {
 protected:
  void RunScript(const std::filesystem::path& script, const std::filesystem::path& replies) {
    WNDCLASSW window_class{};
    window_class.lpfnWndProc = TopLevelProc;
    window_class.hInstance = GetModuleHandleW(nullptr);
    window_class.lpszClassName = L"PreviewEngineTestWindow";
    RegisterClassW(&window_class);
    win32::WindowHandle top(CreateWindowExW(0, window_class.lpszClassName, L"test",
                                            WS_OVERLAPPEDWINDOW, 0, 0, 400, 300, nullptr, nullptr,
                                            window_class.hInstance, nullptr));
    ASSERT_TRUE(top);

    ASSERT_NO_FATAL_FAILURE(Open({"--script", *win32::ToUtf8(script.wstring()), "--replies",
                                  *win32::ToUtf8(replies.wstring())}));
    FlutterDesktopMessengerSetCallback(FlutterDesktopEngineGetMessenger(engine_),
                                       "vantorlex/security", AnswerCall, &received);
    SetParent(view(), top.get());
    window_closed = false;
    const bool closed = PumpUntil([] { return window_closed; });
    // The view goes before the window that holds it.
    controller_.reset();
    top.reset();
    ASSERT_TRUE(closed);
  }

  Received received;
};

TEST_F(ScriptedUiFixture, RunsItsLinesInOrderAndClosesTheWindow) {
  const test_support::ScopedFolder folder =
      test_support::TemporaryFolder(L"preview_engine_scr\u00EFpt");
  const std::filesystem::path script = folder / L"script.jsonl";
  const std::filesystem::path replies = folder / L"replies.jsonl";
  test_support::WriteFileText(script,
                              "{\"method\": \"getHardwareId\"}\r\n"
                              "{\"method\": \"readToken\", \"args\": {\"$bytes\": \"01\"}}\n"
                              "\n"
                              "{\"raw\": \"07\", \"channel\": \"nobody/listens\"}\n"
                              " \t\r\n"
                              "not json\n"
                              "{\"method\": \"readToken\", \"raw\": \"00\"}\n"
                              "{\"inspect\": \"engine\"}\n");
  test_support::WriteFileText(replies, "an earlier run's replies\n");
  ASSERT_NO_FATAL_FAILURE(RunScript(script, replies));
  // Written beside and moved into place, with nothing left beside.
  std::vector<std::wstring> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
    names.push_back(entry.path().filename().wstring());
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::wstring>{L"replies.jsonl", L"script.jsonl"}));

  EXPECT_EQ(received.messages, (std::vector<std::string>{"070d67657448617264776172654964"
                                                         "00",
                                                         "070972656164546f6b656e080101"}));
  const std::vector<nlohmann::json> lines = ReadLines(replies);
  // One reply line per script line, blank ones included, so the two pair up.
  const nlohmann::json skipped = nlohmann::json::parse(R"({"skipped": "blank line"})");
  ASSERT_EQ(lines.size(), 8u);
  EXPECT_EQ(lines[0], nlohmann::json::parse(R"({"reply": "error", "code": "hwid", "message": "bad",
                                      "details": {"$bytes": "abcd"}, "raw": "0107046877696407036261640802abcd"})"));
  EXPECT_EQ(lines[1],
            nlohmann::json::parse(R"({"reply": "success", "value": null, "raw": "0000"})"));
  EXPECT_EQ(lines[2], skipped);
  EXPECT_EQ(lines[3], nlohmann::json::parse(R"({"reply": "notImplemented", "raw": ""})"));
  EXPECT_EQ(lines[4], skipped);
  // Refused lines send nothing and say why, with their line number.
  EXPECT_EQ(
      lines[5],
      nlohmann::json::parse(
          R"({"error": "line 6, column 2: not JSON"})"));
  EXPECT_EQ(
      lines[6],
      nlohmann::json::parse(
          R"({"error": "line 7: \"method\" and \"raw\" cannot share a line: a line is one call, one raw message or one inspection"})"));
  EXPECT_EQ(lines[7]["engine"]["messagesDelivered"], 2);
  EXPECT_EQ(lines[7]["engine"]["repliesReceived"], 2);
}

// Replies written over the script would destroy it; when the replies file
// is the script, the script is left as it was and runs no line.
TEST_F(ScriptedUiFixture, RefusesARepliesFileThatIsTheScript) {
  const test_support::ScopedFolder folder = test_support::TemporaryFolder(L"preview_engine_same");
  const std::filesystem::path script = folder / L"script.jsonl";
  const std::string text = "{\"method\": \"getHardwareId\"}\n";
  test_support::WriteFileText(script, text);
  std::filesystem::create_directory(folder / L"sub");
  std::vector<std::filesystem::path> spellings = {script, folder / L"SCRIPT.JSONL",
                                                  folder / L"sub" / L".." / L".\\script.jsonl"};
  // Under Wine, a hard link beside drive C: reports another volume serial.
  std::optional<test_support::ScopedFolder> beside_c;
  if (const std::optional<std::filesystem::path> path = test_support::BesideDriveC(L"same")) {
    beside_c.emplace(*path);
    ASSERT_TRUE(CreateHardLinkW((*path / L"link.jsonl").c_str(), script.c_str(), nullptr));
    spellings.push_back(*path / L"link.jsonl");
  }
  // Wine, like Windows, finds names in any letter case.
  for (const std::filesystem::path& replies : spellings) {
    SCOPED_TRACE(replies.string());
    ASSERT_NO_FATAL_FAILURE(RunScript(script, replies));
    EXPECT_EQ(test_support::ReadFileText(script), text);
    EXPECT_TRUE(received.messages.empty());
  }

  // A name that hides that it leads to the script (a FUSE mirror of its
  // folder) shows every check another file but for its content, looked at
  // once the lines have run, before the replies take the name: a copy of the
  // script stands in for one.
  const std::filesystem::path copy = folder / L"copy.jsonl";
  test_support::WriteFileText(copy, text);
  ASSERT_NO_FATAL_FAILURE(RunScript(script, copy));
  EXPECT_EQ(test_support::ReadFileText(copy), text);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()),
                          std::filesystem::directory_iterator()),
            3) << "script, copy and sub, and nothing beside";
}

}  // namespace
