#ifndef VANTORLEX_SECURITY_PACKAGE_FRAME_READER_H_
#define VANTORLEX_SECURITY_PACKAGE_FRAME_READER_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "security/package/outcome.h"
#include "security/package/package_format.h"

namespace package {

class FrameCipher;

// Where a package's bytes come from, strictly in sequence.
class ByteSource {
 public:
  // Up to into.size() bytes in `count`. A read that succeeds with none is
  // the end; kReadError when reading failed, which is no end.
  [[nodiscard]] virtual Outcome Read(std::span<uint8_t> into, size_t& count) = 0;

 protected:
  ~ByteSource() = default;
};

// Where the plain pieces of opened frames go.
class PlainSink {
 public:
  // Makes space for a piece of `length` bytes, writing out what came before
  // if need be.
  [[nodiscard]] virtual Outcome Reserve(size_t length) = 0;
  // The space reserved last. What is put there counts only once committed;
  // until then whoever fills it wipes it on failure.
  [[nodiscard]] virtual std::span<uint8_t> Room() = 0;
  [[nodiscard]] virtual Outcome Commit() = 0;

 protected:
  ~PlainSink() = default;
};

// Reads a package through a buffer that holds the largest frame, so that
// every frame lies in one piece in memory and a run of small frames costs
// one read, not three each.
class FrameReader {
 public:
  explicit FrameReader(ByteSource& source);

  // kSucceeded past a whole signature; kInvalidPackage for any other start,
  // kReadError when reading fails within it.
  [[nodiscard]] Outcome ReadSignature();

  // Opens every frame up to the end of the package and hands each plain
  // piece to `sink`: kSucceeded once the package ends at a frame boundary;
  // kDamaged for a frame that does not open or a package cut short;
  // kReadError; or what the sink answers.
  [[nodiscard]] Outcome ReadFrames(const FrameCipher& cipher, PlainSink& sink);

  // Where the package read so far ends, and the bytes before its last frame's
  // ciphertext (its header; the signature before any frame): a mark that
  // knows the package again through a name that hides its identity.
  struct End {
    uint64_t length = 0;
    uint64_t mark_offset = 0;
    std::span<const uint8_t> mark;
  };
  [[nodiscard]] End ReadSoFar() const { return {read_, mark_offset_, {mark_.data(), mark_size_}}; }

 private:
  static constexpr size_t kCapacity = kMaxFrameSize;

  // The next `count` bytes (at most a frame's worth), left unread; fewer only
  // where the package ends or reading fails.
  [[nodiscard]] std::span<const uint8_t> Peek(size_t count);
  void Skip(size_t count) {
    begin_ += count;
    read_ += count;
  }
  void Mark(std::span<const uint8_t> bytes);
  void Refill(size_t count);
  // Fewer bytes than a frame needs: cut short, unless reading failed.
  [[nodiscard]] Outcome Shortfall() const;

  ByteSource& source_;
  std::unique_ptr<uint8_t[]> buffer_;
  size_t begin_ = 0;
  size_t end_ = 0;
  bool failed_ = false;  // a read failed: what is missing is not the end
  uint64_t read_ = 0;    // bytes of the package passed
  uint64_t mark_offset_ = 0;
  std::array<uint8_t, kFrameHeaderSize> mark_{};
  size_t mark_size_ = 0;
};

}  // namespace package

#endif  // VANTORLEX_SECURITY_PACKAGE_FRAME_READER_H_
