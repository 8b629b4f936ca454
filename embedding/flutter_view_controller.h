#ifndef VANTORLEX_EMBEDDING_FLUTTER_VIEW_CONTROLLER_H_
#define VANTORLEX_EMBEDDING_FLUTTER_VIEW_CONTROLLER_H_

#include <windows.h>

#include <memory>
#include <optional>

#include "embedding/engine_handles.h"
#include "embedding/flutter_engine.h"
#include "embedding/flutter_view.h"
#include "embedding/flutter_windows.h"
#include "embedding/ui_project.h"

namespace flutter {

// A view of the given size in physical pixels and the engine behind it. When
// the engine library gives no engine, no controller or no view, engine() and
// view() are null, nothing of the engine is left running and "Failed to
// create view controller." goes to the standard error stream.
class FlutterViewController {
 public:
  FlutterViewController(int width, int height, const UiProject& project);
  // Destroys the view and the engine, and with them every channel handler
  // and a pending next-frame callback. While they go, it answers as one that
  // has no engine: the messages that their shutdown sends to the window
  // reach nothing that is going.
  ~FlutterViewController() = default;
  FlutterViewController(const FlutterViewController&) = delete;
  FlutterViewController& operator=(const FlutterViewController&) = delete;

  FlutterEngine* engine() { return controller_ ? engine_.get() : nullptr; }
  FlutterView* view() { return controller_ && view_ ? &*view_ : nullptr; }

  void ForceRedraw();

  // The engine's result when it handled the message, nothing otherwise.
  // Throws nothing, for window procedures.
  [[nodiscard]] std::optional<LRESULT> HandleTopLevelWindowProc(HWND window, UINT message,
                                                                WPARAM wparam,
                                                                LPARAM lparam) noexcept;

 private:
  std::unique_ptr<FlutterEngine> engine_;
  std::optional<FlutterView> view_;
  // Declared last, so destroyed first, before the wrappers of what it
  // destroys; emptied before the library's destroy call runs, as every
  // owner is.
  ViewControllerHandle controller_;
};

}  // namespace flutter

#endif  // VANTORLEX_EMBEDDING_FLUTTER_VIEW_CONTROLLER_H_
