#ifndef VANTORLEX_EMBEDDING_BINARY_MESSENGER_H_
#define VANTORLEX_EMBEDDING_BINARY_MESSENGER_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace flutter {

// Sends the reply to one message; an empty reply (size 0) means "not
// implemented". Only the first call answers.
using BinaryReply = std::function<void(const uint8_t* reply, size_t reply_size)>;

using BinaryMessageHandler =
    std::function<void(const uint8_t* message, size_t message_size, BinaryReply reply)>;

class BinaryMessenger {
 public:
  virtual ~BinaryMessenger() = default;

  // Installs the channel's handler, replacing any earlier one; an empty
  // handler removes it. The messenger keeps its own copy until it is destroyed.
  virtual void SetMessageHandler(const std::string& channel, BinaryMessageHandler handler) = 0;
};

}  // namespace flutter

#endif  // VANTORLEX_EMBEDDING_BINARY_MESSENGER_H_
