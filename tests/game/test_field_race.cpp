// Whole races on the generated starter track as race_start lines them up,
// robots on the novice lines: the grid stands behind its raised gate and
// clear of it, the gate falls at the drop and the field rides over it, six
// robots reach the first timing gate together and finish, two bikes pressed
// into each other come apart, a player on the throttle against his piece
// before the drop leaves with the field, and in a time trial a rider rides
// through the gate's place, also after a race left before its drop; forty
// robots, one at each piece of the gate, reach the first timing gate within
// 20 s of their first, finish and never lock together. Too slow under the
// sanitizers, these run from an optimised tree (label "field").
// Pictures of the start before and after the drop and of the finished
// race's results go to pictures/.
#include "bike/contact_rider.h"
#include "bike/contact_set.h"
#include "bike/physics_world.h"
#include "bike/race_session.h"
#include "bike/rider.h"
#include "bike/rider_controls.h"
#include "bike/rider_gates.h"
#include "core/game_globals.h"
#include "core/image_png.h"
#include "game/race/race.h"
#include "game/settings/config.h"
#include "game/settings/game_lists.h"
#include "game/view/hud.h"
#include "game/view/scene.h"
#include "game/view/ui_frame.h"
#include "platform/truv_array.h"
#include "platform/truv_window.h"
#include "qv_test.h"
#include "tests/game/menu_gl_window.h"
#include "tests/game/race_riders.h"
#include "track/terrain_query.h"
#include "track/terrain_update.h"
#include "track/timing_gates.h"
#include "track/track_globals.h"
#include "track/track_loader.h"
#include "track/track_objects.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

const int TICKS_PER_SECOND = 128;
// Two racing riders' frames may come nearer than this, but not for longer.
const float CLOSE = 2.5f;
const int32_t CLOSE_TICKS = 3 * TICKS_PER_SECOND;

float distance(const dReal* p, const dReal* q)
{
    float d[3] = {float(p[0] - q[0]), float(p[1] - q[1]), float(p[2] - q[2])};
    return std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
}

float speed(const rider* r)
{
    const dReal* v = dBodyGetLinearVel(r->body[RIDER_BODY_FRAME]);
    return float(std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]));
}

rider* slot(int s)
{
    return g_race.rider_table[s].r;
}

// The slot of a field's first rider, and its i-th rider.
int field_from = 0;
rider* racer(int i)
{
    return slot(field_from + i);
}

// New Race's default line-up: Gates 18 to 23, the middle of the gate.
const int NEW_RACE_FIRST_SLOT = 17;

const statue* piece_statue(int k)
{
    return static_cast<const statue*>(truv_array_at(&track_statues, start_gate[k].statue_index));
}

// A piece's forward axis on the ground: (sin, cos) of its heading, which
// points from the piece back toward its riders.
void piece_forward(int k, float* fx, float* fz)
{
    *fx = std::sin(start_gate[k].heading);
    *fz = std::cos(start_gate[k].heading);
}

// What a field did from the drop on, measured every step.
struct field_record {
    std::vector<int32_t> first_gate;  // tick of the first timing gate passed, -1 = none
    int crashed = 0;                  // riders that crashed at least once
    int finished = 0;                 // riders with two laps done
    int32_t longest_close = 0;        // the longest run of steps two racing riders stayed close
    int close_a = -1, close_b = -1;   // that pair
};

class FieldRace : public testing::Test {
protected:
    static window* win;

    static void SetUpTestSuite()
    {
        win = menu_gl_window("Field race");
        if (!win)
            return;
        physics_world_create();
        game_list_tracks();
        race_fill_bike_hooks();
        g_settings.step_length = 1.0 / TICKS_PER_SECOND;
    }
    static void TearDownTestSuite()
    {
        track_free();
        track_set_folder(nullptr);
    }
    void SetUp() override
    {
        if (!win)
            GTEST_FAIL() << "no OpenGL window or game data (is DISPLAY set?)";
        ui_choice_set_by_name(&cfg_track, "Starter Loop");
    }
    void TearDown() override
    {
        race_free_all_riders();
    }

    // n robots from slot `from` on, two laps, novice lines.
    static void start_robots(int n, int from = 0)
    {
        int32_t lineup[LINEUP_SLOTS] = {};
        std::fill(lineup + from, lineup + from + n, int32_t(LINEUP_ROBOT));
        field_from = from;
        ASSERT_EQ(race_start(lineup, 0, 0, 0, 2, 0), 1);
        ASSERT_GT(start_gate_count, 0) << "the starter has a starting gate";
    }

