// The ground-plane side test.
#include "core/geom.h"

#include <gtest/gtest.h>

TEST(Geom, StraddleXz)
{
    const float a[3] = {0, 5, 0}, b[3] = {10, -3, 0};
    struct straddle_case {
        float c[3], d[3];
        int expected;
    };
    // The line runs along x; the side is the sign of z (y is ignored).
    const straddle_case cases[] = {
        {{1, 0, 1}, {2, 0, -1}, 1},    // opposite sides
        {{1, 0, 1}, {2, 9, 3}, 0},     // same side, whatever y
        {{1, 0, -1}, {2, 0, -2}, 0},   // both negative
        {{4, 0, 0}, {2, 0, -1}, 1},    // c on the line, d negative
        {{4, 0, 0}, {20, 0, 0}, 0},    // both on the line
        {{-5, 0, 2}, {30, 0, -2}, 1},  // beyond the segment's ends still counts
    };
    for (const straddle_case& t : cases)
        EXPECT_EQ(geom_points_straddle_xz(a, b, t.c, t.d), t.expected)
            << t.c[0] << "," << t.c[2] << " / " << t.d[0] << "," << t.d[2];
}
