#include "tests/support/allocation_failure.h"

#include <cstdint>
#include <cstdlib>
#include <new>

namespace {

std::size_t failing_from_size = SIZE_MAX;

}  // namespace

// Every other form of new in the run-time library ends here; delete frees
// with free(), which matches.
void* operator new(std::size_t size) {
  if (size >= failing_from_size) throw std::bad_alloc();
  if (void* memory = std::malloc(size == 0 ? 1 : size)) return memory;
  throw std::bad_alloc();
}

namespace test_support {

ScopedAllocationFailure::ScopedAllocationFailure(std::size_t from_size) {
  failing_from_size = from_size;
}

ScopedAllocationFailure::~ScopedAllocationFailure() { failing_from_size = SIZE_MAX; }

}  // namespace test_support
