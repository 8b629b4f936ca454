/*
 * Turns values, method calls and replies into tagged bytes and back. Encoder appends a tag, then
 * any count, padding and payload, to a vector its caller holds; Decoder walks the same layout with
 * a position that only moves forward. The two mirror each other, so a change to tags, sizes or
 * padding on one side must be made on the other. Malformed bytes come back as an empty optional or
 * a null pointer, while a value that cannot be encoded throws.
 */
#include "embedding/standard_codec.h"

#include <bit>
#include <cstring>
#include <stdexcept>
#include <utility>
#include <variant>

#include "embedding/standard_codec_constants.h"

namespace flutter {
namespace {

using standard_codec::TypeTag;

// Numbers travel in the machine's own byte order, which on Windows is always
// little-endian, as the encoding wants.
static_assert(std::endian::native == std::endian::little);

// Holds a reference to the caller's vector, which must outlive it and start empty, because padding
// is worked out from the vector's size.
class Encoder {
 public:
  explicit Encoder(std::vector<uint8_t>& bytes) : bytes_(bytes) {}

  void WriteValue(const EncodableValue& value) {
    // The cast hands std::visit the variant itself; overload resolution then picks the Write for
    // the type held.
    std::visit([this](const auto& item) { Write(item); },
               static_cast<const EncodableVariant&>(value));
  }

  // A null pointer and a null value give the same byte, so a call sent without arguments decodes
  // with a null value as its arguments.
  void WriteNullableValue(const EncodableValue* value) {
    if (value) {
      WriteValue(*value);
    } else {
      Write(std::monostate());
    }
  }

  void Write(std::monostate) { WriteTag(TypeTag::kNull); }
  void Write(bool value) { WriteTag(value ? TypeTag::kTrue : TypeTag::kFalse); }
  void Write(int32_t value) {
    WriteTag(TypeTag::kInt32);
    WriteRaw(&value, 1);
  }
  void Write(int64_t value) {
    WriteTag(TypeTag::kInt64);
    WriteRaw(&value, 1);
  }
  void Write(double value) {
    WriteTag(TypeTag::kFloat64);
    // Padding follows the tag: for a lone double the tag is at offset 0, seven zeros follow and
    // the number starts at 8. The 64-bit integer above gets no padding, and ReadValue relies on
    // that difference.
    WriteAlignment(sizeof(double));
    WriteRaw(&value, 1);
  }
  void Write(const std::string& text) {
    WriteTag(TypeTag::kString);
    WriteSize(text.size());
    WriteRaw(text.data(), text.size());
  }
  void Write(const std::vector<uint8_t>& items) { WriteNumbers(TypeTag::kUint8List, items); }
  void Write(const std::vector<int32_t>& items) { WriteNumbers(TypeTag::kInt32List, items); }
  void Write(const std::vector<int64_t>& items) { WriteNumbers(TypeTag::kInt64List, items); }
  void Write(const std::vector<double>& items) { WriteNumbers(TypeTag::kFloat64List, items); }
  void Write(const std::vector<float>& items) { WriteNumbers(TypeTag::kFloat32List, items); }
  void Write(const EncodableList& items) {
    WriteTag(TypeTag::kList);
    WriteSize(items.size());
    for (const EncodableValue& item : items) WriteValue(item);
  }
  void Write(const EncodableMap& entries) {
    WriteTag(TypeTag::kMap);
    WriteSize(entries.size());
    for (const auto& [key, value] : entries) {
      WriteValue(key);
      WriteValue(value);
    }
  }
  // ChannelResult catches this and answers the call with the internal error instead.
  void Write(const CustomEncodableValue&) {
    throw std::invalid_argument("The standard codec cannot encode a custom value.");
  }

  void WriteByte(uint8_t byte) { bytes_.push_back(byte); }

 private:
  void WriteTag(TypeTag tag) { WriteByte(static_cast<uint8_t>(tag)); }

