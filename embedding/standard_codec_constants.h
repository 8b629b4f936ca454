#ifndef VANTORLEX_EMBEDDING_STANDARD_CODEC_CONSTANTS_H_
#define VANTORLEX_EMBEDDING_STANDARD_CODEC_CONSTANTS_H_

#include <cstddef>
#include <cstdint>

// The bytes of the platform's standard message and method encodings.
namespace flutter::standard_codec {

// The first byte of every encoded value. 5 (a big integer as text) is not
// supported and decodes as unknown.
enum class TypeTag : uint8_t {
  kNull = 0,
  kTrue = 1,
  kFalse = 2,
  kInt32 = 3,
  kInt64 = 4,
  kFloat64 = 6,
  kString = 7,
  kUint8List = 8,
  kInt32List = 9,
  kInt64List = 10,
  kFloat64List = 11,
  kList = 12,
  kMap = 13,
  kFloat32List = 14,
};

// Sizes below kSize16Marker take one byte; larger ones follow a marker as a
// little-endian 16-bit or 32-bit count.
inline constexpr uint8_t kSize16Marker = 254;
inline constexpr uint8_t kSize32Marker = 255;
inline constexpr uint32_t kMaxSize16 = 0xFFFF;

// The first byte of a reply; an empty reply means "not implemented".
inline constexpr uint8_t kSuccessEnvelope = 0;
inline constexpr uint8_t kErrorEnvelope = 1;

// Nested lists and maps deeper than this are refused, so that a hostile
// message cannot exhaust the stack of the decoder.
inline constexpr int kMaxNestingDepth = 64;

}  // namespace flutter::standard_codec

#endif  // VANTORLEX_EMBEDDING_STANDARD_CODEC_CONSTANTS_H_
