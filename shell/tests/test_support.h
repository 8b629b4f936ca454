#ifndef VANTORLEX_SHELL_TESTS_TEST_SUPPORT_H_
#define VANTORLEX_SHELL_TESTS_TEST_SUPPORT_H_

#include <windows.h>

#include <functional>
#include <optional>
#include <string>

namespace shell_test {

// Dispatches this thread's messages until `done` holds; false on time-out.
bool PumpUntil(const std::function<bool()>& done, DWORD timeout_ms = 10000);

// Dispatches what is queued now, without waiting.
void PumpPending();

// True when a WM_QUIT is waiting in this thread's queue (it is removed).
bool TakeQuitMessage();

// Sets (or, with nothing, deletes) a DWORD value under HKEY_CURRENT_USER and
// puts the previous state back when it goes.
class ScopedUserDword {
 public:
  ScopedUserDword(std::wstring key, std::wstring name, std::optional<DWORD> value);
  ~ScopedUserDword();
  ScopedUserDword(const ScopedUserDword&) = delete;
  ScopedUserDword& operator=(const ScopedUserDword&) = delete;

  static void Write(const std::wstring& key, const std::wstring& name, std::optional<DWORD> value);

 private:
  std::wstring key_;
  std::wstring name_;
  std::optional<DWORD> previous_;
};

struct ChildResult {
  DWORD exit_code = static_cast<DWORD>(-1);  // also when it could not start
  std::string output;                         // standard output and error
};

// Runs `program` with the arguments (quoted already), the parent's environment
// plus `environment_assignments` ("NAME=VALUE;..."), and its standard output
// and error going to one file; waits for it to end.
ChildResult RunChild(const std::wstring& program, const std::wstring& arguments,
                     const std::wstring& environment_assignments);

// Runs this test executable again with one test selected and extra
// environment variables; returns its exit code.
DWORD RunSelfChild(const std::wstring& gtest_filter,
                   const std::wstring& environment_assignments);

}  // namespace shell_test

#endif  // VANTORLEX_SHELL_TESTS_TEST_SUPPORT_H_
