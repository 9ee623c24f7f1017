// Robots racing on the generated starter track, headless: eight robots of
// the four personalities wait at the middle of the gate, launch at the gate drop and
// ride the shipped expert lines for two laps, every race tick in the race
// step's order (contacts with the track and between riders, one world
// step, the group emptied, then per slot the robot step, the rider step
// and the gate update). Every robot must finish within the race-time bound,
// and a race from the same start must repeat an earlier one bit for bit
// (compared over the start, the launch and the first gate, where the
// riders still ride close together). And one robot on a real bike, driven
// alone, for the throttle's shaping around a grip limit.
#include "bike/bike_hooks.h"
#include "bike/contact_pair.h"
#include "bike/lines.h"
#include "bike/lines_analysis.h"
#include "bike/lines_file.h"
#include "bike/rider_gate_update.h"
#include "bike/rider_gates.h"
#include "bike/robot_drive.h"
#include "bike/robot_step.h"
#include "core/rand.h"
#include "ride_fixture.h"
#include "track/terrain_files.h"
#include "track/timing_gates.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace {

const int ROBOTS = 8;
const int LAPS = 2;
// Two laps of the starter loop take well under two minutes at expert
// speed; the bound leaves room for a crash or two on the way.
const int RACE_TICKS_LIMIT = 128 * 300;
const int REPEAT_TICKS = 128 * 32;
const int32_t STARTER_TICK = 5 * 128;
const int32_t START_TICK = 13 * 128;
const char* const PERSONALITIES[] = {"orun", "vexa", "tolk", "tester"};
char g_starter[] = "starter";

// The running order as the race ranks it: more gates first, then the earlier
// last gate, then the lower slot.
void rank_riders()
{
    int n = 0;
    for (int s = 0; s < RIDER_SLOTS; s++) {
        const rider* r = g_race.rider_table[s].r;
        if (!r)
            continue;
        int32_t last = r->gates_passed > 0 ? rider_gate_tick(r, r->gates_passed - 1) : 0;
        g_race.running_order[n++] = {s, r->gates_passed, last};
    }
    std::stable_sort(g_race.running_order, g_race.running_order + n, [](const order_entry& a, const order_entry& b) {
        if (a.gates != b.gates)
            return a.gates > b.gates;
        return a.last_tick < b.last_tick;
    });
    g_race.running_order_count = n;
}

struct race_result {
    std::vector<std::vector<int32_t>> gate_ticks;
    std::vector<int32_t> finished;
    std::vector<float> frame;  // every robot's frame position and velocity at the end
    int ticks = 0;
};

class RobotRace : public Ride {
public:
    std::unique_ptr<terrain> starter;

    void SetUp() override
    {
        Ride::SetUp();
        if (HasFatalFailure() || IsSkipped())
            return;
        starter.reset(new terrain);
        terrain_reset(starter.get());
        ASSERT_EQ(terrain_load(starter.get(), "@starter", TERRAIN_TEX_SOFT), 1);
        track_terrain = starter.get();
        track_folder = g_starter;
        track_read_timing_gates(track_file_name("timing_gates").c_str());
        ASSERT_GT(line_store_rows, 0);
        g_bike_hooks.race_update_results = rank_riders;
    }
    void TearDown() override
    {
        g_bike_hooks.race_update_results = nullptr;
        for (rider_slot& s : g_race.rider_table)
            s.r = nullptr;
        g_race.running_order_count = 0;
        g_race.finish_lap = RACE_LAP_OPEN;
        Ride::TearDown();
        riders.clear();
        track_free_timing_gates();
        track_folder = nullptr;
        if (starter)
            terrain_free(starter.get());
    }

    // The line set read afresh, as race start reads it.
    void read_lines()
    {
        for (int k = 0; k < line_store_rows * LINE_SLOTS; k++)
            lines_slot_clear(&line_store[k]);
        line_id_counter = 0;
        line_set = 2;
        ASSERT_EQ(lines_read_file(lines_set_file(line_set)), line_store_rows);
        lines_analyze();
    }

