#include "shell/command_line.h"

#include <windows.h>
#include <shellapi.h>

#include <cwchar>

#include "win32/unique_handle.h"

std::vector<std::string> ReadCommandLineUtf8() {
  std::vector<std::string> arguments;
  int count = 0;
  wchar_t** split = CommandLineToArgvW(GetCommandLineW(), &count);
  if (!split) return arguments;
  win32::LocalMemory owner(split);

  // Index 0 is the program name.
  for (int index = 1; index < count; ++index) arguments.push_back(WideToUtf8(split[index]));
  return arguments;
}

std::string WideToUtf8(const wchar_t* text) {
  if (!text) return {};
  const int size_with_terminator =
      WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text, -1, nullptr, 0, nullptr, nullptr);
  if (size_with_terminator <= 1) return {};

  std::string utf8(size_with_terminator - 1, '\0');
  const int converted =
      WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text, static_cast<int>(std::wcslen(text)),
                          utf8.data(), size_with_terminator - 1, nullptr, nullptr);
  if (converted == 0) return {};
  return utf8;
}
