#include "embedding/method_channel.h"

#include <iostream>
#include <utility>
#include <vector>

namespace flutter {
namespace {

// Encodes the one answer of a call and sends it as the message's reply. An
// answer that cannot be encoded (no memory, a custom value) still answers:
// with the internal error, or empty if even that cannot be encoded.
class ChannelResult : public MethodResult {
 public:
  ChannelResult(const StandardMethodCodec* codec, BinaryReply reply)
      : codec_(codec), reply_(std::move(reply)) {}

 protected:
  void SuccessInternal(const EncodableValue* result) override {
    Send([&] { return codec_->EncodeSuccessEnvelope(result); });
  }
  void ErrorInternal(const std::string& code, const std::string& message,
                     const EncodableValue* details) override {
    Send([&] { return codec_->EncodeErrorEnvelope(code, message, details); });
  }
  void NotImplementedInternal() override { reply_(nullptr, 0); }

 private:
  template <typename Encode>
  void Send(Encode encode) {
    std::vector<uint8_t> envelope;
    try {
      envelope = encode();
    } catch (...) {
      std::cerr << "Unable to encode the answer to a method call." << std::endl;
      envelope = EncodeInternalError();
    }
    reply_(envelope.data(), envelope.size());
  }

  std::vector<uint8_t> EncodeInternalError() const noexcept {
    try {
      return codec_->EncodeErrorEnvelope(kInternalErrorCode, kInternalErrorMessage, nullptr);
    } catch (...) {
      return {};
    }
  }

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
