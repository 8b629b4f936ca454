// The host window and the launcher over the fake engine library
// (embedding/tests/fake_engine.cpp), which stands beside this executable as
// flutter_windows.dll, with a copy of the launcher.

#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "embedding/tests/captured_error_stream.h"
#include "embedding/tests/fake_engine.h"
#include "embedding/ui_project.h"
#include "shell/flutter_window.h"
#include "shell/tests/test_support.h"

namespace {

TEST(FlutterWindowOverFakeEngineTest, AnEngineWithoutAViewFailsTheWindow) {
  FakeEngineReset();
  FakeEngineState& state = *FakeEngineGetState();
  state.refuse_view = true;
  {
    CapturedErrorStream errors;
    FlutterWindow window(flutter::UiProject(L"data"));
    EXPECT_FALSE(window.Open(L"vantorlex_launcher", {10, 10}, {800, 600}));
    EXPECT_EQ(errors.text(), "Failed to create view controller.\n");

    HWND top = window.Handle();
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(GetWindow(top, GW_CHILD), nullptr);
    const uint8_t call[] = {0x07, 0x01, 'a', 0x00};
    EXPECT_FALSE(FakeEngineDeliver("vantorlex/security", call, sizeof(call))) << "no channel";
    EXPECT_EQ(state.redraws, 0);
    FakeEngineProduceFrame();
    shell_test::PumpPending();
    EXPECT_FALSE(IsWindowVisible(top));
    EXPECT_EQ(state.engines_alive, 0);
    EXPECT_EQ(state.controllers_alive, 0);
  }
  EXPECT_EQ(state.engines_alive, 0) << "nothing destroyed twice";
  EXPECT_EQ(state.controllers_alive, 0);
}

TEST(LauncherOverFakeEngineTest, ExitsWithOneWhenTheEngineGivesNoView) {
  wchar_t self[MAX_PATH];
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring launcher = self;
  launcher.replace(launcher.find_last_of(L'\\') + 1, std::wstring::npos, L"vantorlex_launcher.exe");

  const shell_test::ChildResult result =
      shell_test::RunChild(launcher, L"", std::wstring(FAKE_ENGINE_REFUSE_VIEW_VARIABLE) + L"=1");
  EXPECT_EQ(result.exit_code, 1u);
  EXPECT_NE(result.output.find("Failed to create view controller."), std::string::npos)
      << result.output;
}

}  // namespace
