/*
 * Draws frames for one view and feeds it pages, on the message loop that runs the engine's tasks.
 * Requests meet in ScheduleFrame, which queues at most one ProduceFrame at a time; that renders
 * page_, presents it and runs the next-frame callback. The first frame also queues StartUi, and
 * the UI then hands its pages to ShowPage, which asks for another frame. Without a view no frame
 * is produced, so the UI does not start either.
 */
#include "preview_engine/engine.h"

#include <utility>

#include "preview_engine/bundle.h"

namespace {

// A null entry becomes an empty string, so later arguments keep their positions; a zero or
// negative count gives an empty list.
std::vector<std::string> CopyArguments(const FlutterDesktopEngineProperties& properties) {
  std::vector<std::string> arguments;
  if (properties.entry_point_arguments == nullptr) return arguments;
  for (int i = 0; i < properties.entry_point_argument_count; ++i) {
    const char* argument = properties.entry_point_arguments[i];
    arguments.emplace_back(argument != nullptr ? argument : "");
  }
  return arguments;
}

}  // namespace

// messenger_ is built from *tasks_ and statistics_, so the class must go on declaring both before
// it: members are constructed in declaration order.
FlutterDesktopEngine::FlutterDesktopEngine(std::unique_ptr<preview::TaskRunner> tasks,
                                           std::vector<std::string> arguments)
    : tasks_(std::move(tasks)),
      entry_point_arguments_(std::move(arguments)),
      messenger_(*tasks_, statistics_) {}

std::unique_ptr<FlutterDesktopEngine> FlutterDesktopEngine::Create(
    const FlutterDesktopEngineProperties& properties) {
  if (!preview::BundleIsComplete(properties)) return nullptr;
  std::unique_ptr<preview::TaskRunner> tasks = preview::TaskRunner::Create();
  if (!tasks) return nullptr;
  // The constructor is private, which std::make_unique could not reach.
  return std::unique_ptr<FlutterDesktopEngine>(
      new FlutterDesktopEngine(std::move(tasks), CopyArguments(properties)));
}

FlutterDesktopEngine::~FlutterDesktopEngine() {
  // The UI was given this engine and the view's frame callback captures it, so both go while the
  // other members still exist.
  ui_.reset();
  view_.reset();
}

bool FlutterDesktopEngine::CreateView(int width, int height) {
  view_ = FlutterDesktopView::Create(width, height, [this] { ScheduleFrame(); });
  if (!view_) return false;
  // Lets tests that only see the window find the engine behind it.
  SetPropW(view_->window(), PREVIEW_ENGINE_VIEW_PROPERTY, this);
  ScheduleFrame();
  return true;
}

void FlutterDesktopEngine::SetNextFrameCallback(FlutterDesktopOnNextFrameCallback callback,
                                                void* user_data) {
  next_frame_callback_ = callback;
  next_frame_user_data_ = user_data;
}

void FlutterDesktopEngine::ScheduleFrame() noexcept {
  // Cleared again when ProduceFrame starts: three requests before that moment post one task.
  if (frame_scheduled_) return;
  frame_scheduled_ = true;
  tasks_->Post([this] { ProduceFrame(); });
}

void FlutterDesktopEngine::ReloadSystemFonts() noexcept {
  ++statistics_.font_reloads;
  if (!view_) return;
  view_->ReloadFont();
  ScheduleFrame();
}

void FlutterDesktopEngine::ShowPage(preview::Page page) {
  page_ = std::move(page);
  ScheduleFrame();
}

// The UI starts from a task of its own after the first frame, by which time
// the next-frame callback has shown the window.
void FlutterDesktopEngine::ProduceFrame() {
  // Cleared before drawing, so that a request made during the frame, say from the callback, queues
  // another one instead of being lost.
  frame_scheduled_ = false;
  if (!view_) return;
  ++statistics_.frames_produced;
  view_->Render(page_, statistics_.frames_produced);
  view_->Present();
  RunNextFrameCallback();
  if (!ui_started_) {
    // Set before the task runs, so that a second frame produced in between cannot start a second
    // UI.
    ui_started_ = true;
    tasks_->Post([this] { StartUi(); });
  }
}

// Taken before the call, so that the callback may register the next one.
void FlutterDesktopEngine::RunNextFrameCallback() {
  FlutterDesktopOnNextFrameCallback callback = std::exchange(next_frame_callback_, nullptr);
  void* user_data = std::exchange(next_frame_user_data_, nullptr);
  if (callback != nullptr) callback(user_data);
}

void FlutterDesktopEngine::StartUi() {
  ui_ = preview::MakePreviewUi(*this);
  ui_->Start();
}