    // Races the field's n robots until the step `until` returns true or
    // `seconds` after the drop have passed.
    template <typename Until>
    static field_record race(int n, double seconds, Until until)
    {
        field_record out;
        std::vector<int32_t> close(size_t(n) * size_t(n), 0);
        const int32_t end = g_race.start_tick + int32_t(seconds * TICKS_PER_SECOND);
        while (g_race.tick < end && !until()) {
            race_step();
            for (int i = 0; i < n; i++) {
                const rider* a = racer(i);
                const dReal* p = dBodyGetPosition(a->body[RIDER_BODY_FRAME]);
                for (int j = i + 1; j < n; j++) {
                    const rider* b = racer(j);
                    int32_t& run = close[size_t(i) * size_t(n) + size_t(j)];
                    // Riders done with their race may stand together.
                    bool racing = rider_get_laps_completed(a) < 2 && rider_get_laps_completed(b) < 2;
                    run = racing && distance(p, dBodyGetPosition(b->body[RIDER_BODY_FRAME])) < CLOSE ? run + 1 : 0;
                    if (run > out.longest_close) {
                        out.longest_close = run;
                        out.close_a = field_from + i;
                        out.close_b = field_from + j;
                    }
                }
            }
        }
        for (int i = 0; i < n; i++) {
            out.first_gate.push_back(rider_get_gate_tick(racer(i), 0));
            out.crashed += racer(i)->crash_count > 0;
            out.finished += rider_get_laps_completed(racer(i)) >= 2;
        }
        return out;
    }

    static bool all_through_first_gate(int n)
    {
        for (int i = 0; i < n; i++)
            if (rider_get_gate_tick(racer(i), 0) < 0)
                return false;
        return true;
    }

    // Seconds from the first rider's passing of the first timing gate to
    // the last one's; a rider that never passed it counts as passing now.
    static double first_gate_spread(const field_record& f)
    {
        int32_t first = g_race.tick, last = 0;
        for (int32_t t : f.first_gate) {
            int32_t at = t < 0 ? g_race.tick : t;
            first = std::min(first, at);
            last = std::max(last, at);
        }
        return double(last - first) / TICKS_PER_SECOND;
    }

    // Forty robots, one at each piece of the gate, race two laps, until all
    // are done or 7 minutes after the drop. About 40 s of an optimised
    // build's time.
    static field_record forty_robot_race()
    {
        const int n = 40;
        start_robots(n);
        EXPECT_EQ(start_gate_count, n);
        return race(n, 7 * 60.0, [&] {
            for (int i = 0; i < n; i++)
                if (rider_get_laps_completed(racer(i)) < 2)
                    return false;
            return true;
        });
    }

    // The view of the gate from the course ahead of it, back at the grid, or
    // from behind and above the grid along the course; drawn with the
    // display's overlay (the results board) when asked, saved as a picture.
    static void picture(const char* name, bool from_ahead, bool overlay)
    {
        float cx = 0, cz = 0, fx, fz;
        for (int k = 0; k < start_gate_count; k++) {
            cx += piece_statue(k)->x / float(start_gate_count);
            cz += piece_statue(k)->z / float(start_gate_count);
        }
        piece_forward(0, &fx, &fz);
        const float back = from_ahead ? -22.0f : 21.0f, high = from_ahead ? 5.0f : 11.0f;
        float eye[3] = {cx + back * fx, 0, cz + back * fz};
        eye[1] = terrain_height_at(track_terrain, eye[0], eye[2]) + high;
        const float along = from_ahead ? 0.94f : -0.87f, down = from_ahead ? -0.34f : -0.5f;
        float look[3] = {fx * along, down, fz * along};
        float right[3] = {-look[2], 0, look[0]};
        float n = std::sqrt(right[0] * right[0] + right[2] * right[2]);
        right[0] /= n;
        right[2] /= n;
        float up[3] = {right[1] * look[2] - right[2] * look[1], right[2] * look[0] - right[0] * look[2],
                       right[0] * look[1] - right[1] * look[0]};
        const float m[9] = {right[0], up[0], -look[0], right[1], up[1], -look[1], right[2], up[2], -look[2]};

        screen_state.width = MENU_WINDOW_W;
        screen_state.height = MENU_WINDOW_H;
        ASSERT_NE(truv_frame_begin(win), nullptr);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        scene_set_projection(MENU_WINDOW_W, MENU_WINDOW_H, cfg_fov.value);
        scene_render(eye, m, cfg_fov.value, -1);
        if (overlay)
            hud_draw_overlay(g_race.viewed_slot);
        std::vector<uint8_t> px(size_t(MENU_WINDOW_W) * MENU_WINDOW_H * 3);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, MENU_WINDOW_W, MENU_WINDOW_H, GL_RGB, GL_UNSIGNED_BYTE, px.data());
        truv_frame_end(win);
        std::string dir = qv_test_pictures_dir();
        EXPECT_EQ(img_write_png_rgb((dir + "/" + name).c_str(), px.data(), MENU_WINDOW_W, MENU_WINDOW_H), 1);
    }
};
window* FieldRace::win = nullptr;

