// Robot driving's parts on a bare robot: personalities, the axes along the
// motion, where the bike is on its line, the radius toward a target (a lean
// of exactly zero rides straight), yielding, speed and attitude control,
// the launch controls and the hand-over to the recovery.
#include "bike/robot_drive.h"
#include "core/game_globals.h"
#include "robot_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>

namespace {

const float PI = 3.14159265358979f;

class RobotDrive : public testing::Test {
protected:
    robot_ptr r = bare_robot();
    void SetUp() override
    {
        g_settings.step_length = 1.0 / 128;
        g_race = race_session{};
        g_race.finish_lap = RACE_LAP_OPEN;
    }
    void TearDown() override { g_race = race_session{}; }
};

TEST_F(RobotDrive, PersonalitiesByExactName)
{
    const struct {
        const char* name;
        int32_t row;
    } cases[] = {{"orun", 1}, {"vexa", 2}, {"tolk", 3}, {"tester", 4}, {"empty", 1}, {"Vexa", 1}, {"", 1}};
    for (const auto& c : cases) {
        r->personality = 0;
        robot_set_personality(r.get(), c.name);
        EXPECT_EQ(r->personality, c.row) << c.name;
    }
    EXPECT_EQ(robot_personality_table[3].launch_max, 0.1f) << "tolk leaves the gate first";
}

TEST_F(RobotDrive, AxesAlongTheMotion)
{
    robot_axes m;
    robot_velocity_frame(r.get(), &m);
    for (int i = 0; i < 3; i++)
        for (int k = 0; k < 3; k++)
            EXPECT_EQ(m.row[i][k], i == k ? 1.0f : 0.0f) << "at rest: identity";
    set_velocity(r.get(), 20, 0, 0);
    robot_velocity_frame(r.get(), &m);
    EXPECT_FLOAT_EQ(m.row[2][0], -1.0f) << "row 2 points back along the motion";
    EXPECT_FLOAT_EQ(m.row[0][2], 1.0f) << "row 0 sideways, to the right of +x";
}

TEST_F(RobotDrive, ProgressBetweenThePointBehindAndTheOneAhead)
{
    // Points at z = 10, 5 (behind a bike facing -z at the origin), -5, -10.
    set_own_line(r.get(), {{0, 1, 10, 1, 0}, {0, 1, 5, 1, 0}, {0, 1, -5, 1, 0}, {0, 1, -10, 1, 0}});
    place_robot(r.get(), 0, 0);
    r->point_index = 4;
    EXPECT_FLOAT_EQ(robot_line_progress(r.get()), 2.5f) << "halfway from the point behind to the next";
    place_robot(r.get(), 0, 2.5f);
    EXPECT_FLOAT_EQ(robot_line_progress(r.get()), 2.25f);
    r->point_index = 0;
    EXPECT_EQ(robot_line_progress(r.get()), 0.0f);
}

TEST_F(RobotDrive, RadiusTowardTheTarget)
{
    set_velocity(r.get(), 0, 0, -20);  // moving ahead (-z): right is +x
    robot_axes m;
    robot_velocity_frame(r.get(), &m);
    const float behind_right[3] = {5, 1, 3}, behind_left[3] = {-5, 1, 3}, ahead[3] = {4, 1, -20};
    EXPECT_EQ(robot_line_side(r.get(), behind_right, 50, &m), 10.0f);
    EXPECT_EQ(robot_line_side(r.get(), behind_left, 50, &m), -10.0f);
    // Riding straight (the radius of no lean is infinite, or undefined at
    // rest) the target is pushed away from the straight path: u' = 3u.
    const float u = 4, w = 20, straight = (9 * u * u + w * w) / (6 * u);
    EXPECT_FLOAT_EQ(robot_line_side(r.get(), ahead, INFINITY, &m), straight);
    EXPECT_FLOAT_EQ(robot_line_side(r.get(), ahead, -INFINITY, &m), straight);
    EXPECT_FLOAT_EQ(robot_line_side(r.get(), ahead, NAN, &m), straight);
    // A huge radius is nearly straight.
    EXPECT_NEAR(robot_line_side(r.get(), ahead, 1.0e6f, &m), straight, 0.05f);
    // A target on the current circle stays where it is: the same radius.
    const float R = 30, on[3] = {R - R * std::cos(0.5f), 1, -R * std::sin(0.5f)};
    EXPECT_NEAR(robot_line_side(r.get(), on, R, &m), R, 0.01f);
}

TEST_F(RobotDrive, BoxCornersAroundTheOrigin)
{
    robot_axes m;
    robot_velocity_frame(r.get(), &m);
    float box[4][3];
    const float p[3] = {10, 0, 20};
    robot_box_corners(box, p, &m, -2, -8, 2, 4);
    const float want[4][2] = {{8, 12}, {8, 24}, {12, 24}, {12, 12}};
    for (int i = 0; i < 4; i++) {
        EXPECT_EQ(box[i][0], want[i][0]) << i;
        EXPECT_EQ(box[i][2], want[i][1]) << i;
    }
}

// What the search for riders in the way relies on to pass far riders by: a
// rider's box on the ground (2 ft aside, 4 ft behind, 4 ft plus the speed
// ahead) lies within 6 ft plus the speed of its frame, whichever way and
// however steeply he moves.
TEST_F(RobotDrive, BoxCornersStayWithinSixFeetAndTheSpeedOfTheFrame)
{
    std::mt19937 rng(38);
    auto pick = [&](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng); };
    const float p[3] = {100, 0, -50};
    for (int i = 0; i < 2000; i++) {
        float v[3] = {pick(-60, 60), pick(-60, 60), pick(-60, 60)};
        if (i % 7 == 0)
            v[0] = v[2] = 0;  // straight up or down
        set_velocity(r.get(), v[0], v[1], v[2]);
        robot_axes m;
        robot_velocity_frame(r.get(), &m);
        float speed = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
        float box[4][3];
        robot_box_corners(box, p, &m, -2, -(4 + speed), 2, 4);
        for (const float* c : box)
            ASSERT_LE(std::hypot(c[0] - p[0], c[2] - p[2]), 6 + speed + 1e-3f) << i;
    }
}

