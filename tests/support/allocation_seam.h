#ifndef VANTORLEX_TESTS_SUPPORT_ALLOCATION_SEAM_H_
#define VANTORLEX_TESTS_SUPPORT_ALLOCATION_SEAM_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>

// Linked into a test executable (as the object library `allocation_seam`), it
// replaces the global operator new and delete with a pair that tests steer.
namespace test_support {

// While it lives, allocations larger than `bytes` fail with std::bad_alloc,
// as they do when memory is exhausted.
class ScopedAllocationLimit {
 public:
  explicit ScopedAllocationLimit(std::size_t bytes);
  ~ScopedAllocationLimit();
  ScopedAllocationLimit(const ScopedAllocationLimit&) = delete;
  ScopedAllocationLimit& operator=(const ScopedAllocationLimit&) = delete;
};

// While it lives, `observe` sees each block that operator delete releases,
// whole, just before it goes; blocks freed within `observe` itself are not
// shown to it.
class ScopedFreeObserver {
 public:
  explicit ScopedFreeObserver(std::function<void(std::span<const std::uint8_t>)> observe);
  ~ScopedFreeObserver();
  ScopedFreeObserver(const ScopedFreeObserver&) = delete;
  ScopedFreeObserver& operator=(const ScopedFreeObserver&) = delete;
};

}  // namespace test_support

#endif  // VANTORLEX_TESTS_SUPPORT_ALLOCATION_SEAM_H_
