#include "shell/console.h"

#include <windows.h>

#include <io.h>
#include <cstdio>
#include <iostream>

#include "embedding/flutter_windows.h"

namespace shell {

void OpenDebugConsole() {
  // Fails if the process already has a console; the streams then stay as they are.
  if (!AllocConsole()) return;

  FILE* reopened = nullptr;
  if (freopen_s(&reopened, "CONOUT$", "w", stdout) != 0) _dup2(_fileno(stdout), 1);
  if (freopen_s(&reopened, "CONOUT$", "w", stderr) != 0) _dup2(_fileno(stdout), 2);
  std::ios::sync_with_stdio(true);
  FlutterDesktopResyncOutputStreams();
}

}  // namespace shell
