// Time base and precise sleep. A time value is (seconds, microseconds), the
// microseconds always a whole number of milliseconds.
#pragma once
#include <cstdint>

// Always 1; stores the time since process start.
int truv_clock(int* seconds, int* microseconds);

// Returns once at least the given duration has passed since the call.
void truv_sleep(int seconds, int microseconds);

// The same clock as one 64-bit millisecond count, for code that needs the
// difference of two readings without the (s, us) split.
int64_t truv_clock_ms();

// (s2, u2) - (s1, u1) in whole seconds, rounded down as the event ring and the
// sleep compare stamps: >= 0 means the second time is not earlier.
int truv_time_diff_seconds(int s2, int u2, int s1, int u1);