TEST_F(RobotDrive, YieldsToARiderAheadInItsBox)
{
    robot_ptr other = bare_robot(0, -10);
    set_velocity(r.get(), 0, 0, -40);
    set_velocity(other.get(), 0, 0, -24);
    g_race.start_tick = 0;
    g_race.tick = 10 * 128;  // g = 1
    robot_axes m;
    robot_velocity_frame(r.get(), &m);
    EXPECT_FLOAT_EQ(robot_speed_target(r.get(), INFINITY, &m, 40, 40, other.get()), 0.75f * 24);
    EXPECT_FLOAT_EQ(robot_speed_target(r.get(), INFINITY, &m, 40, 10, other.get()), 10.0f) << "already slower";
    // Far ahead and slower: a part of the closing braking, and the run is
    // not credited to its lines.
    place_robot(other.get(), 0, -30);
    r->picked_ids[2] = 7;
    EXPECT_FLOAT_EQ(robot_speed_target(r.get(), INFINITY, &m, 40, 40, other.get()), 24.0f);
    EXPECT_EQ(r->picked_ids[2], 0);
    // Far enough to brake in time: nothing changes.
    place_robot(other.get(), 0, -80);
    r->picked_ids[2] = 7;
    EXPECT_FLOAT_EQ(robot_speed_target(r.get(), INFINITY, &m, 40, 40, other.get()), 40.0f);
    EXPECT_EQ(r->picked_ids[2], 7);
}

