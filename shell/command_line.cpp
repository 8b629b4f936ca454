#include "shell/command_line.h"

#include <windows.h>
#include <shellapi.h>

#include "win32/text.h"
#include "win32/unique_handle.h"

namespace shell {

std::vector<std::string> ReadCommandLineUtf8() {
  return ArgumentsAfterProgramName(GetCommandLineW());
}

std::vector<std::string> ArgumentsAfterProgramName(const wchar_t* command_line) {
  std::vector<std::string> arguments;
  int count = 0;
  wchar_t** split = CommandLineToArgvW(command_line, &count);
  if (!split) return arguments;
  win32::LocalMemory owner(split);

  // Index 0 is the program name.
  for (int index = 1; index < count; ++index) arguments.push_back(WideToUtf8(split[index]));
  return arguments;
}

std::string WideToUtf8(const wchar_t* text) {
  if (!text) return {};
  return win32::ToUtf8(text).value_or(std::string());
}

}  // namespace shell
