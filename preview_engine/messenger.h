#ifndef VANTORLEX_PREVIEW_ENGINE_MESSENGER_H_
#define VANTORLEX_PREVIEW_ENGINE_MESSENGER_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "embedding/flutter_windows.h"
#include "preview_engine/preview_engine_testing.h"
#include "preview_engine/task_runner.h"

namespace preview {
// Receives the reply to one message from the UI; empty when nobody answered.
using ReplyCallback = std::function<void(std::vector<uint8_t> reply)>;
}  // namespace preview

// One message waiting for its answer.
struct FlutterDesktopMessageResponseHandle {
  preview::ReplyCallback on_reply;
};

// Carries the UI's messages to the platform's channel handlers and their
// answers back. Handlers run only from the engine's tasks, and replies reach
// the UI from tasks too, so neither side is ever called from inside the
// other's call.
struct FlutterDesktopMessenger {
 public:
  FlutterDesktopMessenger(preview::TaskRunner& tasks, PreviewEngineStatistics& statistics);
  FlutterDesktopMessenger(const FlutterDesktopMessenger&) = delete;
  FlutterDesktopMessenger& operator=(const FlutterDesktopMessenger&) = delete;

  // A null callback removes the channel's handler.
  void SetHandler(const char* channel, FlutterDesktopMessageCallback callback, void* user_data);

  // The UI's side: `on_reply` receives the handler's answer, or an empty
  // reply when the channel has no handler.
  void Send(std::string channel, std::vector<uint8_t> message, preview::ReplyCallback on_reply);

  // False for a handle that is unknown or already answered.
  [[nodiscard]] bool Respond(const FlutterDesktopMessageResponseHandle* handle, const uint8_t* data,
                             size_t size);

 private:
  struct Handler {
    FlutterDesktopMessageCallback callback;
    void* user_data;
  };

  void Deliver(const std::string& channel, const std::vector<uint8_t>& message,
               preview::ReplyCallback on_reply);
  void PostReply(preview::ReplyCallback on_reply, std::vector<uint8_t> reply);

  preview::TaskRunner& tasks_;
  PreviewEngineStatistics& statistics_;
  std::map<std::string, Handler> handlers_;
  // Unanswered messages; whatever is left goes with the messenger.
  std::map<const FlutterDesktopMessageResponseHandle*,
           std::unique_ptr<FlutterDesktopMessageResponseHandle>>
      pending_;
};

#endif  // VANTORLEX_PREVIEW_ENGINE_MESSENGER_H_
