// The line store from the riders' side: segments and rows on a course whose
// lap lists hold gates that are not switch points, the estimate a new line
// must beat, the line a new recording replaces, and the point ahead.
#include "bike/lines.h"
#include "course_fixture.h"
#include "physics_fixture.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

const int NS = LAP_GATE_NO_SWITCH;

// First lap: gates 1, 2 (no switch), 3, 0 -> switch points at positions 0,
// 2, 3 (S1 = 3). Normal lap: 1, 2 (no switch), 3 (no switch), 0 -> switch
// points at positions 4, 7 (S2 = 2). Rows 0..2 first lap, 3..4 normal lap.
void mixed_course()
{
    course_setup(4, {1, 2 + NS, 3, 0}, {1, 2 + NS, 3 + NS, 0});
}

// A line of `n` points along x from x0, y = 1, at the speed.
void fill_line(line_slot* s, int n, float x0, float step = 10.0f, float speed = 40.0f)
{
    lines_slot_clear(s);
    s->points = static_cast<line_point*>(std::malloc(sizeof(line_point) * size_t(n)));
    for (int k = 0; k < n; k++)
        s->points[k] = {x0 + step * k, 1.0f, 0.0f, speed, 0.0f};
    s->point_count = n;
    s->id = ++line_id_counter;
}

class Lines : public testing::Test {
protected:
    void SetUp() override { mixed_course(); }
    void TearDown() override { course_none(); }
};

TEST_F(Lines, SegmentCountersWrapOntoTheRows)
{
    ASSERT_EQ(line_store_rows, 5);
    // Gate index -> segment starts passed before it.
    struct row {
        int32_t gates, segment;
    } rows[] = {
        {-3, 0}, {0, 0},  {1, 1},
        {2, 1},  {3, 2},  {4, 3},  // first lap: starts at 0, 2, 3
        {5, 4},  {6, 4},  {7, 4},
        {8, 5},  // normal lap: starts at 4, 7
        {9, 6},  {12, 7}, {4 + 4 * 100, 3 + 2 * 100},
    };
    for (const row& c : rows)
        EXPECT_EQ(lines_segment_index(c.gates), c.segment) << "gates " << c.gates;
    int32_t wrapped[][2] = {{-1, 0}, {0, 0}, {2, 2}, {3, 3}, {4, 4}, {5, 3}, {6, 4}, {203, 3}};
    for (auto& w : wrapped)
        EXPECT_EQ(lines_wrap(w[0]), w[1]) << "segment " << w[0];
    EXPECT_EQ(lines_row(2), line_store + 2 * LINE_SLOTS);
    EXPECT_STREQ(lines_set_file(0), "lines_novice");
    EXPECT_STREQ(lines_set_file(1), "lines_amateur");
    EXPECT_STREQ(lines_set_file(2), "lines_expert");
    EXPECT_EQ(lines_set_file(3), nullptr);
    EXPECT_EQ(lines_set_file(-1), nullptr);

    course_none();
    EXPECT_EQ(lines_segment_index(12), 0) << "no gates, no segments";
}

TEST(LineEstimate, ByTheRobotRunsElseTheRecording)
{
    struct row {
        int32_t ticks2, uses, sum2, failures, estimate;
        const char* what;
    } rows[] = {
        {1000, 4, 4000, 0, 1000, "tested: average two-segment time"},
        {1000, 3, 3000, 1, 1000 + 160, "tested with failures: a quarter of 640 added"},
        {1000, 0, 0, 2, 1250 + 640, "only failures: recording x 5/4 plus 640"},
        {1001, 0, 0, 0, 1251, "untested: recording x 5/4, truncated"},
        {LINE_NO_TICKS, 0, 0, 0, 1250000, "an empty slot"},
        {2000000000, 0, 0, 0, INT32_MAX, "a huge recorded time saturates instead of overflowing"},
    };
    for (const row& c : rows) {
        line_slot s{};
        lines_slot_clear(&s);
        s.ticks2 = c.ticks2;
        s.uses = c.uses;
        s.sum2 = c.sum2;
        s.failures = c.failures;
        EXPECT_EQ(lines_slot_estimate(&s), c.estimate) << c.what;
    }
}

class Victim : public testing::Test {
protected:
    line_slot row[LINE_SLOTS];
    void SetUp() override
    {
        for (line_slot& s : row) {
            s.points = nullptr;
            lines_slot_clear(&s);
        }
    }
    void TearDown() override
    {
        for (line_slot& s : row)
            lines_slot_clear(&s);
    }
    // An untested line with its own start, estimate 5/4 of ticks2.
    void line(int j, int32_t ticks2, float x0)
    {
        fill_line(&row[j], 3, x0);
        row[j].ticks2 = ticks2;
    }
};

