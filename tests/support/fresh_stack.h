#ifndef VANTORLEX_TESTS_SUPPORT_FRESH_STACK_H_
#define VANTORLEX_TESTS_SUPPORT_FRESH_STACK_H_

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "tests/support/import_patch.h"

namespace test_support {

// What a call left behind on its stack: a secret that code keeps in a local
// array can only be seen wiped there. The bytes are copied from the stack's
// bounds as the system gives them, never through a pointer into a frame that
// has returned.
class StackLeftBehind {
 public:
  StackLeftBehind(std::uintptr_t low, std::vector<std::uint8_t> bytes)
      : low_(low), bytes_(std::move(bytes)) {}

  // The bytes that lay where `buffer` was seen, as the call left them;
  // nothing when that place was not on the call's stack.
  std::optional<std::span<const std::uint8_t>> BytesAt(const SeenBuffer& buffer) const;

 private:
  std::uintptr_t low_;
  std::vector<std::uint8_t> bytes_;
};

// Runs `action` on this thread, on a stack of its own that starts as zeros
// (a fiber's), and copies that stack once `action` has returned, before
// anything else runs where its frames were. An exception from `action`
// reaches the caller once the copy is made. The thread must be no fiber
// already; on one, nothing runs and no place is on the stack.
StackLeftBehind RunOnFreshStack(const std::function<void()>& action);

}  // namespace test_support

#endif  // VANTORLEX_TESTS_SUPPORT_FRESH_STACK_H_
