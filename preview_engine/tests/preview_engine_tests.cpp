#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "embedding/flutter_windows.h"
#include "embedding/standard_codec.h"
#include "preview_engine/json_value.h"
#include "preview_engine/preview_engine_testing.h"
#include "tests/support/files.h"
#include "tests/support/message_pump.h"
#include "tests/support/nc_destroy_watch.h"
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
    {"2147483647", "03ffffff7f"},
    {"2147483648", "040000008000000000"},
    {"-2147483649", "04ffffff7fffffffff"},
    {"1.5", "0600000000000000000000000000f83f"},
    {"\"h\xC3\xA9\"", "070368c3a9"},
    {R"({"$bytes":"00ff"})", "080200ff"},
    {R"({"$bytes":""})", "0800"},
    {R"([1,"a"])",
     "0c0203010000000701"
     "61"},
    {R"({"k":null})", "0d0107016b00"},
    {R"({"$map":[[1,true]]})", "0d01030100000001"},
    // A string-keyed map that would read back as a tagged object stays tagged.
    {R"({"$map":[["$bytes","00"]]})", "0d01070624627974657307023030"},
};

TEST(JsonMapping, MapsBothWaysThroughTheStandardCodec) {
  const auto& codec = flutter::StandardMessageCodec::GetInstance();
  for (const MappingCase& item : kMappingCases) {
    SCOPED_TRACE(item.json);
    EXPECT_EQ(win32::ToHex(codec.EncodeMessage(preview::JsonToValue(Json::parse(item.json)))),
              item.bytes);
    const std::vector<uint8_t> bytes = *win32::FromHex(item.bytes);
    const std::optional<flutter::EncodableValue> decoded =
        codec.DecodeMessage(bytes.data(), bytes.size());
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(preview::ValueToJson(*decoded).dump(), item.json);
  }
}

TEST(JsonMapping, RejectsWhatHasNoValue) {
  for (const char* json : {R"({"$bytes":"0"})", R"({"$bytes":"zz"})", R"({"$bytes":1})",
                           R"({"$map":[[1]]})", R"({"$map":{}})", "18446744073709551615"}) {
    SCOPED_TRACE(json);
    EXPECT_THROW(preview::JsonToValue(Json::parse(json)), preview::JsonMappingError);
  }
}

// ---- engine ----

FlutterDesktopEngineProperties Properties(const wchar_t* assets, const wchar_t* icu) {
  FlutterDesktopEngineProperties properties{};
  properties.assets_path = assets;
  properties.icu_data_path = icu;
  properties.aot_library_path = L"data\\app.so";
  return properties;
}

bool EngineStarts(const std::wstring& assets, const std::wstring& icu) {
  const FlutterDesktopEngineProperties properties = Properties(assets.c_str(), icu.c_str());
  FlutterDesktopEngineRef engine = FlutterDesktopEngineCreate(&properties);
  if (engine == nullptr) return false;
  FlutterDesktopEngineDestroy(engine);
  return true;
}

TEST(EngineCreation, NeedsTheAssetsFolderAndTheIcuFile) {
  const test_support::ScopedFolder bundle = test_support::TemporaryFolder(L"preview_engine_bundle");
  std::filesystem::create_directory(bundle / L"flutter_assets");
  test_support::WriteFileText(bundle / L"icudtl.dat", "icu");
  const std::wstring assets = bundle / L"flutter_assets";
  const std::wstring icu = bundle / L"icudtl.dat";
  EXPECT_TRUE(EngineStarts(assets, icu));
  EXPECT_FALSE(EngineStarts(bundle / L"missing_assets", icu));
  EXPECT_FALSE(EngineStarts(assets, bundle / L"missing.dat"));
  // Each must be of its own kind.
  EXPECT_FALSE(EngineStarts(icu, icu));
  EXPECT_FALSE(EngineStarts(assets, assets));
}

