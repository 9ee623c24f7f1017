// The game step from scripted input events: control rows and channels, the
// events a step takes by their time stamps, binding capture, the key roads
// to the menu, console and global keys, camera cycling and viewed-rider
// switching; and what the local rider is given (steering, clutch ramp,
// sticky dab, shifts) and the axis dead zones.
#include "bike/contact_rider.h"
#include "bike/physics_world.h"
#include "bike/race_session.h"
#include "bike/rider.h"
#include "core/game_globals.h"
#include "game/config.h"
#include "game/game_controls.h"
#include "game/game_frame.h"
#include "game/game_options.h"
#include "game/game_step.h"
#include "game/menu.h"
#include "game/net_client.h"
#include "game/race.h"
#include "platform/truv_keys.h"
#include "tests/bike/rider_contact_fixture.h"
#include "tests/platform/input_fake_window.h"
#include "track/track_cameras.h"
#include "track/track_globals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

uint32_t key(const char* name)
{
    uint32_t code = 0;
    EXPECT_EQ(truv_binding_lookup(game_window, &code, name), 1) << name;
    return code;
}

struct StepTest : testing::Test {
    void SetUp() override
    {
        game_window = fake_window_open();
        controls_bind_all(game_window);
        for (int i = 0; i < NAV_KEYS; i++)
            truv_binding_lookup(game_window, &nav_keys[i], nav_key_names[i]);
        menu_current = MENU_NONE;
        menu_row = 0;
        paused = 0;
        camera_mode = CAM_TRACKSIDE;
        editor_mode = 0;
        net_connect_host = nullptr;
        std::free(track_folder);
        track_folder = strdup("starter");
        viewed_slot = 0;
        g_race.running_order_count = 0;
        trackside_camera = -1;
    }
    void TearDown() override
    {
        controls_end_binding();
        controls_close_all();
        fake_window_close(game_window);
        game_window = nullptr;
        std::free(track_folder);
        track_folder = nullptr;
    }

    // One event stamped at `at` seconds.
    void post(uint32_t code, int pressed, double at = 1.0)
    {
        int s = int(at);
        truv_event_post_at(game_window, code, pressed, s, int((at - s) * 1e6));
    }

    // One step that takes every event queued.
    void step() { game_run_step(10.0, 10.0); }

    float channel(int which)
    {
        float ch[CTL_CHANNELS];
        controls_sum(ch);
        return ch[which];
    }
};

TEST_F(StepTest, BoundKeysMakeTheChannels)
{
    post(key("left"), 1);
    step();
    EXPECT_EQ(channel(CTL_STEER), 1.0f);
    post(key("right"), 1);
    step();
    EXPECT_EQ(channel(CTL_STEER), 0.0f) << "left and right together";
    post(key("left"), 0);
    step();
    EXPECT_EQ(channel(CTL_STEER), -1.0f);
    post(key("up"), 1);
    post(key("down"), 1);
    post(key("n"), 1);
    post(key("x"), 1);
    step();
    EXPECT_EQ(channel(CTL_SHIFT), 0.0f) << "upshift and downshift together";
    EXPECT_EQ(channel(CTL_LEAN), -1.0f) << "lean forward";
    EXPECT_EQ(channel(CTL_THROTTLE), 1.0f);
}

TEST_F(StepTest, AStepTakesTheEventsUpToItsTime)
{
    post(key("x"), 1, 1.5);
    game_run_step(1.0, 2.0);
    EXPECT_EQ(channel(CTL_THROTTLE), 0.0f) << "stamped after the step's time";
    game_run_step(1.5, 2.0);
    EXPECT_EQ(channel(CTL_THROTTLE), 1.0f);
    post(key("x"), 0, 5.0);
    game_run_step(2.0, 2.0);
    EXPECT_EQ(channel(CTL_THROTTLE), 0.0f) << "the frame's last step takes everything";
}

TEST_F(StepTest, EscOpensAndClosesTheMenu)
{
    menu_row = 3;
    post(nav_keys[NAV_ESC], 1);
    step();
    EXPECT_EQ(menu_current, MENU_MAIN);
    EXPECT_EQ(menu_row, 0);
    post(nav_keys[NAV_ESC], 0);
    post(nav_keys[NAV_ESC], 1);
    step();
    EXPECT_EQ(menu_current, MENU_NONE);
}

TEST_F(StepTest, ChatOpensTheConsoleExceptInTheEditor)
{
    post(key("t"), 1);
    step();
    EXPECT_EQ(menu_current, MENU_CONSOLE);
    menu_current = MENU_NONE;
    camera_mode = CAM_EDITOR;
    post(key("t"), 1);
    step();
    EXPECT_EQ(menu_current, MENU_NONE);
}

