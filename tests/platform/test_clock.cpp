// The clock and the precise sleep.
#include "platform/truv_clock.h"

#include <gtest/gtest.h>

namespace {
int64_t to_ms(int s, int us)
{
    return int64_t(s) * 1000 + us / 1000;
}
}  // namespace

TEST(Clock, WholeMillisecondsThatNeverGoBack)
{
    int ps, pu;
    truv_clock(&ps, &pu);
    for (int i = 0; i < 2000; i++) {
        int s, u;
        EXPECT_EQ(truv_clock(&s, &u), 1);
        EXPECT_EQ(u % 1000, 0);
        EXPECT_GE(u, 0);
        EXPECT_LT(u, 1000000);
        EXPECT_GE(to_ms(s, u), to_ms(ps, pu));
        ps = s;
        pu = u;
    }
}

TEST(Clock, SleepReachesItsDeadline)
{
    // Durations below, at and above the coarse-sleep threshold, and one that
    // carries into the next second.
    const int durations_us[] = {0, 500, 1000, 2000, 7500, 999999};
    for (int d : durations_us) {
        SCOPED_TRACE(d);
        int s0, u0;
        truv_clock(&s0, &u0);
        truv_sleep(d / 1000000, d % 1000000);
        int s1, u1;
        truv_clock(&s1, &u1);
        // The deadline is start + duration on the millisecond clock.
        int64_t deadline_us = int64_t(s0) * 1000000 + u0 + d;
        EXPECT_GE(int64_t(s1) * 1000000 + u1, deadline_us - (deadline_us % 1000));
    }
}

TEST(Clock, StampDifference)
{
    struct diff_case {
        int s2, u2, s1, u1, expected;
    };
    const diff_case cases[] = {
        {5, 0, 5, 0, 0},    {5, 0, 5, 1000, -1}, {6, 0, 5, 999000, 0},
        {5, 1000, 5, 0, 0}, {10, 0, 3, 0, 7},    {3, 0, 10, 0, -7},
    };
    for (const diff_case& c : cases)
        EXPECT_EQ(truv_time_diff_seconds(c.s2, c.u2, c.s1, c.u1), c.expected);
}
