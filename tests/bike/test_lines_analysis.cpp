// Line analysis: the circle through a line's end, which lines join, the
// price of a line in each cost mode, and the cheapest lap chains on small
// stores built by hand: two lanes of straight lines 10 ft apart (lines of
// one lane join each other, never the other lane's) and a line that
// switches lanes.
#include "bike/lines.h"
#include "bike/lines_analysis.h"
#include "course_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// A line through the points (x, z), all on the ground at the speed.
void set_line(line_slot* s, const std::vector<std::pair<float, float>>& xz, float speed = 40.0f)
{
    lines_slot_clear(s);
    s->point_count = int32_t(xz.size());
    s->points = static_cast<line_point*>(std::malloc(sizeof(line_point) * xz.size() + 1));
    for (size_t k = 0; k < xz.size(); k++)
        s->points[k] = {xz[k].first, 1.0f, xz[k].second, speed, 0.0f};
    s->id = ++line_id_counter;
}

// Straight along x from x0 in the lane at z, `n` points 10 ft apart.
void lane(line_slot* s, float x0, float z, int n = 5, float speed = 40.0f)
{
    std::vector<std::pair<float, float>> xz;
    for (int k = 0; k < n; k++)
        xz.push_back({x0 + 10.0f * k, z});
    set_line(s, xz, speed);
}

void tested(line_slot* s, int32_t uses, int32_t average, int32_t failures = 0)
{
    s->uses = uses;
    s->sum1 = uses * average;
    s->failures = failures;
}

TEST(LineGeometry, CircleCentreAndItsStraightLimit)
{
    line_point a{0, 3, 0, 0, 0}, b{10, 0, 10, 0, 0}, c{20, 0, 0, 0, 0};
    float q[3];
    lines_circle_center(q, a, b, c);
    EXPECT_NEAR(q[0], 10.0f, 1e-4f);
    EXPECT_NEAR(q[2], 0.0f, 1e-4f);
    EXPECT_EQ(q[1], 3.0f) << "height of the first point";
    // Collinear: far out on the bisector of the first two points.
    line_point d{0, 0, 0, 0, 0}, e{10, 0, 0, 0, 0}, f{20, 0, 0, 0, 0};
    lines_circle_center(q, d, e, f);
    EXPECT_EQ(q[0], 5.0f);
    EXPECT_EQ(q[2], -10000000.0f);
}

TEST(LineGeometry, JoinsOnTheClosingCurveOnly)
{
    line_slot from{}, to{};
    // The end of a circle of radius 100 about the origin, then lines
    // starting on, beside and across it.
    auto arc = [](float radius, float a0, int n) {
        std::vector<std::pair<float, float>> xz;
        for (int k = 0; k < n; k++)
            xz.push_back({radius * std::cos(a0 + 0.1f * k), radius * std::sin(a0 + 0.1f * k)});
        return xz;
    };
    set_line(&from, arc(100.0f, 0.0f, 4));
    struct row {
        std::vector<std::pair<float, float>> next;
        float speed;
        int joins;
        const char* what;
    } rows[] = {
        {arc(100.0f, 0.4f, 3), 40.0f, 1, "continues the circle"},
        {arc(102.4f, 0.4f, 3), 40.0f, 1, "2.4 ft outside"},
        {arc(97.6f, 0.4f, 3), 40.0f, 1, "2.4 ft inside"},
        {arc(102.6f, 0.4f, 3), 40.0f, 0, "2.6 ft outside"},
        {{{100.0f * std::cos(0.4f), 100.0f * std::sin(0.4f)}, {0.0f, 0.0f}}, 40.0f, 0, "runs off the curve"},
        {arc(100.0f, 0.4f, 3), 25.0f, 1, "15 ft/s of braking"},
        {arc(100.0f, 0.4f, 3), 24.0f, 0, "16 ft/s of braking"},
        {arc(100.0f, 0.4f, 2), 40.0f, 1, "two points can follow"},
        {arc(100.0f, 0.4f, 1), 40.0f, 0, "one point follows nothing"},
    };
    for (const row& c : rows) {
        set_line(&to, c.next, c.speed);
        EXPECT_EQ(lines_join(&from, &to), c.joins) << c.what;
    }
    // Air points (negative speeds) count by their size.
    set_line(&to, arc(100.0f, 0.4f, 3), -30.0f);
    EXPECT_EQ(lines_join(&from, &to), 1);
    set_line(&from, arc(100.0f, 0.0f, 2));
    set_line(&to, arc(100.0f, 0.2f, 3));
    EXPECT_EQ(lines_join(&from, &to), 0) << "a line of two points joins nothing";
    lines_slot_clear(&from);
    lines_slot_clear(&to);
}

