#ifndef VANTORLEX_WIN32_WIPE_H_
#define VANTORLEX_WIN32_WIPE_H_

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <type_traits>
#include <vector>

namespace win32 {

// An allocator whose memory is overwritten with zeros (SecureZeroMemory, which
// the compiler cannot drop) before it goes back to the heap, so that a
// container of secrets leaves no copy behind. A container that grows wipes its
// old block too; a copy made elsewhere is that copy's own affair.
template <typename T>
struct WipingAllocator {
  using value_type = T;

  WipingAllocator() = default;
  template <typename U>
  WipingAllocator(const WipingAllocator<U>&) noexcept {}

  [[nodiscard]] T* allocate(std::size_t count) { return std::allocator<T>().allocate(count); }
  void deallocate(T* items, std::size_t count) noexcept {
    SecureZeroMemory(items, count * sizeof(T));
    std::allocator<T>().deallocate(items, count);
  }

  template <typename U>
  bool operator==(const WipingAllocator<U>&) const noexcept {
    return true;
  }
};

// Bytes and UTF-16 units that are wiped when they are freed.
using WipedBytes = std::vector<std::uint8_t, WipingAllocator<std::uint8_t>>;
using WipedUnits = std::vector<wchar_t, WipingAllocator<wchar_t>>;

// Wipes memory that no wiping container holds when the scope ends, on every
// way out: a fixed object (an array on the stack, a record), or bytes that a
// Windows call handed over.
class ScopedWipe {
 public:
  template <typename Object>
  explicit ScopedWipe(Object& object) : ScopedWipe(&object, sizeof(Object)) {
    static_assert(std::is_trivially_copyable_v<Object> && !std::is_pointer_v<Object>,
                  "a scope wipe takes the object itself, never what it points to");
  }
  ScopedWipe(void* bytes, std::size_t size) : bytes_(bytes), size_(size) {}
  ~ScopedWipe() { SecureZeroMemory(bytes_, size_); }
  ScopedWipe(const ScopedWipe&) = delete;
  ScopedWipe& operator=(const ScopedWipe&) = delete;

 private:
  void* bytes_;
  std::size_t size_;
};

}  // namespace win32

#endif  // VANTORLEX_WIN32_WIPE_H_