TEST_F(StepTest, BindingTakesANamedKeyAndEscCancels)
{
    control_binding& b = control_bindings[BIND_THROTTLE];
    controls_start_binding(game_window, &b, nullptr);
    post('a', 1);  // a typed character has no name: the binding waits
    step();
    EXPECT_EQ(binding_in_progress, &b);
    uint32_t q = key("q");
    post(q, 1);
    step();
    EXPECT_EQ(binding_in_progress, nullptr);
    ASSERT_NE(b.key_name, nullptr);
    EXPECT_STREQ(b.key_name, truv_code_name(game_window, q));
    EXPECT_EQ(b.key_code, q);
    post(q, 1);
    step();
    EXPECT_EQ(channel(CTL_THROTTLE), 1.0f) << "the new key drives the row";

    controls_start_binding(game_window, &b, nullptr);
    post(nav_keys[NAV_ESC], 1);
    step();
    EXPECT_EQ(binding_in_progress, nullptr);
    EXPECT_EQ(menu_current, MENU_NONE) << "Esc during a binding opens no menu";
    EXPECT_EQ(b.key_code, q) << "cancelled: the binding stays";
    b.key_name = "x";
    b.key_code = key("x");
}

TEST_F(StepTest, PauseAndStep)
{
    post(key("pause"), 1);
    step();
    EXPECT_EQ(paused, 1);
    post(key("pause"), 1);
    step();
    EXPECT_EQ(paused, 0);
    // A server on this machine only: the step connects to it.
    net_connect_host = "127.0.0.1:9";
    post(key("pause"), 1);
    step();
    EXPECT_EQ(paused, 0) << "no pause with a server wanted";
    net_disconnect();
}

TEST_F(StepTest, DigitsPickTrackCameras)
{
    track_cameras_init();
    track_cameras_clear();
    track_camera cam = {};
    for (int i = 0; i < 3; i++)
        truv_array_append(&track_cameras, &cam);
    const struct {
        char digit;
        int camera;
    } cases[] = {{'9', 2}, {'1', 0}, {'0', -1}, {'3', 2}};
    for (const auto& c : cases) {
        post(uint32_t(c.digit), 1);
        step();
        EXPECT_EQ(trackside_camera, c.camera) << c.digit;
    }
    track_cameras_clear();
}

TEST_F(StepTest, TabCyclesTheCameras)
{
    const struct {
        int editor;
        int from, to;
    } cases[] = {
        {0, CAM_RIDER, CAM_FREE},  {0, CAM_FREE, CAM_TRACKSIDE}, {0, CAM_TRACKSIDE, CAM_RIDER},
        {0, CAM_DOZER, CAM_RIDER}, {1, CAM_RIDER, CAM_EDITOR},   {1, CAM_EDITOR, CAM_FREE},
    };
    for (const auto& c : cases) {
        editor_mode = c.editor;
        camera_mode = c.from;
        post('\t', 1);
        step();
        EXPECT_EQ(camera_mode, c.to) << c.from << " editor " << c.editor;
    }
    editor_mode = 0;
    std::free(track_folder);
    track_folder = nullptr;
    camera_mode = CAM_RIDER;
    post('\t', 1);
    step();
    EXPECT_EQ(camera_mode, CAM_NO_TRACK) << "without a track the title screen stays";
}

// Leaving the editor view on the fixture's flat ground: a rider the edits
// buried comes up until nothing touches, then settles back an eighth.
class LeaveEditor : public RiderContact {};

TEST_F(LeaveEditor, LiftsEveryRiderClearOfTheGround)
{
    game_window = fake_window_open();
    // The fixture's ground has no level of detail to bring up to date.
    track_terrain->error_pass_version = track_terrain->height_version;
    std::free(track_folder);
    track_folder = strdup("starter");
    editor_mode = 1;
    camera_mode = CAM_EDITOR;
    menu_current = MENU_NONE;
    paused = 1;
    rider* r = rider_at(MID, MID, 2.0f);
    g_race.rider_table[3] = {r, RIDER_REMOTE};
    viewed_slot = 3;
    double before = dBodyGetPosition(r->body[RIDER_BODY_FRAME])[1];

    truv_event_post_at(game_window, '\t', 1, 1, 0);
    game_run_step(10.0, 10.0);
    EXPECT_EQ(camera_mode, CAM_FREE);
    double lift = dBodyGetPosition(r->body[RIDER_BODY_FRAME])[1] - before;
    EXPECT_GT(lift, 1.5) << "up by the buried depth at least";
    EXPECT_EQ(std::fmod(lift, 0.25), 0.0) << "in quarters of a foot";
    dJointGroupEmpty(contact_joint_group);
    EXPECT_EQ(contact_rider_terrain(r), 0) << "clear of the ground";
    dJointGroupEmpty(contact_joint_group);
    rider_translate(r, 0.0f, -0.25f, 0.0f);
    EXPECT_NE(contact_rider_terrain(r), 0) << "a quarter lower still touched";
    dJointGroupEmpty(contact_joint_group);

    g_race.rider_table[3] = {nullptr, RIDER_REMOTE};
    viewed_slot = 0;
    paused = 0;
    editor_mode = 0;
    camera_mode = CAM_RIDER;
    std::free(track_folder);
    track_folder = nullptr;
    fake_window_close(game_window);
    game_window = nullptr;
}

