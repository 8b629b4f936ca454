#ifndef VANTORLEX_PREVIEW_ENGINE_TASK_RUNNER_H_
#define VANTORLEX_PREVIEW_ENGINE_TASK_RUNNER_H_

#include <windows.h>

#include <deque>
#include <functional>
#include <memory>

#include "win32/gui_handles.h"
#include "win32/window_class.h"
#include "win32/window_owner.h"

namespace preview {

// Runs the engine's tasks one by one, in order, on the thread that created
// it, from within that thread's message loop: each task is a message to a
// hidden message-only window. Tasks still queued when it goes are dropped.
// A task that throws (only memory running out makes one) ends the process
// (std::terminate): it runs inside a window procedure, which nothing may
// unwind through, and a task dropped half done could leave the UI waiting for
// a reply forever.
class TaskRunner : private win32::WindowOwner {
 public:
  // Null when the window cannot be created.
  [[nodiscard]] static std::unique_ptr<TaskRunner> Create();

  void Post(std::function<void()> task);

 private:
  TaskRunner();
  LRESULT HandleMessage(HWND window, UINT message, WPARAM wparam,
                        LPARAM lparam) noexcept override;
  void RunNext() noexcept;

  win32::ScopedWindowClass class_;
  win32::WindowHandle window_;
  std::deque<std::function<void()>> tasks_;
};

}  // namespace preview

#endif  // VANTORLEX_PREVIEW_ENGINE_TASK_RUNNER_H_
