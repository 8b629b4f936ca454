#ifndef VANTORLEX_EMBEDDING_STANDARD_CODEC_H_
#define VANTORLEX_EMBEDDING_STANDARD_CODEC_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "embedding/encodable_value.h"
#include "embedding/method_call.h"

namespace flutter {

// Values in the platform's standard message encoding.
class StandardMessageCodec {
 public:
  static const StandardMessageCodec& GetInstance();

  std::vector<uint8_t> EncodeMessage(const EncodableValue& value) const;
  // Nothing when the bytes are not exactly one well-formed value.
  [[nodiscard]] std::optional<EncodableValue> DecodeMessage(const uint8_t* data, size_t size) const;
};

// A decoded reply envelope.
struct MethodReply {
  enum class Kind { kSuccess, kError, kNotImplemented };
  Kind kind = Kind::kNotImplemented;
  EncodableValue value;                // kSuccess: the result (null when none)
  std::string code;                    // kError
  std::optional<std::string> message;  // kError: absent when sent as null
  EncodableValue details;              // kError: null when none
};

// Method calls and reply envelopes in the platform's standard method encoding.
class StandardMethodCodec {
 public:
  static const StandardMethodCodec& GetInstance();

  std::vector<uint8_t> EncodeMethodCall(const MethodCall& call) const;
  // Null when the bytes are not a well-formed call.
  [[nodiscard]] std::unique_ptr<MethodCall> DecodeMethodCall(const uint8_t* data,
                                                             size_t size) const;

  // `result` null encodes a success without a value.
  std::vector<uint8_t> EncodeSuccessEnvelope(const EncodableValue* result) const;
  std::vector<uint8_t> EncodeErrorEnvelope(const std::string& code, const std::string& message,
                                           const EncodableValue* details) const;
  // An empty reply decodes as kNotImplemented; nothing when malformed.
  [[nodiscard]] std::optional<MethodReply> DecodeReply(const uint8_t* data, size_t size) const;
};

}  // namespace flutter

#endif  // VANTORLEX_EMBEDDING_STANDARD_CODEC_H_
