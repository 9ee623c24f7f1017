// Numbers inside track file lines.
#include "track/track_text.h"

#include <gtest/gtest.h>

// Overflow and underflow differ: 1e39 is refused with nothing taken, while 1e-60 takes all 5
// characters and gives 0.
TEST(TrackText, ReadsDecimalNumbersOnly)
{
    const struct {
        const char* text;
        // Characters used, leading blanks included, so "  -2" takes 4; 0 means the text was
        // refused.
        int taken;
        float value;
    } cases[] = {
        {"1.5", 3, 1.5f},    {"  -2", 4, -2.0f}, {"+.25x", 4, 0.25f}, {"3.", 2, 3.0f},
        {"1e2 ", 3, 100.0f}, {"1e", 1, 1.0f},    {"2E-1", 4, 0.2f},   {"abc", 0, 0.0f},
        {".", 0, 0.0f},      {"nan", 0, 0.0f},   {"inf", 0, 0.0f},    {"-infinity", 0, 0.0f},
        {"1e39", 0, 0.0f},   {"1e-60", 5, 0.0f}, {"0x10", 1, 0.0f},   {"1,5", 1, 1.0f},
    };
    for (const auto& c : cases) {
        // No case expects -7, so refused text must store 0, not leave v alone.
        float v = -7.0f;
        EXPECT_EQ(track_scan_float(c.text, &v), c.taken) << c.text;
        EXPECT_FLOAT_EQ(v, c.value) << c.text;
    }
}

TEST(TrackText, StopsAtTheFirstBadNumber)
{
    float v[3] = {};
    const char* end = nullptr;
    // The end stays right after the last good number, before the blank that precedes x.
    EXPECT_EQ(track_scan_floats("1 2 x 3", v, 3, &end), 2);
    EXPECT_STREQ(end, " x 3");
    EXPECT_EQ(track_scan_floats("1 nan 3", v, 3), 1);
    EXPECT_EQ(track_scan_floats("4 5 6 7", v, 3, &end), 3);
    EXPECT_FLOAT_EQ(v[2], 6.0f);
    EXPECT_STREQ(end, " 7");
}
