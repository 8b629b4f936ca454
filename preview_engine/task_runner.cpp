#include "preview_engine/task_runner.h"

#include <utility>

namespace preview {

namespace {

constexpr UINT kRunTaskMessage = WM_APP + 1;

constinit win32::WindowClass task_window_class(L"VantorlexPreviewEngineTasks");

}  // namespace

TaskRunner::TaskRunner() : class_(task_window_class) {}

std::unique_ptr<TaskRunner> TaskRunner::Create() {
  std::unique_ptr<TaskRunner> runner(new TaskRunner());
  runner->window_.reset(CreateWindowExW(0, runner->class_.name(), L"", 0, 0, 0, 0, 0, HWND_MESSAGE,
                                        nullptr, win32::ThisModule(),
                                        runner->CreationParameter()));
  if (!runner->window_) return nullptr;
  return runner;
}

void TaskRunner::Post(std::function<void()> task) {
  tasks_.push_back(std::move(task));
  PostMessageW(window_.get(), kRunTaskMessage, 0, 0);
}

// Touches nothing of the runner after the task, which may have destroyed the
// engine and the runner with it.
void TaskRunner::RunNext() noexcept {
  if (tasks_.empty()) return;
  // Moved out and popped before it runs: the task may post more tasks to the queue or destroy the
  // queue itself, and its own closure must survive both.
  std::function<void()> task = std::move(tasks_.front());
  tasks_.pop_front();
  task();
}

LRESULT TaskRunner::HandleMessage(HWND window, UINT message, WPARAM wparam,
                                  LPARAM lparam) noexcept {
  if (message != kRunTaskMessage) return DefWindowProcW(window, message, wparam, lparam);
  RunNext();
  return 0;
}

}  // namespace preview
