#ifndef VANTORLEX_TESTS_SUPPORT_ZERO_CHECK_H_
#define VANTORLEX_TESTS_SUPPORT_ZERO_CHECK_H_

#include <cstddef>

namespace test_support {

// True when the `size` bytes at `bytes` are all zero. Always inlined, and
// read through volatile, so that a test can look at a buffer in the stack
// frame of a function that has just returned: no call reuses that stack
// before the bytes are read.
[[gnu::always_inline]] inline bool HoldsOnlyZeros(const volatile void* bytes, std::size_t size) {
  const auto* first = static_cast<const volatile unsigned char*>(bytes);
  unsigned char seen = 0;
  for (std::size_t i = 0; i < size; ++i) seen |= first[i];
  return seen == 0;
}

}  // namespace test_support

#endif  // VANTORLEX_TESTS_SUPPORT_ZERO_CHECK_H_
