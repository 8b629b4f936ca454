#include "tests/support/child_process.h"

#include <cwchar>
#include <string>

#include "tests/support/files.h"
#include "win32/text.h"

namespace test_support {
namespace {

// Tells whether an inherited entry is the variable an assignment sets, ignoring case as Windows
// does. For PATH=x the length is 4: Path=y matches, while PATHEXT=y has E at index 4 and does not.
bool SameName(std::wstring_view entry, std::wstring_view assignment) {
  const size_t length = assignment.find(L'=');
  return length != std::wstring_view::npos && entry.size() > length && entry[length] == L'=' &&
         _wcsnicmp(entry.data(), assignment.data(), length) == 0;
}

// This process's environment block with `assignments` in place of the
// variables of the same names.
std::vector<wchar_t> ChildEnvironment(const std::vector<std::wstring>& assignments) {
  std::vector<wchar_t> block;
  auto add = [&block](std::wstring_view entry) {
    block.insert(block.end(), entry.begin(), entry.end());
    block.push_back(L'\0');
  };
  wchar_t* inherited = GetEnvironmentStringsW();
  // The block is a run of null-terminated strings closed by an empty one, so each step skips a
  // string and its null.
  for (const wchar_t* entry = inherited; *entry; entry += wcslen(entry) + 1) {
    bool replaced = false;
    for (const std::wstring& assignment : assignments)
      replaced = replaced || SameName(entry, assignment);
    if (!replaced) add(entry);
  }
  FreeEnvironmentStringsW(inherited);
  for (const std::wstring& assignment : assignments) add(assignment);
  block.push_back(L'\0');
  return block;
}

// GoogleTest's XML report names each test that ran in a <testcase> element,
// with result="completed" unless it skipped, and a <failure> element inside
// for each failed assertion.
bool ReportsOnePassedTest(const std::string& report, std::wstring_view test_name) {
  // A name that cannot be converted becomes empty, has no dot, and so counts as not passed.
  const std::string full_name = win32::ToUtf8(test_name).value_or("");
  const size_t dot = full_name.find('.');
  if (dot == std::string::npos) return false;
  const std::string suite = full_name.substr(0, dot);
  const std::string name = full_name.substr(dot + 1);
  const size_t first = report.find("<testcase ");
  if (first == std::string::npos || report.find("<testcase ", first + 1) != std::string::npos) {
    return false;
  }
  const std::string element = report.substr(first, report.find('>', first) - first);
  // The space before name= keeps it from matching the tail of classname=.
  return element.find(" name=\"" + name + "\"") != std::string::npos &&
         element.find(" classname=\"" + suite + "\"") != std::string::npos &&
         element.find(" result=\"completed\"") != std::string::npos &&
         report.find("<failure") == std::string::npos;
}

std::filesystem::path NewTemporaryFile() {
  wchar_t path[MAX_PATH];
  // With 0 as the number, Windows picks a free name and creates the file. A child that never
  // writes its report therefore leaves an empty one, which shows no passed test.
  GetTempFileNameW(std::filesystem::temp_directory_path().c_str(), L"out", 0, path);
  return path;
}

}  // namespace

std::filesystem::path ExecutablePath() {
  wchar_t path[MAX_PATH];
  GetModuleFileNameW(nullptr, path, MAX_PATH);
  return path;
}

// Holds back a run of backslashes until the next character shows how to write it. In a\"b the run
// of 1 becomes 1 * 2 + 1 = 3 backslashes before the quote; in C:\dir it stays 1.
std::wstring QuoteArgument(std::wstring_view argument) {
  std::wstring quoted = L"\"";
  size_t backslashes = 0;
  for (wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    // Backslashes double only before a quote, which gets one of its own.
    quoted.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    quoted += c;
  }
  quoted.append(backslashes * 2, L'\\');
  return quoted + L"\"";
}

ProcessHandles StartChild(const std::filesystem::path& program, const ChildOptions& options,
                          HANDLE output) {
  std::wstring command_line = QuoteArgument(program.wstring());
  for (const std::wstring& argument : options.arguments)
    command_line += L" " + QuoteArgument(argument);
  std::vector<wchar_t> environment = ChildEnvironment(options.environment);

  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  // The child inherits handles only when output is given, and output must itself be inheritable to
  // reach it.
  if (output) {
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = output;
    startup.hStdError = output;
  }
  PROCESS_INFORMATION started{};
  if (!CreateProcessW(program.c_str(), command_line.data(), nullptr, nullptr, output != nullptr,
                      CREATE_UNICODE_ENVIRONMENT, environment.data(),
                      options.working_folder.empty() ? nullptr : options.working_folder.c_str(),
                      &startup, &started)) {
    return {};
  }
  return ProcessHandles(started);
}

ChildResult RunChild(const std::filesystem::path& program, const ChildOptions& options) {
  const std::filesystem::path output_path = NewTemporaryFile();
  SECURITY_ATTRIBUTES inheritable{sizeof(inheritable), nullptr, TRUE};
  win32::FileHandle output(CreateFileW(output_path.c_str(), GENERIC_WRITE,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE, &inheritable,
                                       CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  ChildResult result;
  const ProcessHandles child = StartChild(program, options, output.get());
  if (child.process) {
    if (WaitForSingleObject(child.process.get(), options.timeout_ms) != WAIT_OBJECT_0) {
      TerminateProcess(child.process.get(), 99);
      // Termination is asynchronous, so the end is awaited again before the exit code is read.
      WaitForSingleObject(child.process.get(), INFINITE);
    }
    GetExitCodeProcess(child.process.get(), &result.exit_code);
  }
  // The handle does not share deletion, so DeleteFileW below would fail while it is open.
  output.reset();
  result.output = child.process ? ReadFileText(output_path) : "the program could not start";
  DeleteFileW(output_path.c_str());
  return result;
}

// Wine starts a Linux program without a process handle to wait for: the
// program moves its output into place once it has ended.
constexpr wchar_t kLinuxShell[] = L"Z:\\bin\\sh";

std::optional<std::string> RunLinuxShell(std::string_view script,
                                         const std::vector<std::string>& args) {
  static int runs = 0;
  const std::filesystem::path output =
      std::filesystem::temp_directory_path() /
      (L"vantorlex_linux_" + std::to_wstring(GetCurrentProcessId()) + L"_" +
       std::to_wstring(++runs) + L".out");
  const std::string linux_output = LinuxName(output);
  std::error_code ignored;
  if (linux_output.empty() || !std::filesystem::exists(kLinuxShell, ignored)) return std::nullopt;
  constexpr char kWrapper[] =
      "out=$1 script=$2; shift 2; (eval \"$script\") >\"$out.part\" 2>&1; mv \"$out.part\" "
      "\"$out\"";
  ChildOptions options{.arguments = {L"-c", win32::ToUtf16(kWrapper).value_or(L""), L"sh",
                                     win32::ToUtf16(linux_output).value_or(L""),
                                     win32::ToUtf16(script).value_or(L"")}};
  for (const std::string& arg : args)
    options.arguments.push_back(win32::ToUtf16(arg).value_or(L""));
  static_cast<void>(StartChild(kLinuxShell, options));
  for (int waited_ms = 0; waited_ms < 60000; waited_ms += 10) {
    std::error_code missing;
    if (std::filesystem::exists(output, missing)) {
      std::string text = ReadFileText(output);
      DeleteFileW(output.c_str());
      return text;
    }
    Sleep(10);
  }
  return std::nullopt;
}

bool SwappedFromLinux(const std::filesystem::path& path, const std::filesystem::path& moved,
                      const std::string& text) {
  return RunLinuxShell("mv \"$1\" \"$2\" && printf %s \"$3\" >\"$1\" && echo swapped",
                       {LinuxName(path), LinuxName(moved), text}) == "swapped\n";
}

ChildTestResult RunTestInChild(std::wstring_view test_name, std::vector<std::wstring> environment) {
  const std::filesystem::path report = NewTemporaryFile();
  ChildTestResult result;
  // Fills only the base part. The verdict comes from the report, since a skipped test also exits
  // with 0.
  static_cast<ChildResult&>(result) =
      RunChild(ExecutablePath(), {.arguments = {L"--gtest_filter=" + std::wstring(test_name),
                                                L"--gtest_output=xml:" + report.wstring()},
                                  .environment = std::move(environment)});
  result.passed = ReportsOnePassedTest(ReadFileText(report), test_name);
  DeleteFileW(report.c_str());
  return result;
}

}  // namespace test_support