// The executable's folder holds data\; the current directory holds another
// bundle that must not be found.
TEST(EngineCreation, ResolvesRelativePathsAgainstTheExecutableFolder) {
  const test_support::ScopedFolder elsewhere =
      test_support::TemporaryFolder(L"preview_engine_elsewhere");
  std::filesystem::create_directories(elsewhere / L"only_here" / L"flutter_assets");
  test_support::WriteFileText(elsewhere / L"only_here" / L"icudtl.dat", "icu");
  const std::filesystem::path previous = std::filesystem::current_path();
  std::filesystem::current_path(elsewhere.path());
  const bool from_executable_folder = EngineStarts(L"data\\flutter_assets", L"data\\icudtl.dat");
  const bool from_current_directory =
      EngineStarts(L"only_here\\flutter_assets", L"only_here\\icudtl.dat");
  std::filesystem::current_path(previous);
  EXPECT_TRUE(from_executable_folder);
  EXPECT_FALSE(from_current_directory);
}

// ---- frames and messages, pumping this thread's loop as the shell does ----

PreviewEngineStatistics Statistics(FlutterDesktopEngineRef engine) {
  // Through the generic function type, which the compiler accepts silently.
  auto get = reinterpret_cast<PreviewEngineGetStatisticsFunction>(
      reinterpret_cast<void (*)()>(GetProcAddress(GetModuleHandleW(L"flutter_windows.dll"),
                                                  PREVIEW_ENGINE_GET_STATISTICS_NAME)));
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
    for (const std::string& argument : arguments_) argument_pointers_.push_back(argument.c_str());
    FlutterDesktopEngineProperties properties =
        Properties(L"data\\flutter_assets", L"data\\icudtl.dat");
    properties.entry_point_argument_count = static_cast<int>(argument_pointers_.size());
    properties.entry_point_arguments =
        argument_pointers_.empty() ? nullptr : argument_pointers_.data();
    engine_ = FlutterDesktopEngineCreate(&properties);
    ASSERT_NE(engine_, nullptr);
    controller_ = FlutterDesktopViewControllerCreate(320, 240, engine_);
    ASSERT_NE(controller_, nullptr);
  }

  void TearDown() override { FlutterDesktopViewControllerDestroy(controller_); }

  HWND view() {
    return FlutterDesktopViewGetHWND(FlutterDesktopViewControllerGetView(controller_));
  }

  // Forces a frame with a next-frame callback that counts its runs.
  void ForceFrameCountingCallbacks() {
    next_frame_calls = 0;
    FlutterDesktopEngineSetNextFrameCallback(engine_, CountNextFrame, nullptr);
    FlutterDesktopViewControllerForceRedraw(controller_);
  }

  static inline int next_frame_calls = 0;
  static void CountNextFrame(void*) { ++next_frame_calls; }

  std::vector<std::string> arguments_;
  std::vector<const char*> argument_pointers_;
  FlutterDesktopEngineRef engine_ = nullptr;
  FlutterDesktopViewControllerRef controller_ = nullptr;
};

TEST_F(ViewFixture, NextFrameCallbackRunsOnceAfterTheForcedFrame) {
  ASSERT_NO_FATAL_FAILURE(Open());
  ForceFrameCountingCallbacks();
  EXPECT_EQ(next_frame_calls, 0) << "ran inside the API call";
  ASSERT_TRUE(PumpUntil([] { return next_frame_calls > 0; }));
  const uint64_t frames = Statistics(engine_).frames_produced;
  EXPECT_GE(frames, 1u);

  FlutterDesktopViewControllerForceRedraw(controller_);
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

  FlutterDesktopViewControllerDestroy(std::exchange(controller_, nullptr));
  EXPECT_EQ(tasks_watch.user_data_after(), 0) << "the task window";
  EXPECT_EQ(view_watch.user_data_after(), 0) << "the view's window";
}

TEST_F(ViewFixture, PendingNextFrameCallbackGoesWithTheEngine) {
  ASSERT_NO_FATAL_FAILURE(Open());
  ForceFrameCountingCallbacks();
  FlutterDesktopViewControllerDestroy(std::exchange(controller_, nullptr));
  int rounds = 0;
  ASSERT_TRUE(PumpUntil([&] { return ++rounds > 3; }));
  EXPECT_EQ(next_frame_calls, 0);
}

