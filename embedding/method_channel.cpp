#include "embedding/method_channel.h"

#include <iostream>
#include <utility>
#include <vector>

namespace flutter {
namespace {

// Encodes the one answer of a call and sends it as the message's reply.
class ChannelResult : public MethodResult {
 public:
  ChannelResult(const StandardMethodCodec* codec, BinaryReply reply)
      : codec_(codec), reply_(std::move(reply)) {}

 protected:
  void SuccessInternal(const EncodableValue* result) override {
    Send(codec_->EncodeSuccessEnvelope(result));
  }
  void ErrorInternal(const std::string& code, const std::string& message,
                     const EncodableValue* details) override {
    Send(codec_->EncodeErrorEnvelope(code, message, details));
  }
  void NotImplementedInternal() override { reply_(nullptr, 0); }

 private:
  void Send(const std::vector<uint8_t>& envelope) { reply_(envelope.data(), envelope.size()); }

  const StandardMethodCodec* codec_;
  BinaryReply reply_;
};

}  // namespace

MethodChannel::MethodChannel(BinaryMessenger* messenger, std::string name,
                             const StandardMethodCodec* codec)
    : messenger_(messenger), name_(std::move(name)), codec_(codec) {}

void MethodChannel::SetMethodCallHandler(MethodCallHandler handler) const {
  if (!handler) {
    messenger_->SetMessageHandler(name_, nullptr);
    return;
  }
  messenger_->SetMessageHandler(
      name_, [name = name_, codec = codec_, handler = std::move(handler)](
                 const uint8_t* message, size_t message_size, BinaryReply reply) {
        std::unique_ptr<MethodCall> call = codec->DecodeMethodCall(message, message_size);
        if (!call) {
          // The caller must not wait forever for a call nobody could read.
          std::cerr << "Unable to decode method call on channel " << name << "." << std::endl;
          reply(nullptr, 0);
          return;
        }
        handler(*call, std::make_unique<ChannelResult>(codec, std::move(reply)));
      });
}

}  // namespace flutter
