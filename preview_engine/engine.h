#ifndef VANTORLEX_PREVIEW_ENGINE_ENGINE_H_
#define VANTORLEX_PREVIEW_ENGINE_ENGINE_H_

#include <memory>
#include <string>
#include <vector>

#include "embedding/flutter_windows.h"
#include "preview_engine/messenger.h"
#include "preview_engine/preview_engine_testing.h"
#include "preview_engine/preview_ui.h"
#include "preview_engine/task_runner.h"
#include "preview_engine/view.h"

// The stand-in engine. Everything happens on the thread that created it, in
// tasks run from that thread's message loop.
struct FlutterDesktopEngine {
 public:
  // Null when the bundle is incomplete or the engine's window cannot be made.
  [[nodiscard]] static std::unique_ptr<FlutterDesktopEngine> Create(
      const FlutterDesktopEngineProperties& properties);
  FlutterDesktopEngine(const FlutterDesktopEngine&) = delete;
  FlutterDesktopEngine& operator=(const FlutterDesktopEngine&) = delete;
  // The UI and the view go first; queued tasks, unanswered messages and a
  // pending next-frame callback are dropped.
  ~FlutterDesktopEngine();

  FlutterDesktopMessenger& messenger() { return messenger_; }
  const PreviewEngineStatistics& statistics() const { return statistics_; }
  const std::vector<std::string>& entry_point_arguments() const { return entry_point_arguments_; }

  // False when the view's window cannot be created.
  [[nodiscard]] bool CreateView(int width, int height);
  FlutterDesktopView* view() { return view_.get(); }

  void SetNextFrameCallback(FlutterDesktopOnNextFrameCallback callback, void* user_data);
  // Produces a frame from a task; requests made before it runs share it.
  // Requests come from the view's window procedure and the C interface,
  // neither of which can report a failure: a request that cannot be queued
  // (out of memory) ends the process.
  void ScheduleFrame() noexcept;
  void ReloadSystemFonts() noexcept;
  void ShowPage(preview::Page page);

 private:
  FlutterDesktopEngine(std::unique_ptr<preview::TaskRunner> tasks,
                       std::vector<std::string> arguments);
  void ProduceFrame();
  void RunNextFrameCallback();
  void StartUi();

  std::unique_ptr<preview::TaskRunner> tasks_;
  std::vector<std::string> entry_point_arguments_;
  PreviewEngineStatistics statistics_{};
  FlutterDesktopMessenger messenger_;
  std::unique_ptr<FlutterDesktopView> view_;
  preview::Page page_;
  bool frame_scheduled_ = false;
  bool ui_started_ = false;
  FlutterDesktopOnNextFrameCallback next_frame_callback_ = nullptr;
  void* next_frame_user_data_ = nullptr;
  std::unique_ptr<preview::PreviewUi> ui_;
};

#endif  // VANTORLEX_PREVIEW_ENGINE_ENGINE_H_