TEST_F(StepTest, NextAndPreviousBikeFollowTheRunningOrder)
{
    g_race.running_order_count = 3;
    g_race.running_order[0].slot = 7;
    g_race.running_order[1].slot = 2;
    g_race.running_order[2].slot = 5;
    viewed_slot = 2;
    game_switch_viewed(1);
    EXPECT_EQ(viewed_slot, 5);
    game_switch_viewed(1);
    EXPECT_EQ(viewed_slot, 5) << "the last stays";
    game_switch_viewed(-1);
    game_switch_viewed(-1);
    game_switch_viewed(-1);
    EXPECT_EQ(viewed_slot, 7);
    viewed_slot = 40;  // not in the order
    game_switch_viewed(-1);
    EXPECT_EQ(viewed_slot, 5);
    g_race.running_order_count = 0;
    game_switch_viewed(1);
    EXPECT_EQ(viewed_slot, 5) << "an empty order does nothing";
}

TEST(RiderInputs, SteeringDabShiftAndClutch)
{
    controls_reset_dab();
    float ch[CTL_CHANNELS] = {};
    ch[CTL_STEER] = 1.0f;  // the Left key
    rider_inputs in = controls_rider_inputs(ch, 1.0f, 1, 0, false, 1.0 / 128);
    EXPECT_EQ(in.steering, -1.0f) << "reversed steering is the default";
    EXPECT_EQ(controls_rider_inputs(ch, 1.0f, 0, 0, false, 1.0 / 128).steering, 1.0f);

    const struct {
        float shift;
        int gear;
    } shifts[] = {{1.0f, 1}, {0.5f, 0}, {-0.6f, -1}, {0.0f, 0}};
    for (const auto& s : shifts) {
        ch[CTL_SHIFT] = s.shift;
        EXPECT_EQ(controls_rider_inputs(ch, 1.0f, 1, 0, false, 1.0 / 128).shift, s.gear) << s.shift;
    }

    ch[CTL_DAB] = 1.0f;
    EXPECT_EQ(controls_rider_inputs(ch, 1.0f, 1, 1, true, 1.0 / 128).dab, 1.0f) << "a press latches";
    EXPECT_EQ(controls_rider_inputs(ch, 1.0f, 1, 1, false, 1.0 / 128).dab, 1.0f) << "held";
    ch[CTL_DAB] = 0.0f;
    EXPECT_EQ(controls_rider_inputs(ch, 1.0f, 1, 1, false, 1.0 / 128).dab, 1.0f) << "released, still latched";
    ch[CTL_DAB] = 1.0f;
    EXPECT_EQ(controls_rider_inputs(ch, 1.0f, 1, 1, true, 1.0 / 128).dab, 0.0f) << "a second press lets go";
    ch[CTL_DAB] = 0.4f;
    EXPECT_EQ(controls_rider_inputs(ch, 1.0f, 1, 0, false, 1.0 / 128).dab, 0.4f) << "not sticky";
}

TEST(RiderInputs, ClutchLetsGoAtOnceAndBitesAtFourPerSecond)
{
    float ch[CTL_CHANNELS] = {};
    const struct {
        float lever, clutch, expected;
    } cases[] = {
        {0.875f, 1.0f, 0.0f},
        {1.0f, 1.0f, 0.0f},
        {0.4375f, 1.0f, 0.5f},
        {0.0f, 0.25f, 0.28125f},
    };
    for (const auto& c : cases) {
        ch[CTL_CLUTCH] = c.lever;
        EXPECT_FLOAT_EQ(controls_rider_inputs(ch, c.clutch, 1, 0, false, 1.0 / 128).clutch, c.expected) << c.lever;
    }
    ch[CTL_CLUTCH] = 0.0f;
    float clutch = 0.0f;
    int steps = 0;
    while (clutch < 1.0f && steps < 100) {
        clutch = controls_rider_inputs(ch, clutch, 1, 0, false, 1.0 / 128).clutch;
        steps++;
    }
    EXPECT_EQ(steps, 32) << "0 to 1 in a quarter of a second";
}

TEST(Axes, DeadZonesAndRanges)
{
    const struct {
        const char* what;
        int reading;
        float min, max, value;
    } cases[] = {
        {"centred", 0, 0.0625f, 0.9375f, 0.0f},
        {"inside the dead zone", 2048, 0.0625f, 0.9375f, 0.0f},
        {"half way", 16384, 0.0625f, 0.9375f, (0.5f - 0.0625f) / 0.875f},
        {"saturated", 30720, 0.0625f, 0.9375f, 1.0f},
        {"full", 32767, 0.0625f, 0.9375f, 1.0f},
        {"pushed the other way", -16384, 0.0625f, 0.9375f, 0.0f},
        {"negative axis at -15/16", -30720, -0.0625f, -0.9375f, 1.0f},
        {"negative axis at -1/16", -2048, -0.0625f, -0.9375f, 0.0f},
        {"a range of no width binds nothing", 16384, 0.5f, 0.5f, 0.0f},
        {"a range of nan binds nothing", 16384, NAN, 1.0f, 0.0f},
    };
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(controls_axis_value(c.reading, c.min, c.max), c.value) << c.what;
}

}  // namespace
