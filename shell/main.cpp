#include <windows.h>
#include <objbase.h>

#include "embedding/ui_project.h"
#include "shell/command_line.h"
#include "shell/console.h"
#include "shell/flutter_window.h"

namespace {

constexpr wchar_t kBundleFolder[] = L"data";
constexpr wchar_t kWindowTitle[] = L"vantorlex_launcher";
constexpr shell::LogicalPoint kWindowOrigin{10, 10};
constexpr shell::LogicalSize kWindowSize{1280, 720};

constexpr int kExitNormal = 0;
constexpr int kExitOpenFailed = 1;

// Attaching to the parent's console changes no streams; a console of our
// own is only worth opening for someone debugging.
void AttachConsoleForDiagnostics() {
  if (!AttachConsole(ATTACH_PARENT_PROCESS) && IsDebuggerPresent()) shell::OpenDebugConsole();
}

void RunMessageLoop() {
  MSG message;
  // GetMessageW returns zero for WM_QUIT, which ends the loop.
  while (GetMessageW(&message, nullptr, 0, 0)) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
}

}  // namespace

int APIENTRY wWinMain(HINSTANCE, HINSTANCE, wchar_t*, int) {
  AttachConsoleForDiagnostics();
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);

  flutter::UiProject project(kBundleFolder);
  project.entry_point_arguments = shell::ReadCommandLineUtf8();

  shell::FlutterWindow window(project);
  if (!window.Open(kWindowTitle, kWindowOrigin, kWindowSize)) return kExitOpenFailed;
  window.SetQuitWhenClosed(true);

  RunMessageLoop();

  CoUninitialize();
  return kExitNormal;
}