TEST_F(Victim, NoneQualifiesInAnEmptyRow)
{
    EXPECT_EQ(lines_choose_victim(row), -1);
}

TEST_F(Victim, ProvenLinesStayWhileFewAreProven)
{
    // Every line proven (uses > failures): with 22 of them none qualifies.
    for (int j = 0; j < 22; j++) {
        line(j, 1000 + j, 100.0f * j);
        row[j].uses = 2;
    }
    EXPECT_EQ(lines_choose_victim(row), -1);
    // One unproven line among them is the only candidate, however fast.
    line(30, 10, 5000.0f);
    EXPECT_EQ(lines_choose_victim(row), 30);
    row[30].uses = 1;
    row[30].failures = 1;
    EXPECT_EQ(lines_choose_victim(row), 30) << "uses equal to failures is not proven";
}

TEST_F(Victim, AFullRowOfProvenLinesIsOpenToReplacement)
{
    for (int j = 0; j < LINE_SLOTS; j++) {
        line(j, 1000, 100.0f * j);
        row[j].uses = 2;
        row[j].sum2 = 2 * (1000 + j);
    }
    // 45 proven > 22: every slot a candidate, the slowest average loses.
    EXPECT_EQ(lines_choose_victim(row), 44);
}

TEST_F(Victim, SharedStartsGoFirstThenTheLowestIndex)
{
    // Same estimate everywhere; slots 5 and 9 start within 2 ft of each other.
    line(2, 1000, 0.0f);
    line(5, 1000, 500.0f);
    line(9, 1000, 501.5f);
    line(12, 1000, 900.0f);
    EXPECT_EQ(lines_choose_victim(row), 5) << "shared starts keep the full estimate";
    // Slot 9 moved exactly 2 ft away: no longer within, all equal again.
    row[9].points[0].x = 502.0f;
    EXPECT_EQ(lines_choose_victim(row), 2) << "equal estimates: lowest index";
    // A slower line with a start of its own beats the discount.
    line(20, 1400, 3000.0f);
    EXPECT_EQ(lines_choose_victim(row), 20);
}

class PointAhead : public testing::Test {
protected:
    rider_ptr r = bare_rider();
    void SetUp() override
    {
        mixed_course();
        r->body[RIDER_BODY_FRAME] = dBodyCreate(physics_world);
    }
    void TearDown() override { course_none(); }
    void place(float x) { dBodySetPosition(r->body[RIDER_BODY_FRAME], x, 1, 0); }
    float ahead_x(int32_t depth = 0)
    {
        float out[3] = {-1, -1, -1};
        lines_point_ahead(r.get(), out, depth);
        return out[0];
    }
};

TEST_F(PointAhead, FollowsTheFastestLineIntoTheNextRow)
{
    // Row 0: a slow line and the fast one (x 0..90); row 1: a line from 100.
    fill_line(&lines_row(0)[3], 10, 0.0f);
    lines_row(0)[3].ticks1 = 900;
    fill_line(&lines_row(0)[1], 10, 0.0f, 11.0f);
    lines_row(0)[1].ticks1 = 1200;
    fill_line(&lines_row(1)[0], 10, 100.0f);
    r->gates_passed = 0;

    place(12.0f);  // nearest point 1 (x 10): point 5 ahead
    EXPECT_EQ(ahead_x(), 50.0f);
    place(71.0f);  // nearest point 7: 4 ahead runs 2 into row 1's best line
    EXPECT_EQ(ahead_x(), 110.0f);
    place(89.0f);  // the last point: asked again one row further, where
                   // the nearest is the first point
    EXPECT_EQ(ahead_x(), 140.0f);
}

TEST_F(PointAhead, EndsAtTheNextGateWithoutLines)
{
    r->gates_passed = 2;  // next gate: position 2 of the first lap, gate 3
    place(0.0f);
    EXPECT_EQ(ahead_x(), 300.0f) << "no line in the row";
    fill_line(&lines_row(1)[0], 1, 0.0f);
    EXPECT_EQ(ahead_x(), 300.0f) << "one point is no line";
    fill_line(&lines_row(1)[0], 10, 0.0f);
    EXPECT_EQ(ahead_x(), 40.0f);
    EXPECT_EQ(ahead_x(2), 300.0f) << "depth 2 answers the next gate";

    // Next row without points: the nearest point itself.
    place(70.0f);
    EXPECT_EQ(ahead_x(), 70.0f);

    // A robot follows its own line, else the next gate.
    r->personality = 1;
    line_point p{7, 1, 0, 10, 0};
    truv_array_append(&r->robot_line, &p);
    r->point_index = 0;
    EXPECT_EQ(ahead_x(), 7.0f);
    r->point_index = 1;
    EXPECT_EQ(ahead_x(), 300.0f);
}

}  // namespace
