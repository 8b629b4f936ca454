#ifndef VANTORLEX_TESTS_SUPPORT_BYTES_H_
#define VANTORLEX_TESTS_SUPPORT_BYTES_H_

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "text/hex.h"

namespace test_support {

using Bytes = std::vector<std::uint8_t>;

// Byte sequences written the way the tests' known answers are.
inline Bytes Text(std::string_view text) { return Bytes(text.begin(), text.end()); }
inline Bytes Hex(std::string_view digits) { return text::FromHex(digits).value(); }
inline Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes joined;
  for (const Bytes& part : parts) joined.insert(joined.end(), part.begin(), part.end());
  return joined;
}
inline Bytes Concat(const Bytes& first, const Bytes& second) { return Concat({first, second}); }

// Whether `actual` holds the `expected` bytes; when not, how many came and
// where the first difference lies, rather than two dumps of a megabyte each.
inline testing::AssertionResult SameBytes(const Bytes& actual, const Bytes& expected) {
  const auto [at, _] = std::mismatch(actual.begin(), actual.end(), expected.begin(), expected.end());
  if (actual.size() == expected.size() && at == actual.end()) return testing::AssertionSuccess();
  testing::AssertionResult failure = testing::AssertionFailure();
  failure << actual.size() << " bytes instead of " << expected.size();
  const auto offset = static_cast<std::size_t>(at - actual.begin());
  if (offset < std::min(actual.size(), expected.size())) {
    failure << ", the first difference at byte " << offset << " (" << int{actual[offset]}
            << " instead of " << int{expected[offset]} << ")";
  } else {
    failure << ", equal as far as the shorter goes";
  }
  return failure;
}

}  // namespace test_support

#endif  // VANTORLEX_TESTS_SUPPORT_BYTES_H_
