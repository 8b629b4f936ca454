// Start-up time: from CreateProcessW to the first visible top-level window of
// the new process, for the launcher and for an empty Win32 window program
// started the same way.
//   startup_bench.exe LAUNCHER EMPTY_WINDOW [RUNS]

#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "win32/unique_handle.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Search {
  DWORD process_id;
  HWND found;
};

BOOL CALLBACK FindVisibleWindow(HWND window, LPARAM parameter) {
  auto* search = reinterpret_cast<Search*>(parameter);
  DWORD owner = 0;
  GetWindowThreadProcessId(window, &owner);
  if (owner != search->process_id || !IsWindowVisible(window)) return TRUE;
  search->found = window;
  return FALSE;
}

// Seconds until the program shows a window; negative when it never does.
double TimeToVisibleWindow(const std::wstring& program) {
  std::wstring command_line = L"\"" + program + L"\"";
  const std::wstring folder = program.substr(0, program.find_last_of(L'\\'));
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION process{};
  const Clock::time_point start = Clock::now();
  if (!CreateProcessW(program.c_str(), command_line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                      folder.c_str(), &startup, &process)) {
    return -1;
  }
  win32::FileHandle process_handle(process.hProcess);
  win32::FileHandle thread_handle(process.hThread);

  Search search{process.dwProcessId, nullptr};
  double seconds = -1;
  while (Clock::now() - start < std::chrono::seconds(30)) {
    EnumWindows(FindVisibleWindow, reinterpret_cast<LPARAM>(&search));
    if (search.found) {
      seconds = std::chrono::duration<double>(Clock::now() - start).count();
      break;
    }
    if (WaitForSingleObject(process.hProcess, 1) == WAIT_OBJECT_0) break;
  }
  if (search.found) PostMessageW(search.found, WM_CLOSE, 0, 0);
  if (WaitForSingleObject(process.hProcess, 10000) != WAIT_OBJECT_0) {
    TerminateProcess(process.hProcess, 1);
  }
  return seconds;
}

void Report(const char* name, const std::wstring& program, int runs) {
  std::vector<double> times;
  for (int run = 0; run < runs; ++run) {
    const double seconds = TimeToVisibleWindow(program);
    if (seconds < 0) {
      std::printf("%-14s no visible window\n", name);
      return;
    }
    times.push_back(seconds);
  }
  std::sort(times.begin(), times.end());
  std::printf("%-14s median %6.0f ms   min %6.0f ms   max %6.0f ms   (%d runs)\n", name,
              times[times.size() / 2] * 1000, times.front() * 1000, times.back() * 1000, runs);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: startup_bench LAUNCHER EMPTY_WINDOW [RUNS]\n");
    return 2;
  }
  const int runs = argc > 3 ? std::max(1, _wtoi(argv[3])) : 7;
  std::printf("Start-up, process start to visible window:\n");
  // One unmeasured start of each warms the file cache and Wine's own state.
  TimeToVisibleWindow(argv[2]);
  TimeToVisibleWindow(argv[1]);
  Report("empty window", argv[2], runs);
  Report("launcher", argv[1], runs);
  return 0;
}
