/*
 * Turns posted closures into window messages. Post queues a task and posts one kRunTaskMessage to
 * the message-only window; HandleMessage takes one task off the front for each such message, so
 * tasks run in the order they were posted.
 */
#include "preview_engine/task_runner.h"

#include <utility>

namespace preview {

namespace {

constexpr wchar_t kClassName[] = L"VantorlexPreviewEngineTasks";
constexpr UINT kRunTaskMessage = WM_APP + 1;

}  // namespace

TaskRunner::TaskRunner() : class_(kClassName, win32::OwnerWindowProc<TaskRunner>) {}

std::unique_ptr<TaskRunner> TaskRunner::Create() {
  std::unique_ptr<TaskRunner> runner(new TaskRunner());
  runner->window_.reset(CreateWindowExW(0, kClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                        win32::ThisModule(), runner.get()));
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