    // Eight robots at the middle places of the starting gate, facing along
    // the course: each frame a foot and a half behind where the first
    // segment's line from its place starts, as the grid stands them.
    void line_up()
    {
        const timing_gate& finish = track_gates[lap_gates[lap_first_count - 1] % LAP_GATE_NO_SWITCH];
        const float dx = finish.direction[0], dz = finish.direction[2];
        const float heading = std::atan2(-dx, -dz);
        int places = 0;
        while (places < LINE_SLOTS && lines_row(0)[places].point_count > 0)
            places++;
        ASSERT_GE(places, ROBOTS);
        for (int i = 0; i < ROBOTS; i++) {
            rider* r = new_rider();
            rider_reset(r);
            rider_rotate(r, 0, 1, 0, heading);
            const line_point& start = lines_row(0)[(places - ROBOTS) / 2 + i].points[0];
            place(r, start.x - 1.5f * dx, start.z - 1.5f * dz, 0.1f);
            robot_set_personality(r, PERSONALITIES[i % 4]);
            g_race.rider_table[i] = {r, RIDER_ROBOT};
        }
    }

    void race_tick()
    {
        for (rider* r : riders)
            contact_rider_track(r);
        for (size_t i = 0; i < riders.size(); i++)
            for (size_t j = i + 1; j < riders.size(); j++)
                contact_rider_rider(riders[i], riders[j], 0);
        dWorldStep(physics_world, g_settings.step_length);
        dJointGroupEmpty(contact_joint_group);
        for (int s = 0; s < RIDER_SLOTS; s++) {
            rider* r = g_race.rider_table[s].r;
            if (!r)
                continue;
            robot_step(r);
            rider_step(r, 1);
            rider_update_gates(r);
        }
        g_race.tick++;
    }

    race_result race(int ticks_limit = RACE_TICKS_LIMIT)
    {
        rand_seed(19);
        read_lines();
        g_race.tick = 0;
        g_race.starter_tick = STARTER_TICK;
        g_race.start_tick = START_TICK;
        g_race.finish_lap = LAPS;
        g_race.running_order_count = 0;
        line_up();
        race_result out;
        auto all_finished = [&] {
            for (const rider* r : riders)
                if (!r->finished)
                    return false;
            return true;
        };
        while (g_race.tick < ticks_limit && !all_finished())
            race_tick();
        out.ticks = g_race.tick;
        for (const rider* r : riders) {
            const int32_t* t = static_cast<const int32_t*>(r->gate_ticks.data);
            out.gate_ticks.emplace_back(t, t + r->gate_ticks.count);
            out.finished.push_back(r->finished);
            const dReal* p = dBodyGetPosition(r->body[RIDER_BODY_FRAME]);
            const dReal* v = dBodyGetLinearVel(r->body[RIDER_BODY_FRAME]);
            for (int k = 0; k < 3; k++) {
                out.frame.push_back(float(p[k]));
                out.frame.push_back(float(v[k]));
            }
        }
        return out;
    }

    void free_riders()
    {
        dJointGroupEmpty(contact_joint_group);
        for (rider* r : riders)
            rider_free(r);
        riders.clear();
        for (rider_slot& s : g_race.rider_table)
            s.r = nullptr;
    }
};

TEST_F(RobotRace, EightRobotsFinishTwoLaps)
{
    const race_result result = race();
    const int gates = lap_first_count + (LAPS - 1) * lap_normal_count;
    for (size_t i = 0; i < result.finished.size(); i++) {
        EXPECT_EQ(result.finished[i], 1) << "robot " << i << " finishes within the bound";
        EXPECT_GE(riders[i]->gates_passed, gates) << "robot " << i;
        EXPECT_EQ(rider_get_laps_completed(riders[i]), LAPS) << "robot " << i;
        EXPECT_GT(rider_get_lap_time(riders[i], 2), 0.0f) << "robot " << i << " rode the second lap whole";
    }
    EXPECT_LT(result.ticks, RACE_TICKS_LIMIT);
}

TEST_F(RobotRace, ASecondRaceRepeatsTheFirstBitForBit)
{
    const race_result first = race(REPEAT_TICKS);
    int through = 0;
    for (const rider* r : riders)
        through += r->gates_passed >= 1;
    EXPECT_GE(through, ROBOTS - 2) << "the field is through the first gate";
    free_riders();
    const race_result second = race(REPEAT_TICKS);
    EXPECT_EQ(second.gate_ticks, first.gate_ticks);
    ASSERT_EQ(second.frame.size(), first.frame.size());
    EXPECT_EQ(std::memcmp(second.frame.data(), first.frame.data(), first.frame.size() * sizeof(float)), 0);
}

}  // namespace

