#include "tests/support/allocation_seam.h"

#include <malloc.h>

#include <cstdint>
#include <cstdlib>
#include <new>
#include <utility>

namespace {

std::size_t g_limit = SIZE_MAX;
std::function<void(std::span<const std::uint8_t>)> g_observe;
thread_local bool g_observing = false;

void Observe(void* memory) {
  if (!memory || !g_observe || g_observing) return;
  g_observing = true;
  g_observe(std::span(static_cast<const std::uint8_t*>(memory), _msize(memory)));
  g_observing = false;
}

}  // namespace

void* operator new(std::size_t size) {
  if (size > g_limit) throw std::bad_alloc();
  if (void* memory = std::malloc(size ? size : 1)) return memory;
  throw std::bad_alloc();
}

// Not inlined, so that the compiler does not take free() after new for a mismatch.
[[gnu::noinline]] void operator delete(void* memory) noexcept {
  Observe(memory);
  std::free(memory);
}
[[gnu::noinline]] void operator delete(void* memory, std::size_t) noexcept {
  Observe(memory);
  std::free(memory);
}

namespace test_support {

ScopedAllocationLimit::ScopedAllocationLimit(std::size_t bytes) { g_limit = bytes; }
ScopedAllocationLimit::~ScopedAllocationLimit() { g_limit = SIZE_MAX; }

ScopedFreeObserver::ScopedFreeObserver(std::function<void(std::span<const std::uint8_t>)> observe) {
  g_observe = std::move(observe);
}
// The observer is emptied before its own state is freed.
ScopedFreeObserver::~ScopedFreeObserver() { std::exchange(g_observe, nullptr); }

}  // namespace test_support
