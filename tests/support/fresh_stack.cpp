#include "tests/support/fresh_stack.h"

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <exception>
#include <utility>

namespace test_support {
namespace {

constexpr SIZE_T kStackBytes = 1 << 20;
// Lies between the fiber's first frame and the action's frames: the switch
// back to the caller runs below that first frame, within this room, so it
// overwrites nothing that the action left.
constexpr std::size_t kRoomBytes = 16384;

struct FiberRun {
  const std::function<void()>* action;
  void* caller;
  std::exception_ptr failure{};
  std::uintptr_t low = 0;
  std::uintptr_t high = 0;
};

[[gnu::noinline]] void RunBelowRoom(FiberRun& run) {
  volatile std::uint8_t room[kRoomBytes];
  room[0] = 0;
  try {
    (*run.action)();
  } catch (...) {
    run.failure = std::current_exception();
  }
  // Keeps the room, and this frame, until the action has returned.
  room[kRoomBytes - 1] = room[0];
}

void CALLBACK FiberMain(void* parameter) {
  FiberRun& run = *static_cast<FiberRun*>(parameter);
  RunBelowRoom(run);
  ULONG_PTR low = 0;
  ULONG_PTR high = 0;
  GetCurrentThreadStackLimits(&low, &high);
  run.low = low;
  run.high = high;
  // The fiber is deleted without running again.
  SwitchToFiber(run.caller);
}

// The committed, readable pages of [low, high) as they are; the rest (the
// part of the stack never used) as zeros.
std::vector<std::uint8_t> CopyStack(std::uintptr_t low, std::uintptr_t high) {
  std::vector<std::uint8_t> bytes(high - low);
  for (std::uintptr_t at = low; at < high;) {
    MEMORY_BASIC_INFORMATION region{};
    if (VirtualQuery(reinterpret_cast<const void*>(at), &region, sizeof(region)) == 0) break;
    const std::uintptr_t end =
        std::min(high, reinterpret_cast<std::uintptr_t>(region.BaseAddress) + region.RegionSize);
    if (region.State == MEM_COMMIT && (region.Protect & (PAGE_GUARD | PAGE_NOACCESS)) == 0) {
      std::memcpy(bytes.data() + (at - low), reinterpret_cast<const void*>(at), end - at);
    }
    at = end;
  }
  return bytes;
}

}  // namespace

std::optional<std::span<const std::uint8_t>> StackLeftBehind::BytesAt(
    const SeenBuffer& buffer) const {
  if (buffer.place < low_ || buffer.place - low_ > bytes_.size() ||
      buffer.bytes.size() > bytes_.size() - (buffer.place - low_)) {
    return std::nullopt;
  }
  return std::span(bytes_).subspan(buffer.place - low_, buffer.bytes.size());
}

StackLeftBehind RunOnFreshStack(const std::function<void()>& action) {
  void* caller = IsThreadAFiber() ? nullptr : ConvertThreadToFiber(nullptr);
  FiberRun run{&action, caller};
  void* fiber = caller ? CreateFiberEx(kStackBytes, kStackBytes, 0, FiberMain, &run) : nullptr;
  std::vector<std::uint8_t> bytes;
  if (fiber) {
    SwitchToFiber(fiber);
    bytes = CopyStack(run.low, run.high);
    DeleteFiber(fiber);
  }
  if (caller) ConvertFiberToThread();
  if (run.failure) std::rethrow_exception(run.failure);
  return StackLeftBehind(run.low, std::move(bytes));
}

}  // namespace test_support
