#include "shell/win32_window.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "shell/tests/test_support.h"
#include "tests/support/import_patch.h"

namespace {

constexpr wchar_t kClassName[] = L"FLUTTER_RUNNER_WIN32_WINDOW";
constexpr wchar_t kPersonalizeKey[] =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";

bool ClassRegistered() {
  WNDCLASSEXW info{};
  info.cbSize = sizeof(info);
  return GetClassInfoExW(GetModuleHandleW(nullptr), kClassName, &info) != 0;
}

RECT WindowRect(HWND window) {
  RECT rect{};
  GetWindowRect(window, &rect);
  return rect;
}

// Hook calls are counted outside the object, so that they can be read
// after it is gone.
struct HookCounts {
  int opened = 0;
  int teardowns = 0;
  int messages = 0;
};

class ProbeWindow : public Win32Window {
 public:
  explicit ProbeWindow(HookCounts* counts, bool open_result = true)
      : counts_(counts), open_result_(open_result) {}

 protected:
  LRESULT HandleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) override {
    ++counts_->messages;
    return Win32Window::HandleMessage(window, message, wparam, lparam);
  }
  bool OnOpened() override {
    ++counts_->opened;
    return open_result_;
  }
  void OnTeardown() override { ++counts_->teardowns; }

 private:
  HookCounts* counts_;
  bool open_result_;
};

class Win32WindowTest : public ::testing::Test {
 protected:
  void TearDown() override { shell_test::TakeQuitMessage(); }
};

TEST(ScaleToDpiTest, TruncatesTowardZero) {
  struct Case {
    int32_t value;
    double scale;
    int32_t expected;
  };
  const Case cases[] = {
      {10, 1.0, 10},     {1280, 1.0, 1280}, {10, 1.25, 12},    {1280, 1.25, 1600},
      {720, 1.25, 900},  {10, 1.5, 15},     {1280, 1.5, 1920}, {720, 1.5, 1080},
      {10, 1.75, 17},    {1280, 1.75, 2240}, {720, 1.75, 1260}, {-10, 1.25, -12},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ScaleToDpi(c.value, c.scale), c.expected) << c.value << " x " << c.scale;
  }
}

TEST_F(Win32WindowTest, OpensHiddenWindowOfTheClassAtTheGivenPlace) {
  HookCounts counts;
  ProbeWindow window(&counts);
  ASSERT_TRUE(window.Open(L"vantorlex_launcher", {10, 10}, {1280, 720}));

  HWND handle = window.Handle();
  ASSERT_NE(handle, nullptr);
  wchar_t class_name[64] = {};
  GetClassNameW(handle, class_name, 64);
  EXPECT_STREQ(class_name, kClassName);
  wchar_t title[64] = {};
  GetWindowTextW(handle, title, 64);
  EXPECT_STREQ(title, L"vantorlex_launcher");
  EXPECT_EQ(GetWindowLongW(handle, GWL_STYLE) & WS_OVERLAPPEDWINDOW, WS_OVERLAPPEDWINDOW);
  EXPECT_FALSE(IsWindowVisible(handle));
  EXPECT_EQ(counts.opened, 1);

  const RECT rect = WindowRect(handle);
  EXPECT_EQ(rect.left, 10);
  EXPECT_EQ(rect.top, 10);
  EXPECT_EQ(rect.right - rect.left, 1280);
  EXPECT_EQ(rect.bottom - rect.top, 720);

  EXPECT_FALSE(window.MakeVisible()) << "was hidden before";
  EXPECT_TRUE(IsWindowVisible(handle));
  EXPECT_TRUE(window.MakeVisible()) << "was visible before";
}

TEST_F(Win32WindowTest, FailingCreationHookFailsOpen) {
  HookCounts counts;
  ProbeWindow window(&counts, /*open_result=*/false);
  EXPECT_FALSE(window.Open(L"t", {10, 10}, {200, 100}));
  EXPECT_EQ(counts.opened, 1);
}

TEST_F(Win32WindowTest, SizeAndActivateWithoutContentDoNothing) {
  HookCounts counts;
  ProbeWindow window(&counts);
  ASSERT_TRUE(window.Open(L"t", {10, 10}, {400, 300}));
  EXPECT_EQ(SendMessageW(window.Handle(), WM_SIZE, SIZE_RESTORED, MAKELPARAM(380, 260)), 0);
  EXPECT_EQ(SendMessageW(window.Handle(), WM_ACTIVATE, WA_ACTIVE, 0), 0);
}

