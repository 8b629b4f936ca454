// The host window over the fake engine library
// (embedding/tests/fake_engine.cpp), which stands beside this executable as
// flutter_windows.dll.

#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <vector>

#include "embedding/tests/fake_engine.h"
#include "embedding/ui_project.h"
#include "shell/flutter_window.h"
#include "shell/tests/window_test.h"
#include "tests/support/captured_error_stream.h"
#include "tests/support/message_pump.h"
#include "tests/support/registry_value.h"

namespace shell {
namespace {

using FlutterWindowOverFakeEngineTest = WindowTest<FlutterWindow>;

TEST_F(FlutterWindowOverFakeEngineTest, AnEngineWithoutAViewFailsTheWindow) {
  FakeEngineReset();
  FakeEngineState& state = *FakeEngineGetState();
  state.refuse_view = true;
  CapturedErrorStream errors;
  EXPECT_FALSE(Open(flutter::UiProject(L"data")));
  EXPECT_EQ(errors.text(), "Failed to create view controller.\n");

  HWND top = window_->GetHandle();
  ASSERT_NE(top, nullptr);
  EXPECT_EQ(GetWindow(top, GW_CHILD), nullptr);
  const uint8_t call[] = {0x07, 0x01, 'a', 0x00};
  EXPECT_FALSE(FakeEngineDeliver("vantorlex/security", call, sizeof(call))) << "no channel";
  EXPECT_EQ(state.redraws, 0);
  FakeEngineProduceFrame();
  test_support::PumpPending();
  EXPECT_FALSE(IsWindowVisible(top));
  EXPECT_EQ(state.engines_alive, 0);
  EXPECT_EQ(state.controllers_alive, 0);

  window_.reset();
  EXPECT_EQ(state.engines_alive, 0) << "nothing destroyed twice";
  EXPECT_EQ(state.controllers_alive, 0);
}

// The window is shown by the callback of the next frame; an engine that
// draws only when asked would never draw one unless the window asked, once
// the callback waits.
TEST_F(FlutterWindowOverFakeEngineTest, AsksForTheFirstFrameOnceItWaitsForIt) {
  FakeEngineReset();
  FakeEngineState& state = *FakeEngineGetState();
  state.draw_only_when_asked = true;
  ASSERT_TRUE(Open(flutter::UiProject(L"data")));
  test_support::PumpPending();
  EXPECT_TRUE(IsWindowVisible(window_->GetHandle()));
  EXPECT_EQ(state.redraws, 1);
}

// The channel is served from the window's opening on: a call only the
// security channel's handler answers, writeToken without a token, gets its
// error, byte for byte as the standard codec writes it (by hand).
TEST_F(FlutterWindowOverFakeEngineTest, ServesTheSecurityChannel) {
  FakeEngineReset();
  const FakeEngineState& state = *FakeEngineGetState();
  ASSERT_TRUE(Open(flutter::UiProject(L"data")));

  const uint8_t call[] = {0x07, 0x0A, 'w', 'r', 'i', 't', 'e', 'T', 'o', 'k', 'e', 'n', 0x00};
  ASSERT_TRUE(FakeEngineDeliver("vantorlex/security", call, sizeof(call))) << "no handler";
  const std::vector<uint8_t> error = {
      0x01,                                                                       // error envelope
      0x07, 0x07, 'i', 'n', 'v', 'a', 'l', 'i', 'd',                              // code
      0x07, 0x0D, 'M', 'i', 's', 's', 'i', 'n', 'g', ' ', 't', 'o', 'k', 'e', 'n',  // message
      0x00};                                                                      // no details
  EXPECT_EQ(state.responses, 1);
  EXPECT_EQ(std::vector<uint8_t>(state.response, state.response + state.response_size), error);
}

// A switch of the app theme reaches the title bar through the engine, which
// leaves the setting change alone.
TEST_F(FlutterWindowOverFakeEngineTest, FollowsAnAppThemeSwitchWhileOpen) {
  FakeEngineReset();
  test_support::ScopedRegistryValue theme(HKEY_CURRENT_USER, kPersonalizeKey, L"AppsUseLightTheme");
  ASSERT_TRUE(theme.Set(test_support::DwordValue(1)));
  ASSERT_TRUE(Open(flutter::UiProject(L"data")));
  ScopedTitleBarSeam title_bar;
  ASSERT_TRUE(title_bar.patched());

  ASSERT_TRUE(theme.Set(test_support::DwordValue(0)));
  EXPECT_EQ(SendMessageW(window_->GetHandle(), WM_SETTINGCHANGE, 0,
                         reinterpret_cast<LPARAM>(L"ImmersiveColorSet")),
            0);
  ExpectOneTitleBarCall(title_bar.TakeCalls(), window_->GetHandle(), TRUE);
}

// The fake counts what is alive: a release made twice shows as a negative
// count.
TEST_F(FlutterWindowOverFakeEngineTest, ClosingReleasesTheEngineOnce) {
  FakeEngineReset();
  const FakeEngineState& state = *FakeEngineGetState();
  ASSERT_TRUE(Open(flutter::UiProject(L"data")));
  EXPECT_EQ(state.engines_alive, 1);
  EXPECT_EQ(state.controllers_alive, 1);

  HWND top = window_->GetHandle();
  SendMessageW(top, WM_CLOSE, 0, 0);
  EXPECT_FALSE(IsWindow(top));
  EXPECT_EQ(state.controllers_alive, 0) << "closing released the engine";
  EXPECT_EQ(state.engines_alive, 0);

  window_.reset();
  EXPECT_EQ(state.controllers_alive, 0) << "the object released it again";
  EXPECT_EQ(state.engines_alive, 0);
}

// No window kind needs a destructor of its own: the host window's members go
// before the base destroys the OS window. The window is told something while
// the controller goes, as a real view that goes tells it; nothing of that may
// reach the engine that is going.
TEST_F(FlutterWindowOverFakeEngineTest, DestroyingTheObjectOfAnOpenWindowReleasesTheEngineFirst) {
  FakeEngineReset();
  FakeEngineState& state = *FakeEngineGetState();
  ASSERT_TRUE(Open(flutter::UiProject(L"data")));
  HWND top = window_->GetHandle();
  state.window_messaged_while_destroying = top;
  // Offered to the engine, then a font reload when it is not handled.
  state.message_while_destroying = WM_FONTCHANGE;

  window_.reset();
  EXPECT_EQ(state.controllers_alive, 0);
  EXPECT_EQ(state.engines_alive, 0);
  EXPECT_TRUE(state.window_alive_while_destroying) << "the window went before the engine";
  EXPECT_EQ(state.calls_while_destroying, 0) << "the message reached the engine that was going";
  EXPECT_EQ(state.font_reloads, 0);
  EXPECT_FALSE(IsWindow(top));
}

}  // namespace
}  // namespace shell
