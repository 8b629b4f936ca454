#ifndef VANTORLEX_TESTS_SUPPORT_MESSAGE_PUMP_H_
#define VANTORLEX_TESTS_SUPPORT_MESSAGE_PUMP_H_

#include <windows.h>

#include <functional>

namespace test_support {

// Dispatches this thread's messages, as the launcher's loop does, until
// `done` holds; false on time-out. A WM_QUIT ends the pumping and stays
// queued for the test to see.
[[nodiscard]] bool PumpUntil(const std::function<bool()>& done, DWORD timeout_ms = 20000);

// Dispatches what is queued now, without waiting; a WM_QUIT stays queued.
void PumpPending();

// True when a WM_QUIT was waiting in this thread's queue; it is removed.
bool TakeQuitMessage();

}  // namespace test_support

#endif  // VANTORLEX_TESTS_SUPPORT_MESSAGE_PUMP_H_
