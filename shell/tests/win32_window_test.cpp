/*
 * Opens real windows through a counting subclass and compares what Windows reports about them with
 * expected values worked out beforehand. Theme, creation and default handling are observed by
 * replacing imported functions for the length of a test, with the registry value set first, since
 * the window reads it when it opens or is told of a change. Messages are mostly sent rather than
 * posted, so their effects can be checked on the next line. The arithmetic of scaling and fitting
 * is tested without a window, then again in child processes that each start at another DPI.
 */
#include "shell/win32_window.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <cstdlib>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "shell/tests/window_test.h"
#include "tests/support/child_process.h"
#include "tests/support/import_hook.h"
#include "tests/support/import_patch.h"
#include "tests/support/message_pump.h"
#include "tests/support/nc_destroy_watch.h"
#include "tests/support/registry_value.h"
#include "win32/gui_handles.h"

namespace shell {
namespace {

using test_support::DwordValue;
using test_support::RegistryValue;

constexpr wchar_t kClassName[] = L"FLUTTER_RUNNER_WIN32_WINDOW";

// Looks under this executable's module handle. The size field has to be filled in before the call,
// which otherwise fails and would read as an unregistered class.
bool ClassRegistered() {
  WNDCLASSEXW info{};
  info.cbSize = sizeof(info);
  return GetClassInfoExW(GetModuleHandleW(nullptr), kClassName, &info) != 0;
}

// Screen coordinates, borders included. A window that is gone leaves the rectangle at zeros,
// because the result of the call is not looked at.
RECT WindowRect(HWND window) {
  RECT rect{};
  GetWindowRect(window, &rect);
  return rect;
}

// Hook calls are counted outside the object, so that they can be read
// after it is gone.
struct HookCounts {
  // Counts a run of the hook whether or not it lets the opening succeed.
  int opened = 0;
  // One object can add more than one: opening it again while its window is open adds two.
  int teardowns = 0;
  int messages = 0;
};

// The counts are borrowed, not owned, so they must outlive each window that writes to them.
class ProbeWindow : public Win32Window {
 public:
  // Passing false for open_result makes the creation hook report failure, after it has counted
  // itself.
  explicit ProbeWindow(HookCounts* counts, bool open_result = true)
      : counts_(counts), open_result_(open_result) {}

 protected:
  // Counts first and then hands everything to the base, so the window under test behaves as the
  // base class alone would.
  LRESULT HandleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept override {
    ++counts_->messages;
    return Win32Window::HandleMessage(window, message, wparam, lparam);
  }
  bool OnOpened() override {
    ++counts_->opened;
    return open_result_;
  }
  void OnTeardown() noexcept override { ++counts_->teardowns; }

