#include "preview_engine/task_runner.h"

#include <utility>

namespace preview {

namespace {

constexpr wchar_t kClassName[] = L"VantorlexPreviewEngineTasks";
constexpr UINT kRunTaskMessage = WM_APP + 1;

}  // namespace

TaskRunner::TaskRunner() : class_(kClassName, WindowProc) {}

std::unique_ptr<TaskRunner> TaskRunner::Create() {
  std::unique_ptr<TaskRunner> runner(new TaskRunner());
  runner->window_.reset(CreateWindowExW(0, kClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                        LibraryInstance(), nullptr));
  if (!runner->window_) return nullptr;
  SetWindowLongPtrW(runner->window_.get(), GWLP_USERDATA, reinterpret_cast<LONG_PTR>(runner.get()));
  return runner;
}

void TaskRunner::Post(std::function<void()> task) {
  tasks_.push_back(std::move(task));
  PostMessageW(window_.get(), kRunTaskMessage, 0, 0);
}

// Touches nothing of the runner after the task, which may have destroyed the
// engine and the runner with it.
void TaskRunner::RunNext() {
  if (tasks_.empty()) return;
  std::function<void()> task = std::move(tasks_.front());
  tasks_.pop_front();
  task();
}

LRESULT CALLBACK TaskRunner::WindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == kRunTaskMessage) {
    auto* runner = reinterpret_cast<TaskRunner*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (runner != nullptr) runner->RunNext();
    return 0;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

}  // namespace preview