  // Sizes below kSize16Marker take a single byte, which keeps them distinct from the markers. A
  // size of 70,000 does not fit 16 bits, so it takes the 32-bit marker and four bytes, five in
  // all.
  void WriteSize(size_t size) {
    if (size < standard_codec::kSize16Marker) {
      WriteByte(static_cast<uint8_t>(size));
    } else if (size <= standard_codec::kMaxSize16) {
      WriteByte(standard_codec::kSize16Marker);
      const auto count = static_cast<uint16_t>(size);
      WriteRaw(&count, 1);
    } else if (size <= UINT32_MAX) {
      WriteByte(standard_codec::kSize32Marker);
      const auto count = static_cast<uint32_t>(size);
      WriteRaw(&count, 1);
    } else {
      throw std::length_error("Too many elements for the standard codec.");
    }
  }

  // Padding counts from the start of the whole message.
  void WriteAlignment(size_t alignment) {
    while (bytes_.size() % alignment != 0) WriteByte(0);
  }

  // The count is in elements, not bytes: three 32-bit integers append 12 bytes.
  template <typename T>
  void WriteRaw(const T* items, size_t count) {
    const auto* first = reinterpret_cast<const uint8_t*>(items);
    bytes_.insert(bytes_.end(), first, first + count * sizeof(T));
  }

  // Three 32-bit integers at the start of a message give a tag, a size byte, two zeros and 12
  // bytes of items, 16 in all. An empty list is padded too, and ReadSequence expects that padding.
  template <typename T>
  void WriteNumbers(TypeTag tag, const std::vector<T>& items) {
    WriteTag(tag);
    WriteSize(items.size());
    WriteAlignment(sizeof(T));
    WriteRaw(items.data(), items.size());
  }

  std::vector<uint8_t>& bytes_;
};

// Reads values from untrusted bytes. Every read is checked against the bytes
// left, and a claimed count is checked before anything is allocated for it.
class Decoder {
 public:
  // The bytes are not copied, so they must stay valid until decoding is done.
  Decoder(const uint8_t* data, size_t size) : data_(data), size_(size) {}

  [[nodiscard]] bool AtEnd() const { return position_ == size_; }

  [[nodiscard]] bool ReadByte(uint8_t& byte) { return ReadRaw(&byte, 1); }

  // Gives nothing for truncated input or an unknown tag. The depth counts the collections around
  // this value; ReadList and ReadMap raise it by one for their elements.
  [[nodiscard]] std::optional<EncodableValue> ReadValue(int depth = 0) {
    uint8_t tag = 0;
    if (!ReadByte(tag)) return std::nullopt;
    switch (static_cast<TypeTag>(tag)) {
      case TypeTag::kNull:
        return EncodableValue();
      case TypeTag::kTrue:
        return EncodableValue(true);
      case TypeTag::kFalse:
        return EncodableValue(false);
      case TypeTag::kInt32:
        return ReadNumber<int32_t>();
      case TypeTag::kInt64:
        return ReadNumber<int64_t>();
      case TypeTag::kFloat64:
        if (!SkipAlignment(sizeof(double))) return std::nullopt;
        return ReadNumber<double>();
      case TypeTag::kString:
        return ReadSequence<std::string>();
      case TypeTag::kUint8List:
        return ReadSequence<std::vector<uint8_t>>();
      case TypeTag::kInt32List:
        return ReadSequence<std::vector<int32_t>>();
      case TypeTag::kInt64List:
        return ReadSequence<std::vector<int64_t>>();
      case TypeTag::kFloat64List:
        return ReadSequence<std::vector<double>>();
      case TypeTag::kFloat32List:
        return ReadSequence<std::vector<float>>();
      case TypeTag::kList:
        return ReadList(depth);
      case TypeTag::kMap:
        return ReadMap(depth);
    }
    return std::nullopt;
  }

 private:
  // Cannot wrap, because each read checks its length before it moves position_, which therefore
  // never passes size_.
  size_t Remaining() const { return size_ - position_; }

  [[nodiscard]] bool ReadRaw(void* out, size_t length) {
    // Compared with the bytes left, since adding a huge length to the position could overflow.
    if (length > Remaining()) return false;
    // An empty read may come with a null pointer, which memcpy does not allow even for length 0.
    if (length != 0) std::memcpy(out, data_ + position_, length);
    position_ += length;
    return true;
  }