 private:
  HookCounts* counts_;
  bool open_result_;
};

// Counts add up over all the windows one test opens. Tests that open several, or look at one step
// only, therefore take a reading beforehand and compare with that.
class Win32WindowTest : public WindowTest<ProbeWindow> {
 protected:
  HookCounts counts_;
};

// The placement at each DPI (DpiTest below) shows how positive products
// truncate; negative ones go toward zero too, not down. Products beyond the
// 32-bit range, which a plain conversion leaves undefined, stop at its ends.
TEST(ScaleToDpiTest, TruncatesTowardZeroWithinThe32BitRange) {
  constexpr double kInfinity = std::numeric_limits<double>::infinity();
  constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* name;
    int32_t value;
    double scale;
    int32_t scaled;
  };
  // Worked by hand: -10 * 1.25 is -12.5 and gives -12, where rounding down would give -13. In
  // "just below the top" the product is about 2147483647.4, which still truncates to INT32_MAX
  // instead of being out of range. Zero times infinity is not a number, so it gives 0 like the NaN
  // scale, while a true infinity goes to the end its sign points to.
  const Case cases[] = {
      {"negative, 125 %", -10, 1.25, -12},
      {"negative, 175 %", -10, 1.75, -17},
      {"largest, 100 %", INT32_MAX, 1.0, INT32_MAX},
      {"smallest, 100 %", INT32_MIN, 1.0, INT32_MIN},
      {"just below the top", INT32_MAX, 1.0 + 0.4 / INT32_MAX, INT32_MAX},
      {"largest, 200 %", INT32_MAX, 2.0, INT32_MAX},
      {"smallest, 200 %", INT32_MIN, 2.0, INT32_MIN},
      {"largest, negative scale", INT32_MAX, -2.0, INT32_MIN},
      {"absurd scale", 1, 1e300, INT32_MAX},
      {"absurd negative scale", 1, -1e300, INT32_MIN},
      {"infinite scale", 7, kInfinity, INT32_MAX},
      {"infinite scale, negative value", -7, kInfinity, INT32_MIN},
      {"zero times infinity", 0, kInfinity, 0},
      {"not a number", 10, kNaN, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ScaleToDpi(c.value, c.scale), c.scaled) << c.name;
  }
}

// The expected 10,10 and 1280 by 720 are the unscaled placement, so this holds at 96 DPI only;
// DpiTest covers the other scales.
TEST_F(Win32WindowTest, OpensHiddenWindowOfTheClassAtTheGivenPlace) {
  ASSERT_TRUE(Open(&counts_));

  HWND handle = window_->GetHandle();
  ASSERT_NE(handle, nullptr);
  wchar_t class_name[64] = {};
  GetClassNameW(handle, class_name, 64);
  EXPECT_STREQ(class_name, kClassName);
  wchar_t title[64] = {};
  GetWindowTextW(handle, title, 64);
  EXPECT_STREQ(title, L"vantorlex_launcher");
  // The style constant combines several bits. Comparing the masked value with the whole constant
  // demands all of them, where a test for nonzero would accept one.
  EXPECT_EQ(GetWindowLongW(handle, GWL_STYLE) & WS_OVERLAPPEDWINDOW, WS_OVERLAPPEDWINDOW);
  EXPECT_FALSE(IsWindowVisible(handle));
  EXPECT_EQ(counts_.opened, 1);

  const RECT rect = WindowRect(handle);
  EXPECT_EQ(rect.left, 10);
  EXPECT_EQ(rect.top, 10);
  EXPECT_EQ(rect.right - rect.left, 1280);
  EXPECT_EQ(rect.bottom - rect.top, 720);

  // The result tells the earlier state, not success, so the first call gives false and the second
  // true.
  EXPECT_FALSE(window_->MakeVisible()) << "was hidden before";
  EXPECT_TRUE(IsWindowVisible(handle));
  EXPECT_TRUE(window_->MakeVisible()) << "was visible before";
}

// The count of one shows that the failure came from the hook itself and not from an earlier step.
TEST_F(Win32WindowTest, FailingCreationHookFailsOpen) {
  EXPECT_FALSE(Open(&counts_, /*open_result=*/false));
  EXPECT_EQ(counts_.opened, 1);
}

// The signature and calling convention must match CreateWindowExW exactly, because callers reach
// this through the import that is patched below.
HWND WINAPI FailCreateWindow(DWORD, LPCWSTR, LPCWSTR, DWORD, int, int, int, int, HWND, HMENU,
                             HINSTANCE, LPVOID) {
  SetLastError(ERROR_NOT_ENOUGH_MEMORY);
  return nullptr;
}

TEST_F(Win32WindowTest, FailingCreationFailsOpenBeforeTheThemeAndTheHook) {
  test_support::ScopedRegistryValue theme(HKEY_CURRENT_USER, kPersonalizeKey, L"AppsUseLightTheme");
  // Dark mode is set so that a title bar call would show up if the code got that far. With the
  // value missing no call is made even for a good window, and the empty list at the end would
  // prove nothing.
  ASSERT_TRUE(theme.Set(DwordValue(0)));
  ScopedTitleBarSeam title_bar;
  test_support::ScopedImportPatch fail(L"user32.dll", "CreateWindowExW",
                                       reinterpret_cast<void*>(&FailCreateWindow));
  ASSERT_TRUE(title_bar.patched());
  ASSERT_TRUE(fail.patched());

  EXPECT_FALSE(Open(&counts_));
  EXPECT_EQ(window_->GetHandle(), nullptr);
  EXPECT_EQ(counts_.opened, 0) << "the creation hook ran without a window";
  EXPECT_TRUE(title_bar.TakeCalls().empty()) << "the title bar of no window was set";
}

// The default activation would take the focus to the window itself.
TEST_F(Win32WindowTest, SizeAndActivateWithoutContentLeaveTheFocusAlone) {
  ASSERT_TRUE(Open(&counts_));
  // An unrelated window of this thread holds the focus, so that any attempt of the tested window
  // to take it can be seen.
  const win32::WindowHandle other(CreateWindowExW(0, L"STATIC", L"", WS_OVERLAPPED, 0, 0, 10, 10,
                                                  nullptr, nullptr, nullptr, nullptr));
  ASSERT_TRUE(other);
  SetFocus(other.get());
  ASSERT_EQ(GetFocus(), other.get());

  // Only the message carries the size 380 by 260; the window itself keeps its own. The handler has
  // to cope with there being no content to move.
  EXPECT_EQ(SendMessageW(window_->GetHandle(), WM_SIZE, SIZE_RESTORED, MAKELPARAM(380, 260)), 0);
  EXPECT_EQ(SendMessageW(window_->GetHandle(), WM_ACTIVATE, WA_ACTIVE, 0), 0);
  EXPECT_EQ(GetFocus(), other.get());
}

TEST_F(Win32WindowTest, ContentFillsClientAreaAndFollowsResize) {
  ASSERT_TRUE(Open(&counts_));
  window_->MakeVisible();
  // Content starts as the child of another window, as an engine's view does.
  const win32::WindowHandle holder(CreateWindowExW(0, L"STATIC", L"", WS_OVERLAPPED, 0, 0, 10, 10,
                                                   nullptr, nullptr, nullptr, nullptr));
  // Starts at 5 by 5 under another parent, so the checks after attaching can pass only if the
  // content was moved to the new parent and resized.
  HWND content = CreateWindowExW(0, L"STATIC", L"", WS_CHILD | WS_VISIBLE, 0, 0, 5, 5,
                                 holder.get(), nullptr, nullptr, nullptr);
  ASSERT_NE(content, nullptr);

  window_->AttachContent(content);
  EXPECT_EQ(GetParent(content), window_->GetHandle());
  EXPECT_EQ(GetFocus(), content);
  EXPECT_TRUE(FillsClientArea(content, window_->GetHandle()));

  // Changing the size sends WM_SIZE before the call returns, so the content can be measured at
  // once without pumping messages.
  SetWindowPos(window_->GetHandle(), nullptr, 0, 0, 600, 500, SWP_NOMOVE | SWP_NOZORDER);
  EXPECT_TRUE(FillsClientArea(content, window_->GetHandle()));

  // Attaching already gave the content the focus. It is taken away here so that only the
  // activation can bring it back.
  SetFocus(nullptr);
  SendMessageW(window_->GetHandle(), WM_ACTIVATE, WA_ACTIVE, 0);
  EXPECT_EQ(GetFocus(), content);
}

TEST_F(Win32WindowTest, DpiChangeMovesToSuggestedRect) {
  ASSERT_TRUE(Open(&counts_));
  // 500 by 375 is not the default size scaled to 120 DPI, which would be 1600 by 900. A match
  // therefore shows that the suggested rectangle was taken as it is and not worked out again.
  RECT suggested{30, 40, 30 + 500, 40 + 375};
  EXPECT_EQ(SendMessageW(window_->GetHandle(), WM_DPICHANGED, MAKEWPARAM(120, 120),
                         reinterpret_cast<LPARAM>(&suggested)),
            0);
  const RECT rect = WindowRect(window_->GetHandle());
  EXPECT_EQ(rect.left, 30);
  EXPECT_EQ(rect.top, 40);
  EXPECT_EQ(rect.right - rect.left, 500);
  EXPECT_EQ(rect.bottom - rect.top, 375);
}

TEST_F(Win32WindowTest, ClosingPostsQuitOnlyWhenAsked) {
  // TakeQuitMessage removes what it finds, so a quit from one round cannot be mistaken for one
  // from the next.
  for (bool quit : {false, true}) {
    ASSERT_TRUE(Open(&counts_));
    window_->SetQuitWhenClosed(quit);
    // Kept in a variable because the object forgets its handle during the destruction, and
    // IsWindow still needs the old value.
    HWND handle = window_->GetHandle();
    const int teardowns = counts_.teardowns;

    DestroyWindow(handle);
    EXPECT_FALSE(IsWindow(handle));
    EXPECT_EQ(window_->GetHandle(), nullptr);
    EXPECT_EQ(counts_.teardowns, teardowns + 1);
    EXPECT_EQ(test_support::TakeQuitMessage(), quit) << "quit_when_closed " << quit;
  }
}

// A message that comes after WM_NCDESTROY (from a hook or a subclass) finds no
// object to reach, whether the window closed or went with its object.
TEST_F(Win32WindowTest, WindowLetsGoOfItsObjectWithItsLastMessage) {
  for (const bool object_goes : {false, true}) {
    SCOPED_TRACE(object_goes ? "the object goes" : "the window closes");
    ASSERT_TRUE(Open(&counts_));
    // The watch has to be placed while the window exists, and outlive it, since it reports what
    // the window's user data held after WM_NCDESTROY.
    const test_support::NcDestroyWatch watch(window_->GetHandle());
    ASSERT_TRUE(watch.watching());
    if (object_goes) {
      window_.reset();
    } else {
      DestroyWindow(window_->GetHandle());
    }
    EXPECT_EQ(watch.user_data_after(), 0);
  }
}

// UnregisterClassW fails while any window of the class exists, so only
// another object without a window shows whether the class is kept for it.
TEST_F(Win32WindowTest, ClassStaysRegisteredUntilTheLastObjectGoes) {
  // The flags say what becomes of the other object's window before the main one opens: closed has
  // a meaning only together with opened.
  struct Case {
    const char* other;
    bool opened;
    bool closed;
  };
  const Case cases[] = {
      {"has a window", true, false},
      {"never had one", false, false},
      {"had one, closed", true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("the other object ") + c.other);
    auto other = std::make_unique<ProbeWindow>(&counts_);
    if (c.opened) {
      ASSERT_TRUE(OpenAsTheLauncherDoes(*other));
    }
    if (c.closed) DestroyWindow(other->GetHandle());
    ASSERT_TRUE(Open(&counts_));
    EXPECT_TRUE(ClassRegistered());

    // In the two cases where the other object has no window, no window of the class is left after
    // this line. Unregistering here would then succeed and be noticed, whereas with a window still
    // open it would fail and the class would seem to be kept on purpose.
    DestroyWindow(window_->GetHandle());
    EXPECT_TRUE(ClassRegistered()) << "closing one window keeps the class";
    window_.reset();
    EXPECT_TRUE(ClassRegistered()) << "one object is left";
    other.reset();
    EXPECT_FALSE(ClassRegistered());

    // A later window registers the class again.
    EXPECT_TRUE(Open(&counts_));
    // The last object goes here, so the next case starts with the class unregistered again.
    window_.reset();
  }
}

TEST_F(Win32WindowTest, DestroyingObjectDestroysOpenWindowWithoutSubclassHook) {
  ASSERT_TRUE(Open(&counts_));
  window_->SetQuitWhenClosed(true);
  HWND handle = window_->GetHandle();
  const int messages_before = counts_.messages;
  const int teardowns_before = counts_.teardowns;

  // By the time the base destructor destroys the window, the ProbeWindow part is already gone and
  // C++ resolves virtual calls to the base versions. That is why the counters stand still although
  // WM_DESTROY is handled.
  window_.reset();
  EXPECT_FALSE(IsWindow(handle));
  EXPECT_EQ(counts_.teardowns, teardowns_before) << "the destructor reaches only the base hook";
  EXPECT_EQ(counts_.messages, messages_before) << "WM_DESTROY reaches only the base handler";
  EXPECT_TRUE(test_support::TakeQuitMessage()) << "the base handler still ends the loop";
}

TEST_F(Win32WindowTest, ReopeningTearsDownTheOldWindowFirst) {
  ASSERT_TRUE(Open(&counts_));
  window_->SetQuitWhenClosed(true);
  HWND old_handle = window_->GetHandle();
  const int teardowns = counts_.teardowns;

  // Opens the same object a second time; the fixture's Open would go through a new one and never
  // meet the old window.
  ASSERT_TRUE(OpenAsTheLauncherDoes(*window_));
  EXPECT_FALSE(IsWindow(old_handle));
  EXPECT_NE(window_->GetHandle(), old_handle);
  EXPECT_TRUE(IsWindow(window_->GetHandle()));
  EXPECT_EQ(counts_.teardowns, teardowns + 2) << "once from Teardown, once from WM_DESTROY";
  // Closing the old window posted this quit because the flag was set before. Taking it also keeps
  // it out of the message loops of later tests.
  EXPECT_TRUE(test_support::TakeQuitMessage());
}

TEST_F(Win32WindowTest, TitleBarFollowsAppTheme) {
  ScopedTitleBarSeam title_bar;
  ASSERT_TRUE(title_bar.patched());
  test_support::ScopedRegistryValue theme(HKEY_CURRENT_USER, kPersonalizeKey, L"AppsUseLightTheme");

  struct Case {
    const char* name;
    std::optional<RegistryValue> light_theme;
    std::optional<BOOL> dark;  // nothing: no call at all
  };
  // Only 0 means dark. Any other number, as 2 shows, counts as light, and without a value the
  // title bar is left as Windows draws it.
  const Case cases[] = {
      {"missing", std::nullopt, std::nullopt},
      {"0", DwordValue(0), TRUE},
      {"1", DwordValue(1), FALSE},
      {"2", DwordValue(2), FALSE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(theme.Set(c.light_theme));
    // Throws away calls recorded in earlier rounds, so that the list read after Open belongs to
    // this window alone.
    title_bar.TakeCalls();
    ASSERT_TRUE(Open(&counts_));
    const std::vector<ScopedTitleBarSeam::Call> calls = title_bar.TakeCalls();
    if (!c.dark) {
      EXPECT_TRUE(calls.empty());
      continue;
    }
    // A fatal failure inside the helper returns from the helper only; this wrapper makes it end
    // the test as well.
    ASSERT_NO_FATAL_FAILURE(ExpectOneTitleBarCall(calls, window_->GetHandle(), *c.dark));
  }
}

// Windows 10 before version 20H1 refuses attribute 20 and knows the same
// attribute as 19; a system that knows 20 must not get 19 as well.
TEST_F(Win32WindowTest, TitleBarTakesTheOlderAttributeOnlyWhereTheNewOneIsRefused) {
  test_support::ScopedRegistryValue theme(HKEY_CURRENT_USER, kPersonalizeKey, L"AppsUseLightTheme");
  struct Case {
    const char* name;
    std::set<DWORD> refused;
    std::vector<DWORD> attributes;  // set, in order
  };
  // The order matters: 20 is tried first and 19 follows only on a refusal. The last case refuses
  // 19 while 20 works, and the single entry shows that 19 was not even tried.
  const Case cases[] = {
      {"20 known", {}, {20}},
      {"20 refused", {20}, {20, 19}},
      {"both refused", {19, 20}, {20, 19}},
      {"19 refused", {19}, {20}},
  };
  for (const Case& c : cases) {
    for (const DWORD light_theme : {0u, 1u}) {
      SCOPED_TRACE(::testing::Message() << c.name << ", AppsUseLightTheme " << light_theme);
      ASSERT_TRUE(theme.Set(DwordValue(light_theme)));
      // A new seam for each round, as the set of refused attributes is fixed when it is made.
      ScopedTitleBarSeam title_bar(c.refused);
      ASSERT_TRUE(title_bar.patched());
      ASSERT_TRUE(Open(&counts_));

      std::vector<DWORD> attributes;
      for (const ScopedTitleBarSeam::Call& call : title_bar.TakeCalls()) {
        attributes.push_back(call.attribute);
        // Both attempts must carry the same value, so a fallback that got the colour the wrong way
        // round would fail here.
        EXPECT_EQ(call.value, light_theme == 0 ? TRUE : FALSE) << "attribute " << call.attribute;
      }
      EXPECT_EQ(attributes, c.attributes);
    }
  }
}

// Switching between light and dark app mode is announced as a setting change
// named "ImmersiveColorSet"; an accent colour change comes with a message of
// its own. Each reads the preference again while the window is open.
TEST_F(Win32WindowTest, ThemeChangesWhileOpenSetTheTitleBarAnew) {
  ScopedTitleBarSeam title_bar;
  ASSERT_TRUE(title_bar.patched());
  test_support::ScopedRegistryValue theme(HKEY_CURRENT_USER, kPersonalizeKey, L"AppsUseLightTheme");
  struct Case {
    const char* name;
    UINT message;
    const wchar_t* setting;
  };
  const Case cases[] = {
      {"colorization", WM_DWMCOLORIZATIONCOLORCHANGED, nullptr},
      {"app theme setting", WM_SETTINGCHANGE, L"ImmersiveColorSet"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Opens in light mode and then goes to 0 and back to 1, so each message finds a preference
    // that differs from the one applied last.
    ASSERT_TRUE(theme.Set(DwordValue(1)));
    ASSERT_TRUE(Open(&counts_));
    HWND handle = window_->GetHandle();
    for (const DWORD light_theme : {0u, 1u}) {
      SCOPED_TRACE(::testing::Message() << "AppsUseLightTheme " << light_theme);
      ASSERT_TRUE(theme.Set(DwordValue(light_theme)));
      // Drops the call made by Open or by the round before; exactly one may follow from the
      // message.
      title_bar.TakeCalls();
      EXPECT_EQ(SendMessageW(handle, c.message, 0, reinterpret_cast<LPARAM>(c.setting)), 0);
      ASSERT_NO_FATAL_FAILURE(
          ExpectOneTitleBarCall(title_bar.TakeCalls(), handle, light_theme == 0 ? TRUE : FALSE));
    }
  }
}

// Every other setting change, most of them without a name, leaves the title
// bar alone and goes on to the default handling; the theme's own does not.
TEST_F(Win32WindowTest, OnlyTheAppThemeSettingTouchesTheTitleBar) {
  test_support::ScopedRegistryValue theme(HKEY_CURRENT_USER, kPersonalizeKey, L"AppsUseLightTheme");
  ASSERT_TRUE(theme.Set(DwordValue(0)));
  ASSERT_TRUE(Open(&counts_));
  HWND handle = window_->GetHandle();
  // Placed after Open, so the call made while opening is not recorded and every case starts from
  // an empty list.
  ScopedTitleBarSeam title_bar;
  ASSERT_TRUE(title_bar.patched());
  std::vector<LPARAM> defaulted;  // the setting changes that reached DefWindowProcW
  const test_support::ScopedImportHook<decltype(&DefWindowProcW)> watch(
      L"user32.dll", "DefWindowProcW",
      [&](HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
        // Filtered by handle and message, since other traffic goes through DefWindowProcW too and
        // would spoil the exact comparison below.
        if (window == handle && message == WM_SETTINGCHANGE) defaulted.push_back(lparam);
        // Passes on through the saved original, so that the window keeps its normal behaviour
        // while it is watched.
        return watch.original()(window, message, wparam, lparam);
      });
  ASSERT_TRUE(watch.patched());

  struct Case {
    const char* name;
    const wchar_t* setting;
    WPARAM action;
    bool theme;
  };
  // The two near misses show that the whole name is compared, not a beginning of it. The case
  // without a name passes a null pointer, which the handler has to check for before it compares
  // text.
  const Case cases[] = {
      {"the app theme", L"ImmersiveColorSet", 0, true},
      {"no name, the work area", nullptr, SPI_SETWORKAREA, false},
      {"empty name", L"", 0, false},
      {"the window theme", L"WindowsThemeElement", 0, false},
      {"policy", L"Policy", 0, false},
      {"regional format", L"intl", 0, false},
      {"the theme's name, cut short", L"ImmersiveColor", 0, false},
      {"the theme's name and more", L"ImmersiveColorSetX", 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    defaulted.clear();
    const LPARAM lparam = reinterpret_cast<LPARAM>(c.setting);
    EXPECT_EQ(SendMessageW(handle, WM_SETTINGCHANGE, c.action, lparam), 0);
    EXPECT_EQ(title_bar.TakeCalls().size(), c.theme ? 1u : 0u);
    // Compares the pointer values themselves: the setting must reach the default handler once and
    // unchanged, or not at all for the theme.
    EXPECT_EQ(defaulted, c.theme ? std::vector<LPARAM>{} : std::vector<LPARAM>{lparam});
  }
}

// "x,y,width,height".
std::string Text(const Placement& place) {
  return std::to_string(place.x) + "," + std::to_string(place.y) + "," +
         std::to_string(place.width) + "," + std::to_string(place.height);
}

// Right and bottom are the first coordinates outside the area, so a window that ends exactly there
// is still inside: 12 + 1354 = 1366 fits a width of 1366.
bool Inside(const Placement& place, const RECT& area) {
  return place.x >= area.left && place.y >= area.top && place.x + place.width <= area.right &&
         place.y + place.height <= area.bottom;
}

// Known answers worked out by hand. The work area is what a monitor keeps
// clear of the taskbar; the window's own placement on a screen is under
// SmallScreenTest below.
TEST(FitToWorkAreaTest, CutsWhatDoesNotFitKeepingTheOrigin) {
  constexpr RECT kLaptop{0, 0, 1366, 768};
  struct Case {
    const char* name;
    Placement wanted;
    RECT work_area;
    Placement fitted;
  };
  // For 15,15,1920,1080 the room left is 1366 - 15 = 1351 by 768 - 15 = 753. An origin past the
  // far edge moves back just far enough: 1366 - 400 = 966 and 768 - 300 = 468. If the window is
  // also wider than the area, it starts at the near edge with the full width. At INT32_MAX, origin
  // plus size no longer fits 32 bits, so the sum must not be formed in that type. An empty area or
  // an empty window changes nothing, not even the origin.
  const Case cases[] = {
      {"fits", {10, 10, 1280, 720}, kLaptop, {10, 10, 1280, 720}},
      {"fills it exactly", {0, 0, 1366, 768}, kLaptop, {0, 0, 1366, 768}},
      {"too large, 150 %", {15, 15, 1920, 1080}, kLaptop, {15, 15, 1351, 753}},
      {"too tall only", {10, 10, 1280, 900}, kLaptop, {10, 10, 1280, 758}},
      {"one pixel too wide", {10, 10, 1357, 720}, kLaptop, {10, 10, 1356, 720}},
      {"taskbar at the bottom", {10, 10, 1280, 720}, {0, 0, 1366, 728}, {10, 10, 1280, 718}},
      {"origin under a taskbar at the top",
       {15, 15, 1000, 500},
       {0, 48, 1366, 768},
       {15, 48, 1000, 500}},
      {"origin left of the work area, too wide",
       {15, 15, 1920, 500},
       {62, 0, 1920, 1080},
       {62, 15, 1858, 500}},
      {"monitor right of the primary",
       {15, 15, 1920, 1080},
       {1920, 0, 3286, 768},
       {1920, 15, 1366, 753}},
      {"origin beyond the far edges", {2000, 900, 400, 300}, kLaptop, {966, 468, 400, 300}},
      {"beyond the far edge, wider than the work area",
       {2000, 10, 1600, 300},
       kLaptop,
       {0, 10, 1366, 300}},
      {"at the end of the 32-bit range",
       {INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX},
       kLaptop,
       {0, 0, 1366, 768}},
      {"empty work area", {15, 15, 1920, 1080}, {0, 0, 0, 0}, {15, 15, 1920, 1080}},
      {"empty window", {15, 15, 0, 0}, {20, 20, 100, 100}, {15, 15, 0, 0}},
  };
  for (const Case& c : cases) {
    // Compared as text so that a failure prints all four numbers of both placements.
    EXPECT_EQ(Text(FitToWorkArea(c.wanted, c.work_area)), Text(c.fitted)) << c.name;
  }
}

// Runs in a child process started by OpenInChildren: Wine takes the DPI from
// the prefix's LogPixels when a process starts. Wine keeps windows within the
// screen itself, so what was asked of CreateWindowExW is checked as well as
// what came out.
using DpiChild = Win32WindowTest;

TEST_F(DpiChild, OpensWindowWhereExpected) {
  const char* expected = std::getenv("VANTORLEX_EXPECTED_PLACEMENT");
  if (!expected) GTEST_SKIP() << "runs only as a child of the DPI tests";
  std::optional<Placement> asked;
  const test_support::ScopedImportHook<decltype(&CreateWindowExW)> record(
      L"user32.dll", "CreateWindowExW",
      [&](DWORD extended_style, LPCWSTR class_name, LPCWSTR title, DWORD style, int x, int y,
          int width, int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID parameter) {
        // Noted before the real function runs, so it holds what was asked even if the system then
        // places the window elsewhere. A later call would overwrite it.
        asked = Placement{x, y, width, height};
        return record.original()(extended_style, class_name, title, style, x, y, width, height,
                                 parent, menu, instance, parameter);
      });
  ASSERT_TRUE(record.patched());

  ASSERT_TRUE(Open(&counts_));
  ASSERT_TRUE(asked);
  EXPECT_EQ(Text(*asked), expected) << "asked of CreateWindowExW";
  const RECT rect = WindowRect(window_->GetHandle());
  const Placement placed{rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top};
  EXPECT_EQ(Text(placed), expected) << "as placed";
  MONITORINFO monitor{};
  monitor.cbSize = sizeof(monitor);
  // With MONITOR_DEFAULTTONULL a window that lies on no monitor gives no monitor, and the query
  // fails. The nearest one would hide that the window is off the screen.
  ASSERT_TRUE(
      GetMonitorInfoW(MonitorFromWindow(window_->GetHandle(), MONITOR_DEFAULTTONULL), &monitor));
  EXPECT_TRUE(Inside(placed, monitor.rcWork))
      << Text(placed) << " outside the work area " << monitor.rcWork.left << ","
      << monitor.rcWork.top << " to " << monitor.rcWork.right << "," << monitor.rcWork.bottom;
}

struct PlacementAtDpi {
  DWORD dpi;
  // Must be written exactly as Text writes it, because the child compares the two as strings.
  const wchar_t* placement;  // "x,y,width,height"
};

// Opens the launcher's window in a child process at each DPI.
void OpenInChildren(std::span<const PlacementAtDpi> cases) {
  test_support::ScopedRegistryValue dpi(HKEY_CURRENT_USER, L"Control Panel\\Desktop", L"LogPixels");
  for (const PlacementAtDpi& c : cases) {
    SCOPED_TRACE(c.dpi);
    // Has to be set before the child starts, since a running process does not take up the new
    // value.
    ASSERT_TRUE(dpi.Set(DwordValue(c.dpi)));
    const test_support::ChildTestResult child = test_support::RunTestInChild(
        L"DpiChild.OpensWindowWhereExpected",
        {std::wstring(L"VANTORLEX_EXPECTED_PLACEMENT=") + c.placement});
    EXPECT_EQ(child.exit_code, 0u) << child.output;
    // The exit code is not enough: a run that skips the test, or whose filter matches nothing,
    // also ends with 0.
    EXPECT_TRUE(child.passed) << "the child ran no such test, or it skipped:\n" << child.output;
  }
}

// The tests' own screen is large enough for every scale: the exact geometry.
TEST(DpiTest, ScalesPlacementToMonitorDpi) {
  // The scale is the DPI over 96, so 168 gives 1.75: the origin 10 becomes 17.5 and is cut to 17,
  // and 1280 by 720 becomes 2240 by 1260.
  const PlacementAtDpi cases[] = {
      {120, L"12,12,1600,900"}, {144, L"15,15,1920,1080"}, {168, L"17,17,2240,1260"}};
  OpenInChildren(cases);
}

// A 1366 x 768 screen, as on many laptops, with no taskbar: from 125 % on the
// scaled window does not fit and is cut to the screen, its origin kept. Wine
// alone would keep a window of more than the screen, so the placement shows
// the window's own fitting. Runs on the screen of the CTest entry
// shell_small_screen_tests.
TEST(SmallScreenTest, CutsTheWindowToTheWorkAreaWhereItDoesNotFit) {
  if (!std::getenv("VANTORLEX_SMALL_SCREEN"))
    GTEST_SKIP() << "runs on shell_small_screen_tests' screen";
  // The numbers below hold for this screen only, so another size ends the test here and not with
  // puzzling placements.
  ASSERT_EQ(GetSystemMetrics(SM_CXSCREEN), 1366);
  ASSERT_EQ(GetSystemMetrics(SM_CYSCREEN), 768);
  // At 96 DPI the window ends at 1290 by 730 and fits. At 120 it would be 1600 by 900 from 12,12,
  // so it is cut to 1366 - 12 = 1354 by 768 - 12 = 756. The larger scales lose a little more only
  // because their origin lies further in.
  const PlacementAtDpi cases[] = {{96, L"10,10,1280,720"},
                                  {120, L"12,12,1354,756"},
                                  {144, L"15,15,1351,753"},
                                  {168, L"17,17,1349,751"}};
  OpenInChildren(cases);
}

}  // namespace
}  // namespace shell
