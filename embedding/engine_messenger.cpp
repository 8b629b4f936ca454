#include "embedding/engine_messenger.h"

#include <iostream>
#include <memory>
#include <utility>

namespace flutter {
namespace {

// Copies of the reply share one flag, so the message is answered once
// whichever copy answers first.
BinaryReply ReplyOnce(FlutterDesktopMessengerRef messenger,
                      const FlutterDesktopMessageResponseHandle* response_handle,
                      std::shared_ptr<bool> answered) {
  return [messenger, response_handle, answered = std::move(answered)](const uint8_t* reply,
                                                                      size_t reply_size) {
    if (*answered) return;
    *answered = true;
    FlutterDesktopMessengerSendResponse(messenger, response_handle, reply, reply_size);
  };
}

}  // namespace

void EngineMessenger::SetMessageHandler(const std::string& channel, BinaryMessageHandler handler) {
  if (!handler) {
    FlutterDesktopMessengerSetCallback(messenger_, channel.c_str(), nullptr, nullptr);
    handlers_.erase(channel);
    return;
  }
  // The engine is pointed at the new handler before the old one is freed.
  auto owned = std::make_unique<BinaryMessageHandler>(std::move(handler));
  FlutterDesktopMessengerSetCallback(messenger_, channel.c_str(), &ForwardMessage, owned.get());
  handlers_[channel] = std::move(owned);
}

// The engine calls in from C, so nothing may unwind past here; and a message
// whose handler failed before answering still gets its (empty) reply, or the
// caller would wait for it forever.
void EngineMessenger::ForwardMessage(FlutterDesktopMessengerRef messenger,
                                     const FlutterDesktopMessage* message, void* user_data) {
  std::shared_ptr<bool> answered;
  try {
    answered = std::make_shared<bool>(false);
    // A copy, because the handler may replace or remove its own registration.
    BinaryMessageHandler handler = *static_cast<const BinaryMessageHandler*>(user_data);
    handler(message->message, message->message_size,
            ReplyOnce(messenger, message->response_handle, answered));
  } catch (...) {
    std::cerr << "Unexpected failure handling a message on channel " << message->channel << "."
              << std::endl;
    if (answered) {
      // A copy of the reply kept for later must not answer a second time.
      if (*answered) return;
      *answered = true;
    }
    FlutterDesktopMessengerSendResponse(messenger, message->response_handle, nullptr, 0);
  }
}

}  // namespace flutter