  [[nodiscard]] bool SkipAlignment(size_t alignment) {
    // At position 9 with alignment 8 this gives 7; at 16 the outer remainder turns 8 into 0. The
    // skipped bytes are not inspected.
    const size_t padding = (alignment - position_ % alignment) % alignment;
    if (padding > Remaining()) return false;
    position_ += padding;
    return true;
  }

  // The count is only what the message claims, so callers must check it. A small count in a longer
  // form is accepted, so re-encoding may give shorter bytes than came in.
  [[nodiscard]] bool ReadSize(size_t& size) {
    uint8_t first = 0;
    if (!ReadByte(first)) return false;
    if (first == standard_codec::kSize16Marker) {
      uint16_t count = 0;
      if (!ReadRaw(&count, sizeof(count))) return false;
      size = count;
    } else if (first == standard_codec::kSize32Marker) {
      uint32_t count = 0;
      if (!ReadRaw(&count, sizeof(count))) return false;
      size = count;
    } else {
      size = first;
    }
    return true;
  }

  template <typename T>
  [[nodiscard]] std::optional<EncodableValue> ReadNumber() {
    T value{};
    if (!ReadRaw(&value, sizeof(value))) return std::nullopt;
    return EncodableValue(value);
  }

  // A string or a list of numbers: count, padding to the element size, items.
  template <typename Sequence>
  [[nodiscard]] std::optional<EncodableValue> ReadSequence() {
    using Item = typename Sequence::value_type;
    size_t count = 0;
    if (!ReadSize(count) || !SkipAlignment(sizeof(Item))) return std::nullopt;
    // Dividing avoids an overflowing product: with 10 bytes left and 4-byte items at most 2 fit,
    // so a count of 3 is refused before the allocation below.
    if (count > Remaining() / sizeof(Item)) return std::nullopt;
    Sequence items(count, Item{});
    if (!ReadRaw(items.data(), count * sizeof(Item))) return std::nullopt;
    return EncodableValue(std::move(items));
  }

  // Nothing is reserved for the claimed count: a false one runs out of bytes
  // after as many elements as the message really holds.
  [[nodiscard]] std::optional<EncodableValue> ReadList(int depth) {
    size_t count = 0;
    // The outermost collection has depth 0, so kMaxNestingDepth of them may nest. This bounds the
    // recursion; plain values inside the deepest one still decode.
    if (depth >= standard_codec::kMaxNestingDepth || !ReadSize(count)) return std::nullopt;
    EncodableList items;
    for (size_t i = 0; i < count; ++i) {
      std::optional<EncodableValue> item = ReadValue(depth + 1);
      if (!item) return std::nullopt;
      items.push_back(std::move(*item));
    }
    return EncodableValue(std::move(items));
  }

  // A key that appears twice makes the map ambiguous, so it is refused.
  [[nodiscard]] std::optional<EncodableValue> ReadMap(int depth) {
    size_t count = 0;
    if (depth >= standard_codec::kMaxNestingDepth || !ReadSize(count)) return std::nullopt;
    EncodableMap entries;
    for (size_t i = 0; i < count; ++i) {
      std::optional<EncodableValue> key = ReadValue(depth + 1);
      if (!key) return std::nullopt;
      std::optional<EncodableValue> value = ReadValue(depth + 1);
      if (!value) return std::nullopt;
      if (!entries.emplace(std::move(*key), std::move(*value)).second) return std::nullopt;
    }
    return EncodableValue(std::move(entries));
  }

