#include "security/package/frame_reader.h"

#include <windows.h>

#include <algorithm>
#include <cstring>

#include "security/package/frame_cipher.h"
#include "security/package/package_format.h"

namespace package {

FrameReader::FrameReader(ByteSource& source)
    : source_(source), buffer_(std::make_unique_for_overwrite<uint8_t[]>(kCapacity)) {}

std::span<const uint8_t> FrameReader::Peek(size_t count) {
  // A refill moves the bytes, so a span from an earlier Peek must not be used after a later one.
  if (end_ - begin_ < count) Refill(count);
  return {buffer_.get() + begin_, std::min(count, end_ - begin_)};
}

// Only the start of a frame is ever moved: whole frames are read in place.
void FrameReader::Refill(size_t count) {
  std::memmove(buffer_.get(), buffer_.get() + begin_, end_ - begin_);
  end_ -= begin_;
  begin_ = 0;
  while (end_ < count && !failed_) {
    size_t read = 0;
    failed_ = source_.Read({buffer_.get() + end_, kCapacity - end_}, read) != Outcome::kSucceeded;
    if (read == 0) return;
    end_ += read;
  }
}

void FrameReader::Mark(std::span<const uint8_t> bytes) {
  mark_offset_ = read_;
  mark_size_ = std::min(bytes.size(), mark_.size());
  std::copy_n(bytes.begin(), mark_size_, mark_.begin());
}

Outcome FrameReader::Shortfall() const { return failed_ ? Outcome::kReadError : Outcome::kDamaged; }

Outcome FrameReader::ReadSignature() {
  const std::span<const uint8_t> bytes = Peek(kPackageSignature.size());
  if (!std::ranges::equal(bytes, kPackageSignature)) {
    return failed_ ? Outcome::kReadError : Outcome::kInvalidPackage;
  }
  Mark(bytes);
  Skip(bytes.size());
  return Outcome::kSucceeded;
}

// Each frame is decrypted straight into the sink's free space, where it
// counts only once its tag has verified.
Outcome FrameReader::ReadFrames(const FrameCipher& cipher, PlainSink& sink) {
  for (;;) {
    const std::span<const uint8_t> field = Peek(kFrameLengthFieldSize);
    if (field.empty() && !failed_) return Outcome::kSucceeded;
    if (field.size() < kFrameLengthFieldSize) return Shortfall();

    const uint32_t length = ReadFrameLength(field.first<kFrameLengthFieldSize>());
    if (!IsValidFrameLength(length)) return Outcome::kDamaged;
    const std::span<const uint8_t> frame = Peek(kFrameHeaderSize + length);
    if (frame.size() < kFrameHeaderSize + length) return Shortfall();

    if (const Outcome reserved = sink.Reserve(length); reserved != Outcome::kSucceeded) {
      return reserved;
    }
    const std::span<uint8_t> room = sink.Room();
    if (const Outcome opened = cipher.Open(ReadFrameHeader(frame.first<kFrameHeaderSize>()),
                                           frame.subspan(kFrameHeaderSize), room);
        opened != Outcome::kSucceeded) {
      SecureZeroMemory(room.data(), room.size());
      return opened;
    }
    if (const Outcome committed = sink.Commit(); committed != Outcome::kSucceeded) {
      return committed;
    }
    Mark(frame.first<kFrameHeaderSize>());
    Skip(frame.size());
  }
}

}  // namespace package