TEST(LineCost, ByMode)
{
    struct row {
        int32_t mode, uses, sum1, failures, cost;
        const char* what;
    } rows[] = {
        {LINE_MODE_TIME, 4, 4000, 0, 1000000, "fewer than 5 uses is untested"},
        {LINE_MODE_TIME, 5, 5000, 0, 1000, "the average"},
        {LINE_MODE_TIME, 6, 6001, 2, 1000 + 160, "average truncated, a quarter failed"},
        {LINE_MODE_TIME_SAFER, 6, 6000, 2, 1000 + 182, "risk x 8/7"},
        {LINE_MODE_TIME_SAFER, 5, 5000, 45, 1000 + 640, "risk capped at 5 s"},
        {LINE_MODE_SAFE, 0, 0, 3, 1000000, "never used"},
        {LINE_MODE_SAFE, 4, 4000, 0, 1000, "priced from one use"},
        {LINE_MODE_SAFE, 6, 6000, 2, 1000 + 640, "risk x 4, capped"},
        {LINE_MODE_SAFE, 9, 9000, 1, 1000 + 256, "a tenth failed: 0.4 of 640"},
        {LINE_MODE_EXPLORE, 1, 0, 5, 100000, "tried 6 times, failing 5 of them"},
        {LINE_MODE_EXPLORE, 2, 0, 1, 7000, "bit length of 6 is 3"},
        {LINE_MODE_EXPLORE, 0, 0, 0, 0, "untried costs nothing"},
        {LINE_MODE_EXPLORE, 1, 0, 0, 5000, "bit length of 1"},
        {7, 2, 0, 1, 7000, "an unknown mode explores"},
    };
    for (const row& c : rows) {
        line_slot s{};
        lines_slot_clear(&s);
        s.uses = c.uses;
        s.sum1 = c.sum1;
        s.failures = c.failures;
        EXPECT_EQ(lines_slot_cost(&s, c.mode), c.cost) << c.what;
    }
}

class BestChain : public testing::Test {
protected:
    void TearDown() override { course_none(); }
    // First lap rows 0 .. s1 - 1, normal lap rows s1 .. s1 + s2 - 1.
    void rows(int s1, int s2)
    {
        std::vector<int> first, normal;
        for (int k = 0; k < s1; k++)
            first.push_back(k);
        for (int k = 0; k < s2; k++)
            normal.push_back(k);
        course_setup(std::max(s1, s2), first, normal);
    }
    line_slot* slot(int row, int j) { return &lines_row(row)[j]; }
    std::vector<int32_t> chain(int32_t mode)
    {
        std::vector<int32_t> out(size_t(line_store_rows), -7);
        lines_best_chain(out.data(), mode);
        return out;
    }
    std::vector<int32_t> ids(std::initializer_list<std::pair<int, int>> row_slots)
    {
        std::vector<int32_t> out;
        for (auto [row, j] : row_slots)
            out.push_back(row < 0 ? 0 : slot(row, j)->id);
        return out;
    }
};

