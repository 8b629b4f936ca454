// Start-up time: from CreateProcessW to the first visible top-level window of
// the new process, for the launcher and for an empty Win32 window program
// started the same way.
//   startup_bench.exe LAUNCHER EMPTY_WINDOW [--runs N] [--json PATH]
// Exits 1 when a program shows no window, since then nothing was measured.

#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/files.h"
#include "win32/unique_handle.h"

namespace {

using Clock = std::chrono::steady_clock;

// Starts a program and polls the top-level windows until a visible one belongs to the new process;
// the time since just before the start is the result. TimeToVisibleWindow does one such start and
// then closes the program, and Measure repeats it and returns the sorted times as Figures. wmain
// measures the empty window, then the launcher, and prints the difference of their medians. A
// start without a window ends the whole bench, as no comparison is left to make.
constexpr int kDefaultRuns = 7;
constexpr auto kWindowTimeout = std::chrono::seconds(30);

// Passed through EnumWindows by address: the process to look for goes in, the window comes out,
// null until one matches.
struct Search {
  DWORD process_id;
  HWND found;
};

// TRUE continues the enumeration and FALSE stops it at the first match. EnumWindows then returns
// FALSE too, so the caller tests `found` instead of its result.
BOOL CALLBACK FindVisibleWindow(HWND window, LPARAM parameter) {
  auto* search = reinterpret_cast<Search*>(parameter);
  DWORD owner = 0;
  GetWindowThreadProcessId(window, &owner);
  if (owner != search->process_id || !IsWindowVisible(window)) return TRUE;
  search->found = window;
  return FALSE;
}

// Seconds until the program shows a window; nothing when it never does.
[[nodiscard]] std::optional<double> TimeToVisibleWindow(const std::filesystem::path& program) {
  // Taken before StartChild, so creating the process is part of the figure.
  const Clock::time_point start = Clock::now();
  const test_support::ProcessHandles child =
      test_support::StartChild(program, {.working_folder = program.parent_path()});
  if (!child.process) return std::nullopt;

  // Only windows of this very process count, not those of a process it may start itself.
  Search search{GetProcessId(child.process.get()), nullptr};
  std::optional<double> seconds;
  while (Clock::now() - start < kWindowTimeout) {
    EnumWindows(FindVisibleWindow, reinterpret_cast<LPARAM>(&search));
    if (search.found) {
      seconds = std::chrono::duration<double>(Clock::now() - start).count();
      break;
    }
    // Paces the polling with a wait of about 1 ms and also notices a program that exits early,
    // which leaves `seconds` empty.
    if (WaitForSingleObject(child.process.get(), 1) == WAIT_OBJECT_0) break;
  }
  // Asks the program to close by itself and allows it 10 s before ending it by force. One that
  // showed no window gets no message, only the wait.
  if (search.found) PostMessageW(search.found, WM_CLOSE, 0, 0);
  if (WaitForSingleObject(child.process.get(), 10000) != WAIT_OBJECT_0) {
    TerminateProcess(child.process.get(), 1);
  }
  return seconds;
}

struct Figures {
  const char* name;
  std::vector<double> seconds;  // sorted
  // Needs at least one time; wmain keeps the number of runs at 1 or more.
  double median() const { return seconds[seconds.size() / 2]; }
};

// Prints each run as it ends; nothing when the program showed no window.
[[nodiscard]] std::optional<Figures> Measure(const char* name, const std::filesystem::path& program,
                                             int runs) {
  std::printf("  %-13s", name);
  std::fflush(stdout);
  // One unmeasured start warms the file cache and Wine's own state.
  if (!TimeToVisibleWindow(program)) return std::nullopt;
  Figures figures{name, {}};
  for (int run = 0; run < runs; ++run) {
    const std::optional<double> seconds = TimeToVisibleWindow(program);
    if (!seconds) return std::nullopt;
    figures.seconds.push_back(*seconds);
    std::printf(" %4.0f", *seconds * 1000);
    std::fflush(stdout);
  }
  // Must come before the summary, which takes the median, fastest and slowest run by position.
  std::sort(figures.seconds.begin(), figures.seconds.end());
  std::printf(" ms\n  %-13s median %4.0f ms, %.0f to %.0f ms\n", "", figures.median() * 1000,
              figures.seconds.front() * 1000, figures.seconds.back() * 1000);
  std::fflush(stdout);
  return figures;
}

void WriteJson(const std::filesystem::path& path, int runs, const std::vector<Figures>& all) {
  std::ostringstream out;
  out << "{\"runs\": " << runs << ", \"programs\": [";
  for (size_t i = 0; i < all.size(); ++i) {
    const Figures& figures = all[i];
    out << (i ? ", " : "") << "{\"name\": \"" << figures.name << "\", \"seconds\": [";
    for (size_t j = 0; j < figures.seconds.size(); ++j)
      out << (j ? ", " : "") << figures.seconds[j];
    out << "], \"median_s\": " << figures.median() << "}";
  }
  out << "]}\n";
  test_support::WriteFileText(path, out.str());
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: startup_bench LAUNCHER EMPTY_WINDOW [--runs N] [--json PATH]\n");
    return 2;
  }
  int runs = kDefaultRuns;
  std::optional<std::filesystem::path> json;
  // Options are read in pairs of name and value, so a last name without a value is not looked at.
  for (int i = 3; i + 1 < argc; i += 2) {
    const std::wstring option = argv[i];
    // _wtoi gives 0 for text that is not a number, so both "0" and "abc" become one run.
    if (option == L"--runs") runs = std::max(1, _wtoi(argv[i + 1]));
    if (option == L"--json") json = argv[i + 1];
  }

  std::printf(
      "Start-up, process start to the first visible window (%d runs each, after a warm-up):\n",
      runs);
  std::vector<Figures> all;
  for (const auto& [name, program] :
       {std::pair{"empty window", argv[2]}, std::pair{"launcher", argv[1]}}) {
    std::optional<Figures> figures = Measure(name, program, runs);
    if (!figures) {
      std::printf("\n");
      std::fprintf(stderr,
                   "startup_bench: no visible window from the %s within %lld s: nothing measured "
                   "(windows need an X display, in a Wine session started with it)\n",
                   name, static_cast<long long>(kWindowTimeout.count()));
      return 1;
    }
    all.push_back(std::move(*figures));
  }
  // The list above fixes the order: 0 is the empty window, 1 the launcher. Medians of 0.120 s and
  // 0.180 s print +60 ms.
  std::printf("  launcher minus empty window: %+.0f ms (medians)\n",
              (all[1].median() - all[0].median()) * 1000);
  try {
    if (json) WriteJson(*json, runs, all);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "startup_bench: %s\n", error.what());
    return 1;
  }
  return 0;
}
