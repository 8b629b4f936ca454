#ifndef VANTORLEX_TESTS_SUPPORT_ALLOCATION_FAILURE_H_
#define VANTORLEX_TESTS_SUPPORT_ALLOCATION_FAILURE_H_

#include <cstddef>

namespace test_support {

// While one lives, `operator new` in this executable throws std::bad_alloc
// for every request of at least `from_size` bytes; smaller ones, and malloc
// itself, go on working. Linking this in replaces the global operator new.
class ScopedAllocationFailure {
 public:
  explicit ScopedAllocationFailure(std::size_t from_size = 1);
  ~ScopedAllocationFailure();
  ScopedAllocationFailure(const ScopedAllocationFailure&) = delete;
  ScopedAllocationFailure& operator=(const ScopedAllocationFailure&) = delete;
};

}  // namespace test_support

#endif  // VANTORLEX_TESTS_SUPPORT_ALLOCATION_FAILURE_H_