// Each rider at its grid place faces the course behind its own piece: the
// raised piece stands just ahead of the front wheel without touching the
// bike, and the bike moved on by a foot and a half runs into it; fallen, it
// lies flat where the bike rolls over it untouched by anything but tyres.
TEST_F(FieldRace, TheGridStandsBehindItsRaisedPiecesClearOfThem)
{
    start_robots(1);  // loads the track, and with it the gate
    start_robots(start_gate_count);
    race_step();  // the pieces take their raised pose
    for (int k = 0; k < start_gate_count; k++) {
        SCOPED_TRACE(k);
        rider* r = slot(k);
        statue* st = const_cast<statue*>(piece_statue(k));
        const float at[3] = {st->x, st->y, st->z};
        float fx, fz;
        piece_forward(k, &fx, &fz);
        // The front wheel lies between the frame and the piece.
        const dReal* frame = dBodyGetPosition(r->body[RIDER_BODY_FRAME]);
        const dReal* wheel = dBodyGetPosition(r->body[RIDER_BODY_FRONT_WHEEL]);
        auto back_of_piece = [&](const dReal* p) { return float((p[0] - at[0]) * fx + (p[2] - at[2]) * fz); };
        EXPECT_GT(back_of_piece(frame), back_of_piece(wheel));
        EXPECT_GT(back_of_piece(wheel) - r->front_contact.ring_radius - r->front_contact.tube_radius, 0.0f);
        EXPECT_LT(back_of_piece(wheel), 6.0f) << "right behind it";

        wheel_contact front = r->front_contact, rear = r->rear_contact;
        EXPECT_EQ(contact_rider_shape(r, st->shape, nullptr, at, st->orientation, CONTACT_MODE_DETECT, 0), 0)
            << "clear of the raised piece";
        rider_translate(r, -1.5f * fx, 0.0f, -1.5f * fz);
        int bits = contact_rider_shape(r, st->shape, nullptr, at, st->orientation, CONTACT_MODE_DETECT, 0);
        EXPECT_EQ(bits, CONTACT_PART_FRONT_WHEEL) << "the raised piece stops the front wheel, and nothing else";

        // Fallen: the whole bike rolled on over the piece touches nothing of it.
        float placed[9];
        track_object_orient(placed, st->x, st->z, st->heading);
        for (float on : {1.5f, 1.5f, 1.5f}) {
            rider_translate(r, -on * fx, 0.0f, -on * fz);
            bits = contact_rider_shape(r, st->shape, nullptr, at, placed, CONTACT_MODE_DETECT, 0);
            EXPECT_EQ(bits & ~(CONTACT_PART_FRONT_WHEEL | CONTACT_PART_REAR_WHEEL), 0) << "only tyres meet it";
        }
        r->front_contact = front;
        r->rear_contact = rear;
    }
}

// Six robots where New Race lines them up, in the middle of the gate: the
// gate stands until the drop and lies flat a second after it, every robot
// passes the first timing gate within 10 s of the first, and all six finish
// the two laps to the final results.
TEST_F(FieldRace, SixRobotsReachTheFirstTimingGateTogetherAndFinish)
{
    const int n = 6;
    start_robots(n, NEW_RACE_FIRST_SLOT);
    terrain_update_all(track_terrain);
    race(n, -1.0, [] { return false; });
    for (int k = 0; k < start_gate_count; k++)
        EXPECT_EQ(g_race.gate_piece_lift[k], 1.0f) << "up before the drop: " << k;
    picture("field_race_before_drop.png", true, false);
    race(n, 1.0, [] { return false; });
    for (int k = 0; k < start_gate_count; k++)
        EXPECT_EQ(g_race.gate_piece_lift[k], 0.0f) << "down a second after it: " << k;
    picture("field_race_after_drop.png", true, false);

    field_record f = race(n, 60.0, [&] { return all_through_first_gate(n); });
    EXPECT_TRUE(all_through_first_gate(n));
    EXPECT_LE(first_gate_spread(f), 10.0);
    EXPECT_EQ(f.crashed, 0);

    f = race(n, 7 * 60.0, [] { return g_race.results_final != 0; });
    EXPECT_EQ(g_race.results_final, 1);
    EXPECT_EQ(f.finished, n);
    EXPECT_EQ(g_race.results_order_count, n);
    terrain_update_all(track_terrain);
    picture("field_race_results.png", false, true);
}

