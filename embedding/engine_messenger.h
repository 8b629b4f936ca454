#ifndef VANTORLEX_EMBEDDING_ENGINE_MESSENGER_H_
#define VANTORLEX_EMBEDDING_ENGINE_MESSENGER_H_

#include <map>
#include <memory>
#include <string>

#include "embedding/binary_messenger.h"
#include "embedding/flutter_windows.h"

namespace flutter {

// The engine library's messenger behind the BinaryMessenger interface. It
// owns the handlers the engine calls back into, so it must outlive every
// registration: it is destroyed after the engine, and never calls the engine
// while going.
class EngineMessenger : public BinaryMessenger {
 public:
  explicit EngineMessenger(FlutterDesktopMessengerRef messenger) : messenger_(messenger) {}

  void SetMessageHandler(const std::string& channel, BinaryMessageHandler handler) override;

 private:
  static void ForwardMessage(FlutterDesktopMessengerRef messenger,
                             const FlutterDesktopMessage* message, void* user_data);

  FlutterDesktopMessengerRef messenger_;
  std::map<std::string, std::unique_ptr<BinaryMessageHandler>> handlers_;
};

}  // namespace flutter

#endif  // VANTORLEX_EMBEDDING_ENGINE_MESSENGER_H_
