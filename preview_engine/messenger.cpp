/*
 * Queues messages from the UI as tasks, hands each to the handler registered for its channel, and
 * queues the answer back to the UI. Send posts a task that runs Deliver, which parks the reply
 * callback in `pending_` and passes its address to the handler as a handle. Respond trades that
 * handle for the callback, at once or much later, and PostReply queues the callback with the
 * bytes.
 */
#include "preview_engine/messenger.h"

#include <utility>

FlutterDesktopMessenger::FlutterDesktopMessenger(preview::TaskRunner& tasks,
                                                 PreviewEngineStatistics& statistics)
    : tasks_(tasks), statistics_(statistics) {}

void FlutterDesktopMessenger::SetHandler(const char* channel,
                                         FlutterDesktopMessageCallback callback, void* user_data) {
  if (channel == nullptr) return;
  if (callback == nullptr) {
    handlers_.erase(channel);
    return;
  }
  handlers_.insert_or_assign(channel, Handler{callback, user_data});
}

void FlutterDesktopMessenger::Send(std::string channel, std::vector<uint8_t> message,
                                   preview::ReplyCallback on_reply) {
  tasks_.Post([this, channel = std::move(channel), message = std::move(message),
               on_reply = std::move(on_reply)]() mutable {
    Deliver(channel, message, std::move(on_reply));
  });
}

bool FlutterDesktopMessenger::Respond(const FlutterDesktopMessageResponseHandle* handle,
                                      const uint8_t* data, size_t size) {
  auto found = pending_.find(handle);
  if (found == pending_.end()) return false;
  // The callback is moved out first because erasing destroys the handle that holds it. With the
  // entry gone, a second answer to the same handle finds nothing and returns false.
  preview::ReplyCallback on_reply = std::move(found->second->on_reply);
  pending_.erase(found);
  ++statistics_.replies_received;
  std::vector<uint8_t> reply;
  if (data != nullptr) reply.assign(data, data + size);
  PostReply(std::move(on_reply), std::move(reply));
  return true;
}

// Nothing of the messenger is touched after the handler returns: it may have
// destroyed the engine.
void FlutterDesktopMessenger::Deliver(const std::string& channel,
                                      const std::vector<uint8_t>& message,
                                      preview::ReplyCallback on_reply) {
  auto found = handlers_.find(channel);
  if (found == handlers_.end()) {
    // A message without a handler still gets its reply, but moves neither counter.
    PostReply(std::move(on_reply), {});
    return;
  }
  const Handler handler = found->second;
  auto handle = std::make_unique<FlutterDesktopMessageResponseHandle>();
  handle->on_reply = std::move(on_reply);
  const FlutterDesktopMessageResponseHandle* key = handle.get();
  // Registered before the handler runs, so that it can answer from inside its own call.
  pending_.emplace(key, std::move(handle));
  ++statistics_.messages_delivered;
  const FlutterDesktopMessage delivered{sizeof(FlutterDesktopMessage), channel.c_str(),
                                        message.data(), message.size(), key};
  handler.callback(this, &delivered, handler.user_data);
}

void FlutterDesktopMessenger::PostReply(preview::ReplyCallback on_reply,
                                        std::vector<uint8_t> reply) {
  tasks_.Post([on_reply = std::move(on_reply), reply = std::move(reply)]() mutable {
    if (on_reply) on_reply(std::move(reply));
  });
}
