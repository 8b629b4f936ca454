#include "shell/flutter_window.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "embedding/ui_project.h"
#include "preview_engine/preview_engine_testing.h"
#include "shell/command_line.h"
#include "shell/tests/test_support.h"

namespace {

// The stand-in engine's counters for the view inside `window`.
PreviewEngineStatistics EngineStatistics(HWND window) {
  static const auto get = reinterpret_cast<PreviewEngineGetViewStatisticsFunction>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"flutter_windows.dll"),
                                             PREVIEW_ENGINE_GET_VIEW_STATISTICS_NAME)));
  PreviewEngineStatistics statistics{};
  if (!get || !get(GetWindow(window, GW_CHILD), &statistics)) ADD_FAILURE() << "no engine view";
  return statistics;
}

std::wstring TempPath(const std::wstring& name) {
  wchar_t folder[MAX_PATH];
  GetTempPathW(MAX_PATH, folder);
  return folder + std::to_wstring(GetCurrentProcessId()) + L"_" + name;
}

class FlutterWindowTest : public ::testing::Test {
 protected:
  void TearDown() override { shell_test::TakeQuitMessage(); }

  flutter::UiProject project_{L"data"};
};

TEST_F(FlutterWindowTest, BecomesVisibleWithTheFirstFrameOnly) {
  FlutterWindow window(project_);
  ASSERT_TRUE(window.Open(L"vantorlex_launcher", {10, 10}, {800, 600}));
  HWND top = window.Handle();
  EXPECT_FALSE(IsWindowVisible(top));
  EXPECT_EQ(EngineStatistics(top).frames_produced, 0u) << "no frame yet, so still hidden";

  ASSERT_TRUE(shell_test::PumpUntil([&] { return IsWindowVisible(top) != FALSE; }));
  const uint64_t frames = EngineStatistics(top).frames_produced;
  EXPECT_GE(frames, 1u);

  // Later frames do not show the window again.
  ShowWindow(top, SW_HIDE);
  SetWindowPos(top, nullptr, 0, 0, 900, 700, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  ASSERT_TRUE(shell_test::PumpUntil([&] { return EngineStatistics(top).frames_produced > frames; }));
  shell_test::PumpPending();
  EXPECT_FALSE(IsWindowVisible(top));
}

TEST_F(FlutterWindowTest, ViewIsTheContent) {
  FlutterWindow window(project_);
  ASSERT_TRUE(window.Open(L"vantorlex_launcher", {10, 10}, {800, 600}));
  HWND top = window.Handle();
  HWND view = GetWindow(top, GW_CHILD);
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(GetParent(view), top);

  RECT client{};
  GetClientRect(top, &client);
  RECT view_rect{};
  GetClientRect(view, &view_rect);
  EXPECT_EQ(view_rect.right, client.right);
  EXPECT_EQ(view_rect.bottom, client.bottom);
}

TEST_F(FlutterWindowTest, OffersMessagesToTheEngineFirst) {
  FlutterWindow window(project_);
  ASSERT_TRUE(window.Open(L"vantorlex_launcher", {10, 10}, {800, 600}));
  HWND top = window.Handle();

  // The engine handles its probe; its result comes back unchanged.
  const UINT probe = RegisterWindowMessageW(PREVIEW_ENGINE_PROBE_MESSAGE_NAME);
  EXPECT_EQ(SendMessageW(top, probe, 0, 0), PREVIEW_ENGINE_PROBE_RESULT);

  // A font change the engine leaves alone reloads its fonts, then reaches
  // the base handler.
  EXPECT_EQ(EngineStatistics(top).font_reloads, 0u);
  EXPECT_EQ(SendMessageW(top, WM_FONTCHANGE, 0, 0), 0);
  EXPECT_EQ(EngineStatistics(top).font_reloads, 1u);
}

TEST_F(FlutterWindowTest, ServesTheSecurityChannel) {
  const std::wstring script = TempPath(L"script.jsonl");
  const std::wstring replies = TempPath(L"replies.jsonl");
  std::ofstream(std::filesystem::path(script)) << "{\"method\": \"deleteToken\"}\n{\"method\": \"getHardwareID\"}\n";

  flutter::UiProject project = project_;
  project.entry_point_arguments = {"--script", WideToUtf8(script.c_str()), "--replies",
                                     WideToUtf8(replies.c_str())};
  FlutterWindow window(project);
  ASSERT_TRUE(window.Open(L"vantorlex_launcher", {10, 10}, {800, 600}));
  window.SetQuitWhenClosed(true);

  // The script closes the window after its last reply.
  ASSERT_TRUE(shell_test::PumpUntil([&] { return window.Handle() == nullptr; }));
  EXPECT_TRUE(shell_test::TakeQuitMessage());

  std::ifstream in{std::filesystem::path(replies)};
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  in.close();
  EXPECT_NE(text.find("\"raw\":\"0001\""), std::string::npos) << text;  // success, true
  EXPECT_NE(text.find("\"notImplemented\""), std::string::npos) << text;
  DeleteFileW(script.c_str());
  DeleteFileW(replies.c_str());
}

TEST_F(FlutterWindowTest, ClosingReleasesTheEngineOnce) {
  auto window = std::make_unique<FlutterWindow>(project_);
  ASSERT_TRUE(window->Open(L"vantorlex_launcher", {10, 10}, {800, 600}));
  HWND top = window->Handle();
  HWND view = GetWindow(top, GW_CHILD);
  ASSERT_TRUE(shell_test::PumpUntil([&] { return IsWindowVisible(top) != FALSE; }));

  SendMessageW(top, WM_CLOSE, 0, 0);
  EXPECT_FALSE(IsWindow(top));
  EXPECT_FALSE(IsWindow(view)) << "the view went with the engine";
  window.reset();  // must not release the engine a second time
}

TEST_F(FlutterWindowTest, FailsWithoutItsBundleAndStaysHidden) {
  FlutterWindow window(flutter::UiProject(L"no_such_bundle"));
  EXPECT_FALSE(window.Open(L"vantorlex_launcher", {10, 10}, {800, 600}));
  HWND top = window.Handle();
  ASSERT_NE(top, nullptr) << "the OS window exists until the object goes";
  EXPECT_EQ(GetWindow(top, GW_CHILD), nullptr);

  // With no engine behind the controller, messages go to the base handler.
  EXPECT_EQ(SendMessageW(top, RegisterWindowMessageW(PREVIEW_ENGINE_PROBE_MESSAGE_NAME), 0, 0), 0);
  EXPECT_EQ(SendMessageW(top, WM_FONTCHANGE, 0, 0), 0);
  shell_test::PumpPending();
  EXPECT_FALSE(IsWindowVisible(top));
}

}  // namespace
