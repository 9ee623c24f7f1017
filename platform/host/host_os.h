// The operating-system seam under the platform layer: a millisecond clock,
// sleeping and the message box. Nothing above platform/host/ includes SDL or
// calls POSIX timing directly.
#pragma once
#include <cstdint>

// Milliseconds since the process started, on the monotonic clock. 64 bits, so
// it never wraps during a run.
int64_t host_clock_ms();

// An SDL event stamp on that clock. SDL counts from its own start on another
// clock, so the stamp's age is taken back from our now; a stamp "after" now
// counts as now.
int64_t host_sdl_stamp_ms(uint32_t sdl_ticks);

// Sleeps for the given number of milliseconds (0 yields the time slice).
void host_sleep_ms(int64_t ms);

// Gives up the rest of the time slice.
void host_yield();

// Shows a modal box with one OK button (no owner window). Returns when closed.
void host_message_box(const char* title, const char* text);
