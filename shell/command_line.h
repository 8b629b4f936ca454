#ifndef VANTORLEX_SHELL_COMMAND_LINE_H_
#define VANTORLEX_SHELL_COMMAND_LINE_H_

#include <string>
#include <vector>

namespace shell {

// The process's arguments after the program name, as UTF-8; an argument that
// is not valid UTF-16 becomes an empty entry.
std::vector<std::string> ReadCommandLineUtf8();

// The same for `command_line`, split as CommandLineToArgvW splits it.
std::vector<std::string> ArgumentsAfterProgramName(const wchar_t* command_line);

// Converts one argument strictly: null or invalid UTF-16 gives an empty
// string, where win32::ToUtf8 gives nothing.
std::string WideToUtf8(const wchar_t* text);

}  // namespace shell

#endif  // VANTORLEX_SHELL_COMMAND_LINE_H_
