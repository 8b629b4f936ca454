#ifndef VANTORLEX_SHELL_CONSOLE_H_
#define VANTORLEX_SHELL_CONSOLE_H_

namespace shell {

// Opens a console of the process's own and points the standard output and
// error streams, the engine's included, at it.
void OpenDebugConsole();

}  // namespace shell

#endif  // VANTORLEX_SHELL_CONSOLE_H_