// ---- the scripted UI, end to end through the messenger ----

bool window_closed = false;

LRESULT CALLBACK TopLevelProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_CLOSE) {
    window_closed = true;
    return 0;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

struct Received {
  std::vector<std::string> messages;  // hex
};

// Answers the first call with an error carrying details, later ones with a
// success without a value.
void AnswerCall(FlutterDesktopMessengerRef messenger, const FlutterDesktopMessage* message,
                void* user_data) {
  auto* received = static_cast<Received*>(user_data);
  received->messages.push_back(win32::ToHex(
      std::vector<uint8_t>(message->message, message->message + message->message_size)));
  const std::vector<uint8_t> reply =
      *win32::FromHex(received->messages.size() == 1 ? "0107046877696407036261640802abcd" : "0000");
  EXPECT_TRUE(FlutterDesktopMessengerSendResponse(messenger, message->response_handle, reply.data(),
                                                  reply.size()));
  EXPECT_FALSE(FlutterDesktopMessengerSendResponse(messenger, message->response_handle,
                                                   reply.data(), reply.size()));
}

// Key order is not part of the format.
std::vector<nlohmann::json> ReadLines(const std::filesystem::path& path) {
  std::vector<nlohmann::json> lines;
  std::istringstream file(test_support::ReadFileText(path));
  for (std::string line; std::getline(file, line);) lines.push_back(nlohmann::json::parse(line));
  return lines;
}

TEST_F(ViewFixture, ScriptedUiRunsItsLinesInOrderAndClosesTheWindow) {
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
                              "{\"inspect\": \"engine\"}\n");

  WNDCLASSW window_class{};
  window_class.lpfnWndProc = TopLevelProc;
  window_class.hInstance = GetModuleHandleW(nullptr);
  window_class.lpszClassName = L"PreviewEngineTestWindow";
  RegisterClassW(&window_class);
  HWND top = CreateWindowExW(0, window_class.lpszClassName, L"test", WS_OVERLAPPEDWINDOW, 0, 0, 400,
                             300, nullptr, nullptr, window_class.hInstance, nullptr);
  ASSERT_NE(top, nullptr);

  ASSERT_NO_FATAL_FAILURE(Open({"--script", *win32::WideToUtf8(script.wstring()), "--replies",
                                *win32::WideToUtf8(replies.wstring())}));
  Received received;
  FlutterDesktopMessengerSetCallback(FlutterDesktopEngineGetMessenger(engine_),
                                     "vantorlex/security", AnswerCall, &received);
  SetParent(view(), top);
  window_closed = false;
  const bool closed = PumpUntil([] { return window_closed; });
  FlutterDesktopViewControllerDestroy(std::exchange(controller_, nullptr));
  DestroyWindow(top);
  ASSERT_TRUE(closed);

  EXPECT_EQ(received.messages, (std::vector<std::string>{"070d67657448617264776172654964"
                                                         "00",
                                                         "070972656164546f6b656e080101"}));
  const std::vector<nlohmann::json> lines = ReadLines(replies);
  // One reply line per script line, blank ones included, so the two pair up.
  const nlohmann::json skipped = nlohmann::json::parse(R"({"skipped": "blank line"})");
  ASSERT_EQ(lines.size(), 7u);
  EXPECT_EQ(lines[0], nlohmann::json::parse(R"({"reply": "error", "code": "hwid", "message": "bad",
                                      "details": {"$bytes": "abcd"}, "raw": "0107046877696407036261640802abcd"})"));
  EXPECT_EQ(lines[1],
            nlohmann::json::parse(R"({"reply": "success", "value": null, "raw": "0000"})"));
  EXPECT_EQ(lines[2], skipped);
  EXPECT_EQ(lines[3], nlohmann::json::parse(R"({"reply": "notImplemented", "raw": ""})"));
  EXPECT_EQ(lines[4], skipped);
  EXPECT_TRUE(lines[5].contains("error"));
  EXPECT_EQ(lines[6]["engine"]["messagesDelivered"], 2);
  EXPECT_EQ(lines[6]["engine"]["repliesReceived"], 2);
}

}  // namespace