TEST_F(RobotDrive, SpeedAndLandingControls)
{
    r->bike.shift_down_rpm = 6000;
    const struct {
        const char* what;
        float depth, front_lift, pitch_rate, v, vt;
        int32_t gear;
        float rpm;
        float throttle, clutch, front_brake, rear_brake;
    } cases[] = {
        {"air, front high, no pitch: rear brake swings it down", 0, 1.5f, 0, 40, 40, 2, 0, 0, 0, 0, 1},
        {"air, level", 0, 0, 0, 40, 40, 2, 0, 0, 0.125f, 0, 0},
        {"air, pitching down fast: throttle lifts the front", 0, -0.5f, -1.0f, 40, 40, 2, 0, 1, 0.125f, 0, 0},
        {"ground, well below the target", 0.1f, 0, 0, 20, 30, 2, 0, 1, 1, 0, 0},
        {"ground, just below", 0.1f, 0, 0, 29.5f, 30, 2, 0, 0.5f, 1, 0, 0},
        {"ground, above", 0.1f, 0, 0, 30.25f, 30, 2, 0, 0, 1, 0.25f, 0.25f},
        {"first gear below the shift-down revs", 0.1f, 0, 0, 20, 30, 0, 5500, 1, 0.5f, 0, 0},
        {"first gear well above", 0.1f, 0, 0, 20, 30, 0, 8000, 1, 1, 0, 0},
    };
    for (const auto& c : cases) {
        r->rear_contact.depth = c.depth;
        dBodySetPosition(r->body[RIDER_BODY_FRONT_WHEEL], 0, 1 + c.front_lift, -2);
        dBodySetAngularVel(r->body[RIDER_BODY_FRAME], c.pitch_rate, 0, 0);
        r->gear = c.gear;
        r->engine_speed = c.rpm * 2 * PI / 60;
        robot_steer_to(r.get(), c.v, c.vt);
        EXPECT_NEAR(r->throttle, c.throttle, 1e-4) << c.what;
        EXPECT_NEAR(r->clutch, c.clutch, 1e-4) << c.what;
        EXPECT_NEAR(r->front_brake, c.front_brake, 1e-4) << c.what;
        EXPECT_NEAR(r->rear_brake, c.rear_brake, 1e-4) << c.what;
    }
    r->rear_contact.depth = 0.1f;
    r->crash_counter = 100;
    robot_steer_to(r.get(), 0, 30);
    EXPECT_EQ(r->throttle, 0.0f) << "no throttle while crashed";
}

TEST_F(RobotDrive, LaunchControls)
{
    r->bike.gear_ratio[0] = 3;
    r->bike.gear_ratio[1] = 2;
    const struct {
        float c;
        int auto_shift;
        float clutch, dab;
    } cases[] = {{-0.1f, 0, 0, 1}, {0.1f, 0, 0.4f, 0.6f}, {0.1875f, 1, 0.75f, 0.25f}, {0.5f, 1, 1, 0}};
    for (const auto& c : cases) {
        r->gear = 4;
        robot_set_controls(r.get(), c.c);
        std::string what = "c = " + std::to_string(c.c);
        EXPECT_EQ((r->options & RIDER_OPT_AUTO_SHIFT) != 0, c.auto_shift != 0) << what;
        EXPECT_FLOAT_EQ(r->clutch, c.clutch) << what;
        EXPECT_FLOAT_EQ(r->dab, c.dab) << what;
        EXPECT_EQ(r->throttle, 1.0f) << what;
        EXPECT_EQ(r->gear, c.auto_shift ? 4 : 1) << what << ": second gear until auto shift takes over";
    }
}

TEST_F(RobotDrive, ThreeSecondsWithoutAdvanceHandsOverToTheRecovery)
{
    set_own_line(r.get(), straight_points(10, 0, -10));
    r->point_index = 2;
    g_race.tick = 1000;
    r->throttle = 0.7f;
    r->advance_tick = 1000 - 385;
    robot_drive(r.get());
    EXPECT_EQ(r->recovery, 3);
    EXPECT_EQ(r->throttle, 0.7f) << "nothing else changes that tick";
}