// At least 36 of the forty finish within 7 minutes of the drop, and no two
// racing riders stay within 2.5 ft of each other for more than 3 s.
TEST_F(FieldRace, FortyRobotsFinishAndNeverLockTogether)
{
    field_record f = forty_robot_race();
    EXPECT_TRUE(all_through_first_gate(40));
    EXPECT_GE(f.finished, 36);
    EXPECT_LE(f.longest_close, CLOSE_TICKS) << "riders " << f.close_a << " and " << f.close_b << " together for "
                                            << double(f.longest_close) / TICKS_PER_SECOND << " s";
}

// The same race: the last robot passes the first timing gate within 20 s of
// the first (about 8 s at this start).
TEST_F(FieldRace, FortyRobotsReachTheFirstTimingGateWithinTwentySecondsOfTheFirst)
{
    field_record f = forty_robot_race();
    EXPECT_TRUE(all_through_first_gate(40));
    EXPECT_LE(first_gate_spread(f), 20.0);
}

// A player who holds the throttle against his raised piece from the line-up
// on leaves with the field: the piece he presses still falls at the drop
// (the fall waits a moment for a wheel on it, never for good) and he is 40 ft
// past it within 6 s.
TEST_F(FieldRace, APlayerOnTheThrottleBeforeTheDropLeavesWithTheField)
{
    const int n = 6, player = 2;
    int32_t lineup[LINEUP_SLOTS] = {};
    std::fill(lineup + NEW_RACE_FIRST_SLOT, lineup + NEW_RACE_FIRST_SLOT + n, int32_t(LINEUP_ROBOT));
    lineup[NEW_RACE_FIRST_SLOT + player] = LINEUP_HUMAN;
    field_from = NEW_RACE_FIRST_SLOT;
    ASSERT_EQ(race_start(lineup, 0, 0, 0, 2, 0), 1);
    ASSERT_EQ(g_race.rider_table[NEW_RACE_FIRST_SLOT + player].kind, RIDER_LOCAL);
    rider* r = racer(player);
    const dReal* p = dBodyGetPosition(r->body[RIDER_BODY_FRAME]);
    int k = 0;
    for (int j = 1; j < start_gate_count; j++) {
        const statue* a = piece_statue(j);
        const statue* b = piece_statue(k);
        if (std::hypot(a->x - p[0], a->z - p[2]) < std::hypot(b->x - p[0], b->z - p[2]))
            k = j;
    }
    const statue* st = piece_statue(k);
    float fx, fz;
    piece_forward(k, &fx, &fz);
    auto past = [&] { return -float((p[0] - st->x) * fx + (p[2] - st->z) * fz); };

    bool pressed = false;
    const int32_t end = g_race.start_tick + 6 * TICKS_PER_SECOND;
    while (g_race.tick < end && past() < 40.0f) {
        rider_set_throttle(r, 1.0f);
        rider_set_clutch(r, 1.0f);
        rider_set_front_brake(r, 0.0f);
        rider_set_rear_brake(r, 0.0f);
        race_step();
        pressed = pressed || (st->contact_tick == g_race.tick - 1 && g_race.tick <= g_race.start_tick);
    }
    EXPECT_TRUE(pressed) << "the front wheel against the raised piece before the drop";
    EXPECT_EQ(g_race.gate_piece_lift[k], 0.0f) << "the piece he pressed is down";
    EXPECT_GE(past(), 40.0f) << "away from the gate within 6 s of the drop";
}

