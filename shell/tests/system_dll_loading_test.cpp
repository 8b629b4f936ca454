// The launcher's delay-load hook: system libraries come from System32 alone,
// and a library missing there is never looked for beside the program.

#include <gtest/gtest.h>
#include <windows.h>
#include <delayimp.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/child_process.h"

namespace {

namespace fs = std::filesystem;

// What the delay-load helper raises for a library it cannot load.
constexpr DWORD kLibraryNotFound = 0xC06D007E;
constexpr DWORD kHookReturned = 3;
constexpr DWORD kReportIncomplete = 4;

// The stand-in library of the end-to-end tests lies beside this executable,
// not in System32, and leaves a marker beside itself when loaded.
constexpr char kPlantedName[] = "planted_dll.dll";
fs::path PlantedMarker() {
  return test_support::ExecutablePath().parent_path() / L"planted_dll.dll.loaded";
}

// The hook's answer to the notice that the helper is about to load `name`.
FARPROC NoticeBeforeLoading(const char* name) {
  DelayLoadInfo info{};
  info.cb = sizeof(info);
  info.szDll = name;
  return __pfnDliNotifyHook2(dliNotePreLoadLibrary, &info);
}

TEST(SystemDllLoadingTest, LoadsSystemLibrariesFromSystem32) {
  wchar_t system[MAX_PATH];
  ASSERT_NE(GetSystemDirectoryW(system, MAX_PATH), 0u);
  for (const char* name : {"bcrypt.dll", "dwmapi.dll"}) {
    SCOPED_TRACE(name);
    const auto library = reinterpret_cast<HMODULE>(NoticeBeforeLoading(name));
    ASSERT_NE(library, nullptr);
    wchar_t path[MAX_PATH];
    ASSERT_NE(GetModuleFileNameW(library, path, MAX_PATH), 0u);
    EXPECT_TRUE(fs::equivalent(fs::path(path).parent_path(), system)) << fs::path(path).string();
    FreeLibrary(library);
  }
}

TEST(SystemDllLoadingTest, LeavesEveryOtherNoticeToTheHelper) {
  // An answer to any of these would stand for the library or the function.
  DelayLoadInfo info{};
  info.cb = sizeof(info);
  info.szDll = "bcrypt.dll";
  for (unsigned notice : {dliStartProcessing, dliNotePreGetProcAddress, dliNoteEndProcessing}) {
    EXPECT_EQ(__pfnDliNotifyHook2(notice, &info), nullptr) << notice;
  }
}

// What is wrong with the failure the hook raised for the planted library,
// or nothing. A handler learns the library and the system's error code from
// the DelayLoadInfo it carries, as from the helper's own failures, and must
// not be able to resume past it.
std::string ReportProblem(const EXCEPTION_RECORD& record) {
  if ((record.ExceptionFlags & EXCEPTION_NONCONTINUABLE) == 0) return "it can be resumed";
  if (record.NumberParameters != 1) return "it carries no DelayLoadInfo";
  const auto* info = reinterpret_cast<const DelayLoadInfo*>(record.ExceptionInformation[0]);
  if (info == nullptr || info->szDll == nullptr || std::string(info->szDll) != kPlantedName) {
    return "it does not name the library";
  }
  if (info->dwLastError != ERROR_MOD_NOT_FOUND) {
    return "its error code is " + std::to_string(info->dwLastError) + ", not ERROR_MOD_NOT_FOUND";
  }
  return "";
}

// Runs in a child process started by the test below, which names in
// VANTORLEX_DELAY_LOAD_FAILURE what a handler does with the failure: "end"
// the process, or "resume" where it was raised. A failure that says too
// little ends it with kReportIncomplete.
TEST(SystemDllLoadingChild, AsksForALibraryMissingFromSystem32) {
  const char* handling = std::getenv("VANTORLEX_DELAY_LOAD_FAILURE");
  if (!handling) GTEST_SKIP() << "runs only as a child of SystemDllLoadingTest";
  static bool resume;
  resume = std::string(handling) == "resume";
  AddVectoredExceptionHandler(1, [](EXCEPTION_POINTERS* exception) -> LONG {
    const EXCEPTION_RECORD& record = *exception->ExceptionRecord;
    if (record.ExceptionCode == kLibraryNotFound) {
      const std::string problem = ReportProblem(record);
      if (!problem.empty()) {
        std::fprintf(stderr, "The missing library was reported, but %s.\n", problem.c_str());
        std::fflush(stderr);
        TerminateProcess(GetCurrentProcess(), kReportIncomplete);
      }
      if (resume) return EXCEPTION_CONTINUE_EXECUTION;
    }
    TerminateProcess(GetCurrentProcess(), record.ExceptionCode);
    return EXCEPTION_CONTINUE_SEARCH;
  });
  NoticeBeforeLoading(kPlantedName);
  TerminateProcess(GetCurrentProcess(), kHookReturned);
}

TEST(SystemDllLoadingTest, NeverLooksBesideTheProgramForALibraryMissingFromSystem32) {
  // Resumed, the failure may come back as the system's refusal to resume it;
  // what must never happen is the hook answering, so that the helper searches.
  struct Case {
    const wchar_t* handling;
    std::vector<DWORD> exit_codes;
  };
  const Case cases[] = {
      {L"end", {kLibraryNotFound}},
      {L"resume", {kLibraryNotFound, static_cast<DWORD>(STATUS_NONCONTINUABLE_EXCEPTION)}},
  };
  fs::remove(PlantedMarker());
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::wstring(c.handling)));
    // The child ends by its exit code alone, never through a passed test:
    // no filter that matches nothing can give one of these codes.
    const test_support::ChildResult child =
        test_support::RunTestInChild(L"SystemDllLoadingChild.AsksForALibraryMissingFromSystem32",
                                     {std::wstring(L"VANTORLEX_DELAY_LOAD_FAILURE=") + c.handling});
    EXPECT_NE(std::find(c.exit_codes.begin(), c.exit_codes.end(), child.exit_code),
              c.exit_codes.end())
        << std::hex << "exit code 0x" << child.exit_code << "\n"
        << child.output;
    EXPECT_FALSE(fs::exists(PlantedMarker())) << "the copy beside the program was loaded";
    fs::remove(PlantedMarker());
  }
}

}  // namespace
