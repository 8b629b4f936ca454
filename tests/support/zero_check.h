#ifndef VANTORLEX_TESTS_SUPPORT_ZERO_CHECK_H_
#define VANTORLEX_TESTS_SUPPORT_ZERO_CHECK_H_

#include <algorithm>
#include <cstdint>
#include <span>

namespace test_support {

// True when every byte is zero. Only for memory that is still there: a block
// as it is freed, a record before it goes back, a copy of a stack
// (fresh_stack.h).
inline bool HoldsOnlyZeros(std::span<const std::uint8_t> bytes) {
  return std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t byte) { return byte == 0; });
}

}  // namespace test_support

#endif  // VANTORLEX_TESTS_SUPPORT_ZERO_CHECK_H_