namespace {

// One robot on a real bike standing on flat ground, driven by robot_drive
// alone, its line straight ahead.
class RobotRide : public Ride {
public:
    // The robot's own line straight ahead along -z at 40 ft/s from z = 580,
    // its target the fourth point, past the first gate, 100 s into the race.
    void on_line(rider* r)
    {
        robot_set_personality(r, "orun");
        g_race.tick = 100 * 128;
        for (int k = 0; k < 30; k++) {
            const line_point p = {512, 2, 580.0f - 8 * k, 40, 0};
            truv_array_append(&r->robot_line, &p);
        }
        r->point_index = 3;
        r->gates_passed = 1;
    }
};

TEST_F(RobotRide, ThrottleFallsAndRisesByAThirtySecondAfterAGripLimit)
{
    rider* r = rider_at(512, 600);
    // Settled on both wheels, a foot down.
    rider_set_dab(r, 1);
    rider_set_front_brake(r, 1);
    rider_set_rear_brake(r, 1);
    run(128);
    on_line(r);
    r->gear = 1;
    auto drive = [&] {
        r->advance_tick = g_race.tick;
        contact_rider_track(r);
        robot_drive(r);
        dJointGroupEmpty(contact_joint_group);
        g_race.tick++;
    };
    // At rest: full throttle at once (only a fall is limited), no lean asked.
    drive();
    EXPECT_EQ(r->robot_throttle, 1.0f);
    EXPECT_EQ(r->throttle, 1.0f);
    EXPECT_EQ(r->recovery, 0);
    // The line asks for a stop: the throttle falls by 1/32 a tick.
    line_point* own = static_cast<line_point*>(r->robot_line.data);
    for (int k = 0; k < 30; k++)
        own[k].speed = 0;
    for (int k = 1; k <= 4; k++) {
        drive();
        EXPECT_FLOAT_EQ(r->throttle, 1.0f - k / 32.0f) << k;
    }
    EXPECT_GT(r->front_brake, 0.0f) << "and it brakes";
    // Right after a grip limit it may only rise by 1/32 a tick; the fall is free.
    r->grip_limit_tick = g_race.tick;
    drive();
    EXPECT_EQ(r->throttle, 0.0f);
    for (int k = 0; k < 30; k++)
        own[k].speed = 40;
    for (int k = 1; k <= 3; k++) {
        drive();
        EXPECT_FLOAT_EQ(r->throttle, k / 32.0f) << k;
    }
    g_race.tick += 16;
    drive();
    EXPECT_EQ(r->throttle, 1.0f) << "0.125 s later it rises at once";
}

// Two riders heading the same way have parallel boxes, whose like sides
// never cross: a rider ahead counts where any side of its box crosses any
// side of the robot's. Ridden 30 ft/s along its line (40 ft/s asked), the
// robot brakes for a rider 12 ft ahead at 15 ft/s in its lane, straight or
// turned across it, and not for one in the next lane or behind it.
TEST_F(RobotRide, BrakesForASlowerRiderAheadInItsLane)
{
    const struct {
        const char* what;
        float right, ahead, turn;  // where the other rider's frame is and how it heads
        bool brakes;
    } cases[] = {
        {"ahead, heading the same way", 0.0f, 12.0f, 0.0f, true},
        {"ahead and a foot aside", 1.0f, 12.0f, 0.0f, true},
        {"ahead, turned across the lane", 0.0f, 12.0f, 0.6f, true},
        {"in the next lane", 6.0f, 12.0f, 0.0f, false},
        {"behind", 0.0f, -12.0f, 0.0f, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        rider* r = rider_at(512, 600, -0.05f);  // both tyres pressed into the ground
        rider* o = new_rider();
        rider_rotate(o, 0.0f, 1.0f, 0.0f, c.turn);
        place(o, 512 + c.right, 600 - c.ahead);
        g_race.rider_table[0] = {r, RIDER_ROBOT};
        g_race.rider_table[1] = {o, RIDER_LOCAL};
        on_line(r);
        r->advance_tick = g_race.tick;
        // Along its forward axis, the frame's negated third column.
        const dReal* m = dBodyGetRotation(o->body[RIDER_BODY_FRAME]);
        for (int b = 0; b < RIDER_BODIES; b++) {
            dBodySetLinearVel(r->body[b], 0, 0, -30);
            dBodySetLinearVel(o->body[b], -15 * m[2], 0, -15 * m[10]);
        }
        contact_rider_track(r);  // on the ground, where it brakes
        robot_drive(r);
        dJointGroupEmpty(contact_joint_group);
        EXPECT_EQ(r->front_brake > 0.0f, c.brakes);
        g_race.rider_table[0] = {};
        g_race.rider_table[1] = {};
        for (rider* x : riders)
            rider_free(x);
        riders.clear();
    }
}

}  // namespace
