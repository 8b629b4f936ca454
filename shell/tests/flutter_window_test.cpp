#include "shell/flutter_window.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>

#include "embedding/ui_project.h"
#include "preview_engine/preview_engine_testing.h"
#include "shell/tests/window_test.h"
#include "tests/support/message_pump.h"

namespace shell {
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

class FlutterWindowTest : public WindowTest<FlutterWindow> {
 protected:
  const flutter::UiProject project_{L"data"};
};

TEST_F(FlutterWindowTest, BecomesVisibleWithTheFirstFrameOnly) {
  ASSERT_TRUE(Open(project_));
  HWND top = window_->GetHandle();
  EXPECT_FALSE(IsWindowVisible(top));
  EXPECT_EQ(EngineStatistics(top).frames_produced, 0u) << "no frame yet, so still hidden";

  ASSERT_TRUE(test_support::PumpUntil([&] { return IsWindowVisible(top) != FALSE; }));
  const uint64_t frames = EngineStatistics(top).frames_produced;
  EXPECT_GE(frames, 1u);

  // Later frames do not show the window again.
  ShowWindow(top, SW_HIDE);
  SetWindowPos(top, nullptr, 0, 0, 900, 700, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  ASSERT_TRUE(
      test_support::PumpUntil([&] { return EngineStatistics(top).frames_produced > frames; }));
  test_support::PumpPending();
  EXPECT_FALSE(IsWindowVisible(top));
}

TEST_F(FlutterWindowTest, ViewIsTheContent) {
  ASSERT_TRUE(Open(project_));
  HWND top = window_->GetHandle();
  HWND view = GetWindow(top, GW_CHILD);
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(GetParent(view), top);
  EXPECT_TRUE(FillsClientArea(view, top));
}

TEST_F(FlutterWindowTest, OffersMessagesToTheEngineFirst) {
  ASSERT_TRUE(Open(project_));
  HWND top = window_->GetHandle();

  // The engine handles its probe; its result comes back unchanged.
  const UINT probe = RegisterWindowMessageW(PREVIEW_ENGINE_PROBE_MESSAGE_NAME);
  EXPECT_EQ(SendMessageW(top, probe, 0, 0), PREVIEW_ENGINE_PROBE_RESULT);

  // A font change the engine leaves alone reloads its fonts, then reaches
  // the base handler.
  EXPECT_EQ(EngineStatistics(top).font_reloads, 0u);
  EXPECT_EQ(SendMessageW(top, WM_FONTCHANGE, 0, 0), 0);
  EXPECT_EQ(EngineStatistics(top).font_reloads, 1u);
}

TEST_F(FlutterWindowTest, ClosingReleasesTheEngineOnce) {
  ASSERT_TRUE(Open(project_));
  HWND top = window_->GetHandle();
  HWND view = GetWindow(top, GW_CHILD);
  ASSERT_TRUE(test_support::PumpUntil([&] { return IsWindowVisible(top) != FALSE; }));

  SendMessageW(top, WM_CLOSE, 0, 0);
  EXPECT_FALSE(IsWindow(top));
  EXPECT_FALSE(IsWindow(view)) << "the view went with the engine";
  // Releases are counted over the fake engine (shell_fake_engine_tests);
  // here the object goes after its window without failing.
  window_.reset();
}

TEST_F(FlutterWindowTest, FailsWithoutItsBundleAndStaysHidden) {
  EXPECT_FALSE(Open(flutter::UiProject(L"no_such_bundle")));
  HWND top = window_->GetHandle();
  ASSERT_NE(top, nullptr) << "the OS window exists until the object goes";
  EXPECT_EQ(GetWindow(top, GW_CHILD), nullptr);

  // With no engine behind the controller, messages go to the base handler.
  EXPECT_EQ(SendMessageW(top, RegisterWindowMessageW(PREVIEW_ENGINE_PROBE_MESSAGE_NAME), 0, 0), 0);
  EXPECT_EQ(SendMessageW(top, WM_FONTCHANGE, 0, 0), 0);
  test_support::PumpPending();
  EXPECT_FALSE(IsWindowVisible(top));
}

}  // namespace
}  // namespace shell
