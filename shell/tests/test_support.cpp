/*
 * Support code for the window tests: it runs the calling thread's message loop, sets a registry
 * value for a scope, and runs child processes with their output captured. The pumping functions
 * leave a WM_QUIT in the queue, so that a test can ask for it afterwards with TakeQuitMessage.
 * RunChild builds a command line and an environment block, sends both output streams to a
 * temporary file, and reads that file once the child has ended.
 */
#include "shell/tests/test_support.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "win32/unique_handle.h"

namespace shell_test {

bool PumpUntil(const std::function<bool()>& done, DWORD timeout_ms) {
  const ULONGLONG deadline = GetTickCount64() + timeout_ms;
  while (!done()) {
    // Checked only after `done` has failed, so a condition that already holds succeeds even with a
    // time-out of 0.
    if (GetTickCount64() > deadline) return false;
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      if (message.message == WM_QUIT) {
        // Put it back for the test to see.
        PostQuitMessage(static_cast<int>(message.wParam));
        // Pumping on would fetch the reposted WM_QUIT again and again, so the wait ends here with
        // whatever `done` says now.
        return done();
      }
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
    // Wakes for new input or after 10 ms, so that `done` is also polled when it depends on
    // something that sends no message.
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
  }
  return true;
}

void PumpPending() {
  MSG message;
  // Looks before it removes, so that a WM_QUIT stays queued.
  while (PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE)) {
    if (message.message == WM_QUIT) return;
    PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE);
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
}

bool TakeQuitMessage() {
  MSG message;
  // The filter admits WM_QUIT alone; other messages stay queued.
  return PeekMessageW(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE) != 0;
}

namespace {

std::optional<DWORD> ReadUserDword(const std::wstring& key, const std::wstring& name) {
  DWORD value = 0;
  DWORD size = sizeof(value);
  // A missing key, a missing value and a value of another type all read as nothing.
  if (RegGetValueW(HKEY_CURRENT_USER, key.c_str(), name.c_str(), RRF_RT_REG_DWORD, nullptr,
                   &value, &size) != ERROR_SUCCESS) {
    return std::nullopt;
  }
  return value;
}

}  // namespace

void ScopedUserDword::Write(const std::wstring& key, const std::wstring& name,
                            std::optional<DWORD> value) {
  win32::RegistryKey opened;
  if (RegCreateKeyExW(HKEY_CURRENT_USER, key.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr,
                      opened.put(), nullptr) != ERROR_SUCCESS) {
    return;
  }
  if (value) {
    RegSetValueExW(opened.get(), name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&*value),
                   sizeof(DWORD));
  } else {
    RegDeleteValueW(opened.get(), name.c_str());
  }
}

// The members are initialized in the order the class declares them, so previous_ is read through
// key_ and name_, after the move and before the body overwrites the value.
ScopedUserDword::ScopedUserDword(std::wstring key, std::wstring name, std::optional<DWORD> value)
    : key_(std::move(key)), name_(std::move(name)), previous_(ReadUserDword(key_, name_)) {
  Write(key_, name_, value);
}

ScopedUserDword::~ScopedUserDword() { Write(key_, name_, previous_); }

namespace {

// The parent's environment plus the assignments, each "NAME=VALUE;".
std::vector<wchar_t> ChildEnvironment(const std::wstring& assignments) {
  // The block is a run of null-terminated strings closed by one more null: "A=1;B=2" adds A=1,
  // null, B=2, null, and then the closing null.
  std::vector<wchar_t> environment;
  wchar_t* inherited = GetEnvironmentStringsW();
  for (const wchar_t* entry = inherited; *entry; entry += wcslen(entry) + 1) {
    environment.insert(environment.end(), entry, entry + wcslen(entry) + 1);
  }
  FreeEnvironmentStringsW(inherited);
  size_t start = 0;
  while (start < assignments.size()) {
    size_t end = assignments.find(L';', start);
    // The last assignment needs no semicolon. For "A=1;B=2" the second round finds none, takes 7
    // as the end, and start becomes 8, which ends the loop.
    if (end == std::wstring::npos) end = assignments.size();
    environment.insert(environment.end(), assignments.begin() + start, assignments.begin() + end);
    environment.push_back(L'\0');
    start = end + 1;
  }
  environment.push_back(L'\0');
  return environment;
}

std::wstring SelfPath() {
  wchar_t path[MAX_PATH];
  GetModuleFileNameW(nullptr, path, MAX_PATH);
  return path;
}

}  // namespace

ChildResult RunChild(const std::wstring& program, const std::wstring& arguments,
                     const std::wstring& environment_assignments) {
  std::wstring command_line = L"\"" + program + L"\" " + arguments;
  std::vector<wchar_t> environment = ChildEnvironment(environment_assignments);

  wchar_t output_path[MAX_PATH];
  wchar_t folder[MAX_PATH];
  GetTempPathW(MAX_PATH, folder);
  GetTempFileNameW(folder, L"out", 0, output_path);
  SECURITY_ATTRIBUTES inheritable{sizeof(inheritable), nullptr, TRUE};
  win32::FileHandle output = win32::FileHandle(
      CreateFileW(output_path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inheritable,
                  CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));

  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdOutput = output.get();
  startup.hStdError = output.get();
  PROCESS_INFORMATION process{};
  ChildResult result;
  // CreateProcessW may write to the command line, hence the mutable buffer. Handle inheritance
  // must be on for the child to receive the output file.
  if (CreateProcessW(program.c_str(), command_line.data(), nullptr, nullptr, TRUE,
                     CREATE_UNICODE_ENVIRONMENT, environment.data(), nullptr, &startup,
                     &process)) {
    const win32::ProcessHandles owned(process);
    // A child that hangs is ended, and shows as exit code 99.
    if (WaitForSingleObject(process.hProcess, 60000) != WAIT_OBJECT_0) {
      TerminateProcess(process.hProcess, 99);
      // TerminateProcess only starts the ending; the exit code is final once the handle is
      // signalled.
      WaitForSingleObject(process.hProcess, INFINITE);
    }
    GetExitCodeProcess(process.hProcess, &result.exit_code);
  }
  // The file is not shared for deletion, so this handle has to be closed before DeleteFileW.
  output.reset();
  std::ifstream in(std::filesystem::path(output_path), std::ios::binary);
  result.output.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  in.close();
  DeleteFileW(output_path);
  return result;
}

DWORD RunSelfChild(const std::wstring& gtest_filter, const std::wstring& environment_assignments) {
  return RunChild(SelfPath(), L"--gtest_filter=" + gtest_filter, environment_assignments).exit_code;
}

}  // namespace shell_test