TEST_F(BestChain, CheapestLaneOverTheLapInEveryMode)
{
    rows(2, 2);
    for (int r = 0; r < 4; r++) {
        lane(slot(r, 0), 100.0f * r, 0.0f);   // lane A: 1000 ticks
        lane(slot(r, 3), 100.0f * r, 10.0f);  // lane B: 900 ticks
        tested(slot(r, 0), 10, 1000);
        tested(slot(r, 3), 10, 900);
    }
    for (int32_t mode : {LINE_MODE_TIME, LINE_MODE_TIME_SAFER, LINE_MODE_SAFE})
        EXPECT_EQ(chain(mode), ids({{0, 3}, {1, 3}, {2, 3}, {3, 3}})) << "mode " << mode;

    // Lane B risky in row 2: the normal lap goes round lane A (2000 ticks
    // against 900 + 900 + risk), and the first lap must run into it: from
    // lane B it can only by the switching line of row 1.
    tested(slot(2, 3), 10, 900, 10);  // half of its runs failed
    set_line(slot(1, 5), {{100, 10}, {110, 10}, {120, 5}, {130, 0}, {140, 0}, {150, 0}});
    tested(slot(1, 5), 6, 500);
    std::vector<int32_t> expected = ids({{0, 3}, {1, 5}, {2, 0}, {3, 0}});
    EXPECT_EQ(chain(LINE_MODE_TIME), expected);
    EXPECT_EQ(chain(LINE_MODE_SAFE), expected);

    // The switch used only 4 times: still on the chain in the safe mode,
    // but its id is not written.
    tested(slot(1, 5), 4, 500);
    EXPECT_EQ(chain(LINE_MODE_SAFE), ids({{0, 3}, {-1, 0}, {2, 0}, {3, 0}}));
    // In the time modes it costs 1000000: lane A all the way.
    EXPECT_EQ(chain(LINE_MODE_TIME), ids({{0, 0}, {1, 0}, {2, 0}, {3, 0}}));

    // Analysis fills the chain table's three rows.
    lines_analyze();
    for (int32_t mode = 0; mode < 3; mode++) {
        std::vector<int32_t> stored(line_chain_table + mode * 4, line_chain_table + mode * 4 + 4);
        EXPECT_EQ(stored, chain(mode)) << "mode " << mode;
    }
}

TEST_F(BestChain, ABrokenNormalLapLeavesOnlyItsFirstRow)
{
    rows(1, 3);
    for (int r = 0; r < 4; r++) {
        lane(slot(r, 0), 100.0f * r, 0.0f);
        tested(slot(r, 0), 10, 1000);
    }
    // Row 2's line starts in another lane: no chain closes the normal lap.
    lane(slot(2, 0), 200.0f, 20.0f);
    tested(slot(2, 0), 10, 1000);
    EXPECT_EQ(chain(LINE_MODE_TIME), std::vector<int32_t>({slot(0, 0)->id, slot(1, 0)->id, 0, 0}))
        << "row S1 gets slot 0, the walk nothing; the first lap joins it";
    slot(1, 0)->uses = 4;
    EXPECT_EQ(chain(LINE_MODE_SAFE)[1], 0) << "slot 0 used fewer than 5 times";
}

TEST_F(BestChain, OneFirstLapRowIsTheInitialStepAlone)
{
    rows(1, 2);
    // Normal lap: lane A rows 1, 2. Row 0: lines into lane A and one beside it.
    lane(slot(1, 2), 100.0f, 0.0f);
    lane(slot(2, 2), 200.0f, 0.0f);
    tested(slot(1, 2), 5, 1000);
    tested(slot(2, 2), 5, 1000);
    lane(slot(0, 0), 0.0f, 0.0f);
    lane(slot(0, 1), 0.0f, 0.0f);
    lane(slot(0, 4), 0.0f, 30.0f);
    tested(slot(0, 0), 5, 800);
    tested(slot(0, 1), 5, 700);
    tested(slot(0, 4), 5, 10);
    EXPECT_EQ(chain(LINE_MODE_TIME), ids({{0, 1}, {1, 2}, {2, 2}}));
    tested(slot(0, 1), 3, 700);
    EXPECT_EQ(chain(LINE_MODE_TIME), ids({{0, 0}, {1, 2}, {2, 2}})) << "untested: the next cheapest";
    EXPECT_EQ(chain(LINE_MODE_SAFE), ids({{-1, 0}, {1, 2}, {2, 2}})) << "cheapest but used 3 times: 0";
}

TEST_F(BestChain, AnalysisNeedsAStore)
{
    course_none();
    lines_analyze();  // no store, no gates: nothing to do, nothing divided
    EXPECT_EQ(line_chain_table, nullptr);
}

}  // namespace
