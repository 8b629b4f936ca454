#ifndef VANTORLEX_TESTS_SUPPORT_RANDOM_H_
#define VANTORLEX_TESTS_SUPPORT_RANDOM_H_

#include <cstddef>
#include <cstdint>
#include <vector>

namespace test_support {

using Bytes = std::vector<std::uint8_t>;

// Random bytes for keys and contents; throws when the system has none.
Bytes RandomBytes(std::size_t count);

}  // namespace test_support

#endif  // VANTORLEX_TESTS_SUPPORT_RANDOM_H_
