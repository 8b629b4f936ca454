#ifndef VANTORLEX_TESTS_SUPPORT_CHILD_PROCESS_H_
#define VANTORLEX_TESTS_SUPPORT_CHILD_PROCESS_H_

#include <windows.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "win32/unique_handle.h"

namespace test_support {

// A started process: CreateProcessW hands back two handles, and both must go.
struct ProcessHandles {
  ProcessHandles() = default;
  explicit ProcessHandles(const PROCESS_INFORMATION& started)
      : process(started.hProcess), thread(started.hThread) {}

  win32::KernelHandle process;
  win32::KernelHandle thread;
};

// This executable's full path.
std::filesystem::path ExecutablePath();

// Quotes one argument so that CommandLineToArgvW gives it back unchanged.
std::wstring QuoteArgument(std::wstring_view argument);

struct ChildOptions {
  std::vector<std::wstring> arguments{};
  // "NAME=VALUE" each, over this process's environment.
  std::vector<std::wstring> environment{};
  std::filesystem::path working_folder{};  // empty: this process's
  // A child still running by then is ended, with exit code 99.
  DWORD timeout_ms = 60000;
};

// Starts `program`; standard output and error go to `output` when it is
// given. Empty handles when the program cannot start.
ProcessHandles StartChild(const std::filesystem::path& program, const ChildOptions& options,
                          HANDLE output = nullptr);

struct ChildResult {
  DWORD exit_code = static_cast<DWORD>(-1);  // also when it could not start
  std::string output;                        // standard output and error
};

// Starts `program` and waits for its end.
ChildResult RunChild(const std::filesystem::path& program, const ChildOptions& options = {});

struct ChildTestResult : ChildResult {
  // True only when the test, and no other, ran and passed: a name that
  // matches no test, or a test that skips, does not pass.
  bool passed = false;
};

// Under Wine, runs `script` with the Linux shell, `args` as its $1, $2 and on
// (sh -c SCRIPT sh ARGS...): a native program, which Wine's share modes do
// not stop, with the Linux view of files (modes, symbolic links, FIFOs). Its
// standard output and error; nothing outside Wine, or when it cannot start.
// Wine hands back no exit code of a Linux program: a script says in its
// output how it went.
std::optional<std::string> RunLinuxShell(std::string_view script,
                                         const std::vector<std::string>& args = {});

// Under Wine, a Linux program (which Wine's share modes do not stop) moves
// the file at `path` to `moved` and puts a file of its own there, holding
// `text`. Whether it did.
bool SwappedFromLinux(const std::filesystem::path& path, const std::filesystem::path& moved,
                      const std::string& text);

// Runs this test executable again with the one test `test_name`
// ("Suite.Name") and reads the child's XML report.
ChildTestResult RunTestInChild(std::wstring_view test_name, std::vector<std::wstring> environment);

}  // namespace test_support

#endif  // VANTORLEX_TESTS_SUPPORT_CHILD_PROCESS_H_