  const uint8_t* data_;
  size_t size_;
  size_t position_ = 0;
};

// The one value of a message that must hold nothing else.
[[nodiscard]] std::optional<EncodableValue> ReadWholeValue(Decoder& decoder) {
  std::optional<EncodableValue> value = decoder.ReadValue();
  // Bytes left over after the value make the message malformed.
  if (!value || !decoder.AtEnd()) return std::nullopt;
  return value;
}

}  // namespace

const StandardMessageCodec& StandardMessageCodec::GetInstance() {
  static const StandardMessageCodec instance;
  return instance;
}

std::vector<uint8_t> StandardMessageCodec::EncodeMessage(const EncodableValue& value) const {
  std::vector<uint8_t> bytes;
  Encoder(bytes).WriteValue(value);
  return bytes;
}

std::optional<EncodableValue> StandardMessageCodec::DecodeMessage(const uint8_t* data,
                                                                  size_t size) const {
  Decoder decoder(data, size);
  return ReadWholeValue(decoder);
}

const StandardMethodCodec& StandardMethodCodec::GetInstance() {
  static const StandardMethodCodec instance;
  return instance;
}

// A call is two values in a row, name then arguments, with no envelope byte in front.
std::vector<uint8_t> StandardMethodCodec::EncodeMethodCall(const MethodCall& call) const {
  std::vector<uint8_t> bytes;
  Encoder encoder(bytes);
  encoder.Write(call.method_name());
  encoder.WriteNullableValue(call.arguments());
  return bytes;
}

std::unique_ptr<MethodCall> StandardMethodCodec::DecodeMethodCall(const uint8_t* data,
                                                                  size_t size) const {
  Decoder decoder(data, size);
  std::optional<EncodableValue> name = decoder.ReadValue();
  if (!name || !std::holds_alternative<std::string>(*name)) return nullptr;
  // Using the same decoder matters: padding inside the arguments counts from the start of the
  // message, name included.
  std::optional<EncodableValue> arguments = ReadWholeValue(decoder);
  if (!arguments) return nullptr;
  return std::make_unique<MethodCall>(std::get<std::string>(std::move(*name)),
                                      std::make_unique<EncodableValue>(std::move(*arguments)));
}

std::vector<uint8_t> StandardMethodCodec::EncodeSuccessEnvelope(
    const EncodableValue* result) const {
  std::vector<uint8_t> bytes;
  Encoder encoder(bytes);
  // The envelope byte counts towards padding: a double result has its tag at offset 1, six zeros,
  // and its number at 8.
  encoder.WriteByte(standard_codec::kSuccessEnvelope);
  encoder.WriteNullableValue(result);
  return bytes;
}

std::vector<uint8_t> StandardMethodCodec::EncodeErrorEnvelope(const std::string& code,
                                                              const std::string& message,
                                                              const EncodableValue* details) const {
  std::vector<uint8_t> bytes;
  Encoder encoder(bytes);
  encoder.WriteByte(standard_codec::kErrorEnvelope);
  encoder.Write(code);
  encoder.Write(message);
  encoder.WriteNullableValue(details);
  return bytes;
}

std::optional<MethodReply> StandardMethodCodec::DecodeReply(const uint8_t* data,
                                                            size_t size) const {
  MethodReply reply;
  // An empty reply returns the untouched MethodReply, whose kind the fuzz target requires to be
  // kNotImplemented.
  if (size == 0) return reply;

  Decoder decoder(data, size);
  uint8_t envelope = 0;
  if (!decoder.ReadByte(envelope)) return std::nullopt;
  if (envelope == standard_codec::kSuccessEnvelope) {
    std::optional<EncodableValue> value = ReadWholeValue(decoder);
    if (!value) return std::nullopt;
    reply.kind = MethodReply::Kind::kSuccess;
    reply.value = std::move(*value);
    return reply;
  }
  if (envelope != standard_codec::kErrorEnvelope) return std::nullopt;

  std::optional<EncodableValue> code = decoder.ReadValue();
  if (!code || !std::holds_alternative<std::string>(*code)) return std::nullopt;
  std::optional<EncodableValue> message = decoder.ReadValue();
  // A null message is accepted although EncodeErrorEnvelope always writes a string; reply.message
  // then stays unset, distinct from an empty text.
  if (!message || !(message->IsNull() || std::holds_alternative<std::string>(*message))) {
    return std::nullopt;
  }
  std::optional<EncodableValue> details = ReadWholeValue(decoder);
  if (!details) return std::nullopt;

  // The reply is filled only after all three parts have passed, so std::get cannot meet a wrong
  // type here.
  reply.kind = MethodReply::Kind::kError;
  reply.code = std::get<std::string>(std::move(*code));
  if (!message->IsNull()) reply.message = std::get<std::string>(std::move(*message));
  reply.details = std::move(*details);
  return reply;
}

}  // namespace flutter
