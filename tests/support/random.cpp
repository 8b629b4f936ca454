/*
 * Fills a new buffer through win32::FillRandom, turning its failure into an exception.
 */
#include "tests/support/random.h"

#include <stdexcept>

#include "win32/random.h"

namespace test_support {

Bytes RandomBytes(std::size_t count) {
  Bytes bytes(count);
  if (!win32::FillRandom(bytes)) throw std::runtime_error("no random bytes");
  return bytes;
}

}  // namespace test_support