// In its box, a rider ahead is in the robot's way, one behind or beside it
// is not. The race step opens the field memory from the world step on: the
// look-out then reads each other rider where he was noted, and reads him
// again only when his slot is noted again.
TEST_F(RobotDrive, TheRiderInTheWayAsTheFieldMemoryHoldsHim)
{
    robot_ptr other = bare_robot(0, -10);
    g_race.rider_table[0] = {r.get(), RIDER_ROBOT};
    g_race.rider_table[1] = {other.get(), RIDER_LOCAL};
    set_velocity(r.get(), 0, 0, -40);
    set_velocity(other.get(), 0, 0, -24);
    robot_axes m;
    robot_velocity_frame(r.get(), &m);
    // Where the other rider stands when the memory opens (with `open`), and
    // where when the robot looks; with `note` his slot is noted there.
    auto in_the_way = [&](bool open, float noted, float now, bool note = false) {
        place_robot(other.get(), 0, noted);
        robot_field_remember(open);
        place_robot(other.get(), 0, now);
        if (note)
            robot_field_note(1);
        const rider* found = robot_rider_in_the_way(r.get(), &m);
        robot_field_remember(0);
        return found;
    };
    EXPECT_EQ(in_the_way(false, -10, -10), other.get());
    EXPECT_EQ(in_the_way(false, 10, 10), nullptr) << "behind";
    EXPECT_EQ(in_the_way(false, -300, -300), nullptr) << "beyond the box";
    EXPECT_EQ(in_the_way(true, -10, -10), other.get());
    EXPECT_EQ(in_the_way(true, -300, -300), nullptr);
    EXPECT_EQ(in_the_way(true, -300, -10), nullptr) << "moved after he was noted";
    EXPECT_EQ(in_the_way(true, -10, -300), other.get()) << "moved after he was noted";
    EXPECT_EQ(in_the_way(true, -300, -10, true), other.get()) << "noted again";
    g_race.rider_table[0] = g_race.rider_table[1] = {};
}

// Of several riders the look-out takes the nearest that passes every test,
// whatever slot order they stand in: not a nearer one behind the robot, nor
// a nearer one whose box stays beside the robot's.
TEST_F(RobotDrive, TheRiderInTheWayIsTheNearestOfThoseInTheWay)
{
    set_velocity(r.get(), 0, 0, -40);
    robot_ptr far_ahead = bare_robot(1, -30), near_ahead = bare_robot(-1, -12), behind = bare_robot(0.5f, 5),
              beside = bare_robot(8, -3);
    for (rider* o : {far_ahead.get(), near_ahead.get(), behind.get(), beside.get()})
        set_velocity(o, 0, 0, -24);
    robot_axes m;
    robot_velocity_frame(r.get(), &m);
    auto in_the_way = [&](std::initializer_list<rider*> others, bool open) {
        g_race = race_session{};
        int s = 0;
        for (rider* o : others)
            g_race.rider_table[s++] = {o, RIDER_LOCAL};
        g_race.rider_table[s] = {r.get(), RIDER_ROBOT};
        robot_field_remember(open);
        const rider* found = robot_rider_in_the_way(r.get(), &m);
        robot_field_remember(0);
        g_race = race_session{};
        return found;
    };
    for (bool open : {false, true}) {
        SCOPED_TRACE(open ? "field memory open" : "bodies read");
        ASSERT_EQ(in_the_way({far_ahead.get()}, open), far_ahead.get());
        ASSERT_EQ(in_the_way({near_ahead.get()}, open), near_ahead.get());
        ASSERT_EQ(in_the_way({behind.get()}, open), nullptr);
        ASSERT_EQ(in_the_way({beside.get()}, open), nullptr);
        EXPECT_EQ(in_the_way({behind.get(), far_ahead.get(), beside.get(), near_ahead.get()}, open), near_ahead.get());
        EXPECT_EQ(in_the_way({near_ahead.get(), beside.get(), behind.get(), far_ahead.get()}, open), near_ahead.get());
        EXPECT_EQ(in_the_way({beside.get(), behind.get(), far_ahead.get()}, open), far_ahead.get());
    }
}

// The box a rider claims along his motion, corners in the ground plane.
struct ground_corners {
    double x[4], z[4];
};

ground_corners claimed_box(const rider* o)
{
    robot_axes m;
    robot_velocity_frame(o, &m);
    const dReal* p = dBodyGetPosition(o->body[RIDER_BODY_FRAME]);
    const dReal* v = dBodyGetLinearVel(o->body[RIDER_BODY_FRAME]);
    const float speed = float(std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]));
    const float at[3] = {float(p[0]), 0, float(p[2])};
    float c[4][3];
    robot_box_corners(c, at, &m, -2, -(4 + speed), 2, 4);
    ground_corners out;
    for (int k = 0; k < 4; k++) {
        out.x[k] = c[k][0];
        out.z[k] = c[k][2];
    }
    return out;
}

