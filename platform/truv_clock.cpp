#include "platform/truv_clock.h"

#include "platform/host/host_os.h"

int64_t truv_clock_ms()
{
    return host_clock_ms();
}

int truv_clock(int* seconds, int* microseconds)
{
    // Split a 64-bit count: a 32-bit millisecond counter split with signed
    // arithmetic jumps back after 24.8 days.
    int64_t ms = host_clock_ms();
    *seconds = int(ms / 1000);
    *microseconds = int(ms % 1000) * 1000;
    return 1;
}

int truv_time_diff_seconds(int s2, int u2, int s1, int u1)
{
    int64_t d = int64_t(s2) - s1;
    if (u2 < u1)
        d -= 1;
    return d > 0x7fffffff ? 0x7fffffff : d < -0x7fffffff ? -0x7fffffff : int(d);
}

void truv_sleep(int seconds, int microseconds)
{
    int s0, u0;
    truv_clock(&s0, &u0);
    if (seconds < 0)
        seconds = 0;
    if (microseconds < 0)
        microseconds = 0;

    int64_t ms = int64_t(seconds) * 1000 + microseconds / 1000;
    // Stop coarsely about a millisecond early; the end is reached by yielding.
    host_sleep_ms(ms >= 2 ? ms - 1 : ms);

    int64_t ds = int64_t(s0) + seconds;
    int64_t du = int64_t(u0) + microseconds;
    ds += du / 1000000;
    du %= 1000000;

    for (;;) {
        int s, u;
        truv_clock(&s, &u);
        int64_t diff = int64_t(s) - ds - (u < du ? 1 : 0);
        if (diff >= 0)
            return;
        host_yield();
    }
}