// A time trial after a race left before its drop: the pieces lie as placed
// and a rider ridden along the course over them never slows.
TEST_F(FieldRace, ATimeTrialRiderRidesThroughTheGatesPlace)
{
    start_robots(6);
    for (int t = 0; t < 64; t++)
        race_step();
    ASSERT_EQ(race_start(nullptr, 0, 0, 0, 1000, 0), 1);
    for (int k = 0; k < start_gate_count; k++) {
        float placed[9];
        const statue* st = piece_statue(k);
        track_object_orient(placed, st->x, st->z, st->heading);
        for (int i = 0; i < 9; i++)
            EXPECT_FLOAT_EQ(st->orientation[i], placed[i]) << "piece " << k;
    }

    // 60 ft behind the middle piece, facing along the course.
    rider* r = slot(0);
    const int k = start_gate_count / 2;
    const statue* st = piece_statue(k);
    float fx, fz;
    piece_forward(k, &fx, &fz);
    float x = st->x + 60.0f * fx, z = st->z + 60.0f * fz, y = terrain_height_at(track_terrain, x, z);
    for (bool touching = true; touching; y += 0.25f) {
        rider_reset(r);
        rider_rotate(r, 0.0f, 1.0f, 0.0f, start_gate[k].heading);
        rider_translate(r, x, y, z);
        touching = contact_rider_terrain(r) != 0;
        dJointGroupEmpty(contact_joint_group);
    }

    auto past = [&] {
        const dReal* p = dBodyGetPosition(r->body[RIDER_BODY_FRAME]);
        return -float((p[0] - st->x) * fx + (p[2] - st->z) * fz);
    };
    float slowest = 1e9f;
    bool touched = false;
    for (int t = 0; t < 12 * TICKS_PER_SECOND && past() < 40.0f; t++) {
        rider_set_throttle(r, 0.5f);
        rider_set_clutch(r, 1.0f);
        race_step();
        if (past() > -20.0f) {
            slowest = std::min(slowest, speed(r));
            touched = touched || st->contact_tick == g_race.tick - 1;
        }
    }
    EXPECT_GE(past(), 40.0f) << "through the gate's place";
    EXPECT_TRUE(touched) << "over the piece, not beside it";
    EXPECT_GT(slowest, 20.0f);
    EXPECT_EQ(r->crash_count, 0);
}

// Two bikes standing pressed into each other, side by side, overlapping
// front to back or crossed, with nobody steering or braking them: within
// three seconds each pair comes apart by more than half a foot (gripping
// each other, most such pairs would stand for good).
TEST_F(FieldRace, TwoRidersPressedIntoEachOtherComeApart)
{
    const int FROM = NEW_RACE_FIRST_SLOT;  // in the middle of the gate
    struct pressed_case {
        const char* what;
        float right, back, turn;  // the second bike from the first, in its axes (ft, rad)
    };
    const pressed_case cases[] = {
        {"side by side, bars and shoulders in each other", 1.5f, 0.0f, 0.0f},
        {"a wheel in the other's frame", 0.8f, 2.0f, 0.0f},
        {"crossed, a frame between tyre and fork", 1.0f, 1.0f, 0.6f},
        {"crossed the other way", 1.0f, 0.5f, 2.2f},
        {"nose under the other's seat", 0.5f, 3.0f, 0.0f},
    };
    for (const pressed_case& c : cases) {
        SCOPED_TRACE(c.what);
        start_robots(2, FROM);
        g_race.start_tick = 0;  // no robot start, no gate: two bikes on the ground
        for (int s = 0; s < 2; s++)
            g_race.rider_table[FROM + s].kind = RIDER_LOCAL;
        rider* a = racer(0);
        rider* b = racer(1);
        for (rider* r : {a, b}) {
            rider_set_front_brake(r, 0);
            rider_set_rear_brake(r, 0);
            rider_set_throttle(r, 0);
        }
        // b turned by c.turn and moved so that its frame lies where a's axes put it.
        const dReal* pa = dBodyGetPosition(a->body[RIDER_BODY_FRAME]);
        const dReal* m = dBodyGetRotation(a->body[RIDER_BODY_FRAME]);
        float want[3] = {float(pa[0] + m[0] * c.right + m[2] * c.back), float(pa[1]) + 0.3f,
                         float(pa[2] + m[8] * c.right + m[10] * c.back)};
        rider_reset(b);
        rider_rotate(b, 0, 1, 0, start_gate[0].heading + c.turn);
        const dReal* pb = dBodyGetPosition(b->body[RIDER_BODY_FRAME]);
        rider_translate(b, want[0] - float(pb[0]), want[1] - float(pb[1]), want[2] - float(pb[2]));

        auto apart = [&] {
            return distance(dBodyGetPosition(a->body[RIDER_BODY_FRAME]), dBodyGetPosition(b->body[RIDER_BODY_FRAME]));
        };
        race_step();
        float before = apart();
        for (int t = 0; t < 3 * TICKS_PER_SECOND; t++)
            race_step();
        EXPECT_GT(apart(), before + 0.6f);
        EXPECT_EQ(a->crash_count + b->crash_count, 0);
    }
}

}  // namespace