TEST_F(Win32WindowTest, ContentFillsClientAreaAndFollowsResize) {
  HookCounts counts;
  ProbeWindow window(&counts);
  ASSERT_TRUE(window.Open(L"t", {10, 10}, {400, 300}));
  window.MakeVisible();
  // Content starts as the child of another window, as an engine's view does.
  HWND holder = CreateWindowExW(0, L"STATIC", L"", WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr,
                                nullptr, nullptr);
  HWND content = CreateWindowExW(0, L"STATIC", L"", WS_CHILD | WS_VISIBLE, 0, 0, 5, 5, holder,
                                 nullptr, nullptr, nullptr);
  ASSERT_NE(content, nullptr);

  window.AttachContent(content);
  EXPECT_EQ(GetParent(content), window.Handle());
  EXPECT_EQ(GetFocus(), content);
  RECT client = window.ClientBounds();
  RECT child{};
  GetClientRect(content, &child);
  EXPECT_EQ(child.right, client.right);
  EXPECT_EQ(child.bottom, client.bottom);

  SetWindowPos(window.Handle(), nullptr, 0, 0, 600, 500, SWP_NOMOVE | SWP_NOZORDER);
  client = window.ClientBounds();
  GetClientRect(content, &child);
  EXPECT_EQ(child.right, client.right);
  EXPECT_EQ(child.bottom, client.bottom);

  SetFocus(nullptr);
  SendMessageW(window.Handle(), WM_ACTIVATE, WA_ACTIVE, 0);
  EXPECT_EQ(GetFocus(), content);
  DestroyWindow(holder);
}

TEST_F(Win32WindowTest, DpiChangeMovesToSuggestedRect) {
  HookCounts counts;
  ProbeWindow window(&counts);
  ASSERT_TRUE(window.Open(L"t", {10, 10}, {400, 300}));
  RECT suggested{30, 40, 30 + 500, 40 + 375};
  EXPECT_EQ(SendMessageW(window.Handle(), WM_DPICHANGED, MAKEWPARAM(120, 120),
                         reinterpret_cast<LPARAM>(&suggested)),
            0);
  const RECT rect = WindowRect(window.Handle());
  EXPECT_EQ(rect.left, 30);
  EXPECT_EQ(rect.top, 40);
  EXPECT_EQ(rect.right - rect.left, 500);
  EXPECT_EQ(rect.bottom - rect.top, 375);
}

TEST_F(Win32WindowTest, ClosingPostsQuitOnlyWhenAsked) {
  for (bool quit : {false, true}) {
    HookCounts counts;
    ProbeWindow window(&counts);
    ASSERT_TRUE(window.Open(L"t", {10, 10}, {300, 200}));
    window.SetQuitWhenClosed(quit);
    HWND handle = window.Handle();
    const int teardowns = counts.teardowns;

    DestroyWindow(handle);
    EXPECT_FALSE(IsWindow(handle));
    EXPECT_EQ(window.Handle(), nullptr);
    EXPECT_EQ(counts.teardowns, teardowns + 1);
    EXPECT_EQ(shell_test::TakeQuitMessage(), quit) << "quit_when_closed " << quit;
  }
}

TEST_F(Win32WindowTest, ClassStaysRegisteredUntilTheLastObjectGoes) {
  HookCounts counts;
  {
    auto first = std::make_unique<ProbeWindow>(&counts);
    auto second = std::make_unique<ProbeWindow>(&counts);
    ASSERT_TRUE(first->Open(L"one", {10, 10}, {300, 200}));
    ASSERT_TRUE(second->Open(L"two", {20, 20}, {300, 200}));
    EXPECT_TRUE(ClassRegistered());

    DestroyWindow(first->Handle());
    EXPECT_TRUE(ClassRegistered()) << "closing one window keeps the class";
    first.reset();
    EXPECT_TRUE(ClassRegistered()) << "one object is left";
    second.reset();
  }
  EXPECT_FALSE(ClassRegistered());

  // A later window registers the class again.
  ProbeWindow again(&counts);
  EXPECT_TRUE(again.Open(L"again", {10, 10}, {300, 200}));
}

TEST_F(Win32WindowTest, DestroyingObjectDestroysOpenWindowWithoutSubclassHook) {
  HookCounts counts;
  auto window = std::make_unique<ProbeWindow>(&counts);
  ASSERT_TRUE(window->Open(L"t", {10, 10}, {300, 200}));
  window->SetQuitWhenClosed(true);
  HWND handle = window->Handle();
  const int messages_before = counts.messages;
  const int teardowns_before = counts.teardowns;

  window.reset();
  EXPECT_FALSE(IsWindow(handle));
  EXPECT_EQ(counts.teardowns, teardowns_before) << "the destructor reaches only the base hook";
  EXPECT_EQ(counts.messages, messages_before) << "WM_DESTROY reaches only the base handler";
  EXPECT_TRUE(shell_test::TakeQuitMessage()) << "the base handler still ends the loop";
}

TEST_F(Win32WindowTest, ReopeningTearsDownTheOldWindowFirst) {
  HookCounts counts;
  ProbeWindow window(&counts);
  ASSERT_TRUE(window.Open(L"t", {10, 10}, {300, 200}));
  window.SetQuitWhenClosed(true);
  HWND old_handle = window.Handle();
  const int teardowns = counts.teardowns;

  ASSERT_TRUE(window.Open(L"t", {10, 10}, {300, 200}));
  EXPECT_FALSE(IsWindow(old_handle));
  EXPECT_NE(window.Handle(), old_handle);
  EXPECT_TRUE(IsWindow(window.Handle()));
  EXPECT_EQ(counts.teardowns, teardowns + 2) << "once from Teardown, once from WM_DESTROY";
  EXPECT_TRUE(shell_test::TakeQuitMessage());
}

