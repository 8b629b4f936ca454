#include "win32/unique_handle.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <functional>
#include <utility>
#include <vector>

namespace {

// The handles the counting owner below closed, in order. Its close fails the
// way a close of a bad handle does, so that a last error it leaves shows.
std::vector<int> closed;
void RecordClose(int handle) {
  closed.push_back(handle);
  SetLastError(ERROR_INVALID_HANDLE);
}
using Counted = win32::UniqueHandle<int, &RecordClose>;

class UniqueHandleTest : public ::testing::Test {
 protected:
  void SetUp() override { closed.clear(); }
};

TEST_F(UniqueHandleTest, ClosesEachHandleExactlyOnceOnEveryWayOut) {
  struct Case {
    const char* name;
    std::function<void()> run;
    std::vector<int> closed;  // by the time `run` has returned
  };
  const Case cases[] = {
      {"scope end", [] { Counted owner(1); }, {1}},
      {"nothing held", [] { Counted owner; }, {}},
      {"reset to nothing, then scope end",
       [] {
         Counted owner(1);
         owner.reset();
       },
       {1}},
      {"reset to another",
       [] {
         Counted owner(1);
         owner.reset(2);
       },
       {1, 2}},
      {"released",
       [] {
         Counted owner(1);
         static_cast<void>(owner.release());
       },
       {}},
      {"moved out: the new owner closes it",
       [] {
         Counted first(1);
         const Counted second(std::move(first));
       },
       {1}},
      {"moved over an owner that holds one",
       [] {
         Counted first(1);
         Counted second(2);
         second = std::move(first);
         EXPECT_EQ(closed, std::vector<int>{2}) << "the old one goes at once";
       },
       {2, 1}},
      {"moved onto itself",
       [] {
         Counted owner(1);
         Counted& same = owner;
         owner = std::move(same);
       },
       {1}},
      {"put on one that holds one",
       [] {
         Counted owner(1);
         *owner.put() = 2;
       },
       {1, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    closed.clear();
    c.run();
    EXPECT_EQ(closed, c.closed);
  }
}

TEST_F(UniqueHandleTest, ResetToTheHandleItHoldsKeepsIt) {
  {
    Counted owner(7);
    owner.reset(7);
    EXPECT_TRUE(closed.empty());
    EXPECT_EQ(owner.get(), 7);
  }
  EXPECT_EQ(closed, std::vector<int>{7});
}

// Code reads GetLastError after `owner.reset(CreateFileW(...))` or after an
// owner went out of scope: the close in between must not replace it.
TEST_F(UniqueHandleTest, KeepsTheLastErrorAcrossTheClose) {
  struct Case {
    const char* name;
    std::function<void(Counted&)> close;
  };
  const Case cases[] = {
      {"reset", [](Counted& owner) { owner.reset(); }},
      {"reset to another", [](Counted& owner) { owner.reset(9); }},
      {"moved over", [](Counted& owner) { owner = Counted(9); }},
      {"put", [](Counted& owner) { static_cast<void>(owner.put()); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    closed.clear();
    Counted owner(1);
    SetLastError(ERROR_FILE_NOT_FOUND);
    c.close(owner);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(closed.front(), 1) << "it closed";
  }
  closed.clear();
  {
    const Counted owner(1);
    SetLastError(ERROR_FILE_NOT_FOUND);
  }
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND)) << "scope end";
  EXPECT_EQ(closed, std::vector<int>{1});
}

// A kernel handle as the system sees it: open while owned, closed once after.
[[nodiscard]] bool IsOpen(HANDLE handle) {
  DWORD flags = 0;
  return GetHandleInformation(handle, &flags) != FALSE;
}

TEST(KernelHandleTest, ClosesTheSystemsHandleOnceAndHoldsNoFailedOne) {
  HANDLE raw = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  ASSERT_NE(raw, nullptr);
  {
    win32::KernelHandle owner(raw);
    owner.reset(raw);
    EXPECT_TRUE(IsOpen(raw)) << "reset to the same handle closed it";
    win32::KernelHandle moved(std::move(owner));
    EXPECT_FALSE(owner);
    EXPECT_TRUE(IsOpen(raw));
  }
  EXPECT_FALSE(IsOpen(raw));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));

  // Neither failure value of the kernel's calls is a handle.
  for (HANDLE failed : {HANDLE{nullptr}, INVALID_HANDLE_VALUE}) {
    EXPECT_FALSE(win32::KernelHandle(failed));
  }
}

}  // namespace
