#include "embedding/engine_messenger.h"

#include <iostream>
#include <memory>
#include <utility>

namespace flutter {
namespace {

// The engine takes one response per message. Copies of the reply share
// `answered`, so the first answer goes and later ones are dropped; null
// when it could not be made, before any copy existed.
void AnswerOnce(bool* answered, FlutterDesktopMessengerRef messenger,
                const FlutterDesktopMessageResponseHandle* response_handle, const uint8_t* reply,
                size_t reply_size) {
  if (answered) {
    if (*answered) return;
    *answered = true;
  }
  FlutterDesktopMessengerSendResponse(messenger, response_handle, reply, reply_size);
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
            [messenger, response_handle = message->response_handle, answered](
                const uint8_t* reply, size_t reply_size) {
              AnswerOnce(answered.get(), messenger, response_handle, reply, reply_size);
            });
  } catch (...) {
    std::cerr << "Unexpected failure handling a message on channel " << message->channel << "."
              << std::endl;
    AnswerOnce(answered.get(), messenger, message->response_handle, nullptr, 0);
  }
}

}  // namespace flutter