// Calls of DwmSetWindowAttribute, seen through the import table (Wine keeps
// no attribute to read back).
struct AttributeCall {
  HWND window;
  DWORD attribute;
  BOOL value;
};
std::vector<AttributeCall> attribute_calls;

HRESULT WINAPI RecordSetWindowAttribute(HWND window, DWORD attribute, LPCVOID value, DWORD size) {
  attribute_calls.push_back(
      {window, attribute, size == sizeof(BOOL) ? *static_cast<const BOOL*>(value) : -1});
  return S_OK;
}

TEST_F(Win32WindowTest, TitleBarFollowsAppTheme) {
  LoadLibraryW(L"dwmapi.dll");
  test_support::ScopedImportPatch patch(L"dwmapi.dll", "DwmSetWindowAttribute",
                                      reinterpret_cast<void*>(&RecordSetWindowAttribute));
  ASSERT_TRUE(patch.patched());
  shell_test::ScopedUserDword theme(kPersonalizeKey, L"AppsUseLightTheme", std::nullopt);

  struct Case {
    std::optional<DWORD> light_theme;
    std::optional<BOOL> dark;  // nothing: no call at all
  };
  const Case cases[] = {{std::nullopt, std::nullopt}, {0, TRUE}, {1, FALSE}, {2, FALSE}};
  for (const Case& c : cases) {
    shell_test::ScopedUserDword::Write(kPersonalizeKey, L"AppsUseLightTheme", c.light_theme);
    attribute_calls.clear();
    HookCounts counts;
    ProbeWindow window(&counts);
    ASSERT_TRUE(window.Open(L"t", {10, 10}, {300, 200}));
    if (!c.dark) {
      EXPECT_TRUE(attribute_calls.empty());
      continue;
    }
    ASSERT_EQ(attribute_calls.size(), 1u) << "AppsUseLightTheme " << *c.light_theme;
    EXPECT_EQ(attribute_calls[0].window, window.Handle());
    EXPECT_EQ(attribute_calls[0].attribute, 20u);
    EXPECT_EQ(attribute_calls[0].value, *c.dark);
  }

  // A colorization change reads the preference again.
  shell_test::ScopedUserDword::Write(kPersonalizeKey, L"AppsUseLightTheme", 1);
  HookCounts counts;
  ProbeWindow window(&counts);
  ASSERT_TRUE(window.Open(L"t", {10, 10}, {300, 200}));
  shell_test::ScopedUserDword::Write(kPersonalizeKey, L"AppsUseLightTheme", 0);
  attribute_calls.clear();
  EXPECT_EQ(SendMessageW(window.Handle(), WM_DWMCOLORIZATIONCOLORCHANGED, 0, 0), 0);
  ASSERT_EQ(attribute_calls.size(), 1u);
  EXPECT_EQ(attribute_calls[0].value, TRUE);
}

// Runs in a child process started by ScalesPlacementToMonitorDpi: Wine takes
// the DPI from the prefix's LogPixels when a process starts.
TEST(DpiChild, OpensScaledWindow) {
  const char* expected = std::getenv("VANTORLEX_EXPECTED_RECT");
  if (!expected) GTEST_SKIP() << "runs only as a child of ScalesPlacementToMonitorDpi";
  long x = 0, y = 0, width = 0, height = 0;
  ASSERT_EQ(std::sscanf(expected, "%ld,%ld,%ld,%ld", &x, &y, &width, &height), 4);

  HookCounts counts;
  ProbeWindow window(&counts);
  ASSERT_TRUE(window.Open(L"t", {10, 10}, {1280, 720}));
  const RECT rect = WindowRect(window.Handle());
  EXPECT_EQ(rect.left, x);
  EXPECT_EQ(rect.top, y);
  EXPECT_EQ(rect.right - rect.left, width);
  EXPECT_EQ(rect.bottom - rect.top, height);
}

TEST(DpiTest, ScalesPlacementToMonitorDpi) {
  struct Case {
    DWORD dpi;
    const wchar_t* rect;
  };
  const Case cases[] = {
      {120, L"12,12,1600,900"}, {144, L"15,15,1920,1080"}, {168, L"17,17,2240,1260"}};
  for (const Case& c : cases) {
    shell_test::ScopedUserDword dpi(L"Control Panel\\Desktop", L"LogPixels", c.dpi);
    EXPECT_EQ(shell_test::RunSelfChild(L"DpiChild.OpensScaledWindow",
                                       std::wstring(L"VANTORLEX_EXPECTED_RECT=") + c.rect),
              0u)
        << "at " << c.dpi << " DPI";
  }
}

}  // namespace