// Whether the ends of side j of c lie on either side of the line of side k
// of l, a point on the line counting as its positive side.
bool straddles(const ground_corners& l, int k, const ground_corners& c, int j)
{
    auto positive = [&](int n) {
        const int k1 = (k + 1) % 4;
        return (l.x[k1] - l.x[k]) * (c.z[n] - l.z[k]) - (l.z[k1] - l.z[k]) * (c.x[n] - l.x[k]) >= 0;
    };
    return positive(j) != positive((j + 1) % 4);
}

// Riders all round the robot, heading every way: the look-out reports one
// exactly when a side of his box crosses a side of the robot's and he is
// ahead of the robot more than the robot is ahead of him, with the field
// memory open or not.
TEST_F(RobotDrive, TheRiderInTheWayIsOneWhoseBoxCrossesTheRobots)
{
    robot_ptr other = bare_robot();
    g_race.rider_table[0] = {r.get(), RIDER_ROBOT};
    g_race.rider_table[1] = {other.get(), RIDER_LOCAL};
    std::mt19937 rng(4110u);
    auto uniform = [&](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng); };
    int found = 0, crossing_behind = 0, lines_only = 0;
    for (int iter = 0; iter < 3000; iter++) {
        const float heading = uniform(-PI, PI), other_heading = uniform(-PI, PI);
        const float speed = iter % 10 == 0 ? 0.0f : uniform(0, 40), other_speed = iter % 7 == 0 ? 0.0f : uniform(0, 30);
        set_velocity(r.get(), speed * std::sin(heading), 0, -speed * std::cos(heading));
        place_robot(other.get(), uniform(-40, 40), uniform(-40, 40));
        set_velocity(other.get(), other_speed * std::sin(other_heading), 0, -other_speed * std::cos(other_heading));
        SCOPED_TRACE(testing::Message() << "case " << iter);

        const ground_corners a = claimed_box(r.get()), b = claimed_box(other.get());
        bool cross = false, straddled = false;
        for (int i = 0; i < 4; i++)
            for (int j = 0; j < 4; j++) {
                cross = cross || (straddles(a, i, b, j) && straddles(b, j, a, i));
                straddled = straddled || straddles(a, i, b, j) || straddles(b, j, a, i);
            }
        robot_axes m, mo;
        robot_velocity_frame(r.get(), &m);
        robot_velocity_frame(other.get(), &mo);
        const dReal* F = dBodyGetPosition(r->body[RIDER_BODY_FRAME]);
        const dReal* O = dBodyGetPosition(other->body[RIDER_BODY_FRAME]);
        const double d[3] = {O[0] - F[0], O[1] - F[1], O[2] - F[2]};
        double ahead = 0, behind = 0;
        for (int k = 0; k < 3; k++) {
            ahead -= d[k] * m.row[2][k];
            behind += d[k] * mo.row[2][k];
        }
        const rider* expected = cross && ahead > behind ? other.get() : nullptr;
        found += expected != nullptr;
        crossing_behind += cross && !expected;
        lines_only += straddled && !cross;

        ASSERT_EQ(robot_rider_in_the_way(r.get(), &m), expected);
        robot_field_remember(1);
        ASSERT_EQ(robot_rider_in_the_way(r.get(), &m), expected) << "from the field memory";
        robot_field_remember(0);
    }
    EXPECT_GT(found, 100);
    EXPECT_GT(crossing_behind, 100);
    EXPECT_GT(lines_only, 100) << "a side's line across the other box without its side";
    g_race.rider_table[0] = g_race.rider_table[1] = {};
}

TEST_F(RobotDrive, NearestRiderHeadingAgainstTheAxis)
{
    robot_ptr other = bare_robot(20, 0);
    g_race.rider_table[0] = {r.get(), RIDER_ROBOT};
    g_race.rider_table[1] = {other.get(), RIDER_LOCAL};
    const float axis[3] = {1, 0, 0};
    set_velocity(other.get(), -10, 0, 0);
    EXPECT_FLOAT_EQ(robot_rider_ahead(r.get(), 1, axis), 20.0f);
    EXPECT_EQ(robot_rider_ahead(r.get(), -1, axis), 1000.0f) << "not on that side";
    set_velocity(other.get(), 10, 0, 0);
    EXPECT_EQ(robot_rider_ahead(r.get(), 1, axis), 1000.0f) << "heading the same way";
}

}  // namespace
