#ifndef VANTORLEX_EMBEDDING_METHOD_CHANNEL_H_
#define VANTORLEX_EMBEDDING_METHOD_CHANNEL_H_

#include <functional>
#include <memory>
#include <string>

#include "embedding/binary_messenger.h"
#include "embedding/method_call.h"
#include "embedding/method_result.h"
#include "embedding/standard_codec.h"

namespace flutter {

using MethodCallHandler =
    std::function<void(const MethodCall& call, std::unique_ptr<MethodResult> result)>;

// A named channel on a messenger. The object may go away once its handler is
// installed: the registration keeps its own copies of the name, the codec
// reference and the handler.
class MethodChannel {
 public:
  MethodChannel(BinaryMessenger* messenger, std::string name, const StandardMethodCodec* codec);

  // Each call arrives decoded with a fresh result; a call that cannot be
  // decoded gets an empty reply and a line on the standard error stream.
  void SetMethodCallHandler(MethodCallHandler handler) const;

 private:
  BinaryMessenger* messenger_;
  std::string name_;
  const StandardMethodCodec* codec_;
};

}  // namespace flutter

#endif  // VANTORLEX_EMBEDDING_METHOD_CHANNEL_H_
