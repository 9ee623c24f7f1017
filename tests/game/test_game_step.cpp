// The game step from scripted input events: control rows and channels, the
// events a step takes by their time stamps, binding capture, the key roads
// to the menu, console and global keys, camera cycling and viewed-rider
// switching; a click read where the pointer was when its button went down;
// and what the local rider is given (steering, clutch ramp, sticky dab,
// shifts) and the axis dead zones.
#include "bike/contact_rider.h"
#include "bike/physics_world.h"
#include "bike/race_session.h"
#include "bike/rider.h"
#include "core/game_globals.h"
#include "game/game_frame.h"
#include "game/game_hooks.h"
#include "game/game_step.h"
#include "game/net/net_client.h"
#include "game/race/race.h"
#include "game/settings/bike_setup.h"
#include "game/settings/config.h"
#include "game/settings/game_controls.h"
#include "game/settings/game_controls_test.h"
#include "game/settings/option_values.h"
#include "game/ui/menu.h"
#include "game/view/camera.h"
#include "platform/truv_axis.h"
#include "platform/truv_keys.h"
#include "platform/truv_strpool.h"
#include "tests/bike/rider_contact_fixture.h"
#include "tests/platform/input_fake_window.h"
#include "track/track_cameras.h"
#include "track/track_globals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

namespace {

// Needs game_window open, since the name is looked up in that window. An unknown name fails the
// test and prints the name, but the test runs on with whatever code holds, which starts as 0.
uint32_t key(const char* name)
{
    uint32_t code = 0;
    EXPECT_EQ(truv_binding_lookup(game_window, &code, name), 1) << name;
    return code;
}

// The game state these tests touch is global, so SetUp puts each piece back to a known value and
// no test depends on the one before. The window has to be opened first: both the control bindings
// and the navigation keys are looked up in it.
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
        // The folder name is heap memory owned by this global, so the old string is freed before a
        // strdup copy replaces it. TearDown frees it again and leaves null, which the next free
        // accepts.
        std::free(track_folder);
        track_folder = strdup("starter");
        viewed_slot = 0;
        g_race.running_order_count = 0;
        trackside_camera = -1;
    }
    void TearDown() override
    {
        // A test that stops half way can leave a binding capture running, so it is ended here. The
        // controls are closed while the window they were bound in still exists.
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
        // The stamp is split into whole seconds and microseconds: 1.5 becomes 1 and 500000. The
        // default of 1.0 lies well before the 10.0 that step() runs to.
        int s = int(at);
        truv_event_post_at(game_window, code, pressed, s, int((at - s) * 1e6));
    }

    // One step that takes every event queued.
    void step() { game_run_step(10.0, 10.0); }

    // Sums the bindings anew on each call, so it shows the keys as the last step left them. The
    // array starts uninitialised and relies on controls_sum to fill the entry read.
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
    // Left is still held from the step before, as a key stays down until its release is taken. Its
    // +1 and the -1 of Right add up to 0, and letting go of Left then leaves -1.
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

// The first argument of game_run_step is the step's own time, the second the end of the frame. The
// event at 1.5 waits through the step to 1.0 and is taken by the step to 1.5, so the bound is
// inclusive.
TEST_F(StepTest, AStepTakesTheEventsUpToItsTime)
{
    post(key("x"), 1, 1.5);
    game_run_step(1.0, 2.0);
    EXPECT_EQ(channel(CTL_THROTTLE), 0.0f) << "stamped after the step's time";
    game_run_step(1.5, 2.0);
    EXPECT_EQ(channel(CTL_THROTTLE), 1.0f);
    // Stamped later than both times of the next step. It is still taken, because that step's time
    // equals the frame's end and nothing may be left over for want of another step.
    post(key("x"), 0, 5.0);
    game_run_step(2.0, 2.0);
    EXPECT_EQ(channel(CTL_THROTTLE), 0.0f) << "the frame's last step takes everything";
}

TEST_F(StepTest, EscOpensAndClosesTheMenu)
{
    // A row other than 0, so that the check below proves that opening the menu moves the focus
    // back to the top.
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

// The pointer where the test puts it, read through a "cursor" device of the
// fake window: where the pointer is when the step fetches a button, which
// can be elsewhere than where the frame last read it.
int test_pointer[2];

int pointer_ready(input_device*)
{
    return 1;
}
void pointer_nothing(input_device*) {}
// Index 0 gives x and any other index gives y, matching the axis numbers in the cursor-x and
// cursor-y aliases.
int pointer_read(input_device*, int index)
{
    return test_pointer[index ? 1 : 0];
}

// Adds a pointer device to the fake window. The device is handed over by address, so it has to
// outlive the window; as a fixture member it does, because the base TearDown closes the window
// before the fixture is destroyed.
struct PointerStep : StepTest {
    input_device cursor{};

    void SetUp() override
    {
        StepTest::SetUp();
        // The owner and the interned name come first, since the device's id is made from them.
        cursor.owner = game_window;
        cursor.name = truv_str_intern("cursor");
        cursor.id = truv_device_make_id(game_window, cursor.name);
        cursor.axis_count = 2;
        cursor.ops = {pointer_ready, pointer_ready, pointer_nothing, pointer_read, pointer_nothing, pointer_nothing};
        truv_device_add(game_window, &cursor);
        truv_alias_add("cursor-x", "cursor.axis[0]");
        truv_alias_add("cursor-y", "cursor.axis[1]");
        // As window open names the window's mouse buttons.
        truv_alias_add("cursor-left", "Mouse Left");
        // Looked up again here because the base SetUp resolved the navigation keys before this
        // alias existed. The second assertion makes sure that the posted code is the real left
        // button.
        ASSERT_EQ(truv_binding_lookup(game_window, &nav_keys[NAV_CURSOR_LEFT], "cursor-left"), 1);
        ASSERT_EQ(nav_keys[NAV_CURSOR_LEFT], uint32_t(EV_MOUSE_LEFT));
        cursor_x_axis = truv_axis_open(game_window, "cursor-x");
        cursor_y_axis = truv_axis_open(game_window, "cursor-y");
        ASSERT_TRUE(cursor_x_axis && cursor_y_axis);
        mouse_left_held = 0;
        menu_screen_changed = 0;
    }
    void TearDown() override
    {
        // The axes were opened on the window, so they are closed before the base closes it. The
        // globals are nulled so that no later test reads a closed axis.
        truv_axis_close(cursor_x_axis);
        truv_axis_close(cursor_y_axis);
        cursor_x_axis = cursor_y_axis = nullptr;
        menu_current = MENU_NONE;
        StepTest::TearDown();
    }

    // The screen's rows laid out 20 pixels apart, 400 wide, and the frame's
    // read of the pointer at the centre of row `hovered`, which it focused.
    void show(int32_t screen, int hovered)
    {
        menu_current = screen;
        ui_rect* const* list = menu_hit_list(screen);
        // The hit list ends with a null pointer and points at the menu's own rectangles, so
        // writing through it stands in for drawing. Row 24, for example, spans y 480 to 500 and
        // its centre is 490.
        for (int i = 0; list[i]; i++)
            *list[i] = ui_rect{0, 20 * i, 400, 20 * i + 20};
        point_at(200, 20 * hovered + 10);
        game_follow_mouse();
        ASSERT_EQ(menu_row, hovered);
    }
    static void point_at(int x, int y)
    {
        test_pointer[0] = x;
        test_pointer[1] = y;
    }
    // The pointer moves and the button goes down and up, all after the
    // frame's read of the pointer: one step takes the click.
    void click_at(int x, int y)
    {
        // game_follow_mouse is deliberately not called between the move and the press:
        // screen_state still holds the old position, and the step itself must read the pointer
        // again.
        point_at(x, y);
        post(nav_keys[NAV_CURSOR_LEFT], 1);
        post(nav_keys[NAV_CURSOR_LEFT], 0);
        step();
    }
};

TEST_F(PointerStep, AClickActsOnTheRowUnderThePointerEvenInTheFrameItMovedIn)
{
    // Bike Setup: Lean Indicator (row 24) hovered, then a click on Sticky
    // Sit/Dab (row 21).
    cfg_lean_indicator.value = CFG_NO;
    // Both choices start at No, so a click that stepped the wrong one would show. The click at y
    // 430 lies in row 21, which spans 420 to 440, while the focus is still on row 24.
    cfg_sticky_dab.value = CFG_NO;
    show(MENU_BIKE_SETUP, 24);
    click_at(200, 21 * 20 + 10);
    EXPECT_EQ(menu_row, 21);
    EXPECT_EQ(cfg_sticky_dab.value, CFG_YES) << "the clicked choice stepped";
    EXPECT_EQ(cfg_lean_indicator.value, CFG_NO) << "the row hovered before kept its value";
    EXPECT_EQ(mouse_left_held, 0);

    // New Race: Record Demo (row 3) hovered, then a click a quarter along the
    // Laps slider's bar (row 6).
    cfg_record.value = CFG_YES;
    // With the bar from 100 to 300, a click at x 150 is 50/200 = 0.25 of the way. A quarter of 50
    // laps is 12.5, which the slider's step turns into 13.
    cfg_laps.bar_x0 = 100;
    cfg_laps.bar_x1 = 300;
    show(MENU_NEW_RACE, 3);
    click_at(150, 6 * 20 + 10);
    EXPECT_EQ(menu_row, 6);
    EXPECT_EQ(cfg_laps.value, 13.0) << "a quarter of 0..50, to the step";
    EXPECT_EQ(cfg_record.value, CFG_YES);

    // Then Back (row 0): the button takes the click.
    click_at(200, 10);
    EXPECT_EQ(menu_current, MENU_MAIN);
    EXPECT_EQ(cfg_record.value, CFG_YES);
}

TEST_F(PointerStep, TheEditorGetsThePointerWhereItWasAtEachPress)
{
    // Where the pointer was at each press the editor got, by code.
    static std::vector<std::pair<uint32_t, std::pair<int, int>>> pressed_at;
    // The list is static because the hook below is a lambda without captures and can reach it only
    // that way. Static storage also outlives one run of the test, hence the clear.
    pressed_at.clear();
    // The whole hook table is copied and put back before the final check, so no later test calls
    // into this lambda.
    const game_hooks kept = g_game_hooks;
    g_game_hooks.ed_handle_event = [](uint32_t code, int pressed) {
        if (pressed)
            pressed_at.push_back({code, {screen_state.mouse_x, screen_state.mouse_y}});
        return 1;
    };
    menu_current = MENU_NONE;
    camera_mode = CAM_EDITOR;
    // The frame reads the pointer here, at a place where no press happens. If 700, 500 turned up
    // in the list, a press would have been given the frame's stale position.
    point_at(700, 500);
    game_follow_mouse();
    click_at(450, 200);
    point_at(300, 100);
    post('d', 1);
    step();
    g_game_hooks = kept;
    using press = std::pair<uint32_t, std::pair<int, int>>;
    EXPECT_EQ(pressed_at, (std::vector<press>{{nav_keys[NAV_CURSOR_LEFT], {450, 200}}, {'d', {300, 100}}}))
        << "the brush starts where the button went down, the key acts where the pointer is";
}

TEST_F(StepTest, ChatOpensTheConsoleExceptInTheEditor)
{
    post(key("t"), 1);
    step();
    EXPECT_EQ(menu_current, MENU_CONSOLE);
    menu_current = MENU_NONE;
    // The menu was closed by hand just before, so only the camera differs from the first half: the
    // same key must now leave it closed.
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
    // The code looked up by name differs in kind from the plain character posted above: it has a
    // name that can be stored in the binding, so the capture accepts it.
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
    // control_bindings is global, so the throttle row gets back the key that other tests press for
    // it.
    b.key_name = "x";
    b.key_code = key("x");
}

TEST_F(StepTest, PauseAndStep)
{
    post(key("pause"), 1);
    step();
    EXPECT_EQ(paused, 1);
    // Each press event toggles the pause, even though no release was posted in between.
    post(key("pause"), 1);
    step();
    EXPECT_EQ(paused, 0);
    // A server on this machine only: the step connects to it.
    net_connect_host = "127.0.0.1:9";
    post(key("pause"), 1);
    step();
    EXPECT_EQ(paused, 0) << "no pause with a server wanted";
    // Ends the connection the step began, so that it does not reach into the next test. SetUp
    // nulls the host name.
    net_disconnect();
}

TEST_F(StepTest, DigitsPickTrackCameras)
{
    // The camera list is global, so it is emptied first to hold exactly three cameras, and again
    // at the end.
    track_cameras_init();
    track_cameras_clear();
    track_camera cam = {};
    for (int i = 0; i < 3; i++)
        truv_array_append(&track_cameras, &cam);
    // With three cameras, 1 and 3 pick index 0 and 2, and 9 is held to the last one, 2. 0 picks
    // none, stored as -1. The order makes every case change the value left by the one before.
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
    // Without the editor the round is rider, free, trackside and back to rider; the dozer view
    // leads into it at rider. Editor mode puts the editor view between rider and free.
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

// This fixture does not share StepTest's set-up, so the test opens the window, sets the globals
// and undoes all of it itself.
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
    // The game is paused so that the height measured afterwards comes from leaving the editor and
    // not from riding.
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
    // The contact test adds joints to this group, so it is emptied around each call; otherwise
    // contacts of an earlier position would stay in the world.
    dJointGroupEmpty(contact_joint_group);
    EXPECT_EQ(contact_rider_terrain(r), 0) << "clear of the ground";
    dJointGroupEmpty(contact_joint_group);
    // Proves that the lift was no larger than needed: a quarter of a foot lower, the rider touches
    // the ground again.
    rider_translate(r, 0.0f, -0.25f, 0.0f);
    EXPECT_NE(contact_rider_terrain(r), 0) << "a quarter lower still touched";
    dJointGroupEmpty(contact_joint_group);

    // The global table must not keep a pointer to a rider that belongs to this test.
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
    // Switching goes by place in the order 7, 2, 5, not by slot number: from slot 2 the next is 5.
    // The three steps back then go 2, 7 and stay at 7.
    viewed_slot = 2;
    game_switch_viewed(1);
    EXPECT_EQ(viewed_slot, 5);
    game_switch_viewed(1);
    EXPECT_EQ(viewed_slot, 5) << "the last stays";
    game_switch_viewed(-1);
    game_switch_viewed(-1);
    game_switch_viewed(-1);
    EXPECT_EQ(viewed_slot, 7);
    // A slot that is not in the order behaves here as if it stood after the last entry, so one
    // step back lands on 5.
    viewed_slot = 40;  // not in the order
    game_switch_viewed(-1);
    EXPECT_EQ(viewed_slot, 5);
    g_race.running_order_count = 0;
    game_switch_viewed(1);
    EXPECT_EQ(viewed_slot, 5) << "an empty order does nothing";
}

TEST(RiderInputs, SteeringDabShiftAndClutch)
{
    // The dab latch is kept between calls, outside the channel array, so it is cleared before the
    // presses below are counted.
    controls_reset_dab();
    float ch[CTL_CHANNELS] = {};
    ch[CTL_STEER] = 1.0f;  // the Left key
    rider_inputs in = controls_rider_inputs(ch, 1.0f, 1, 0, false, 1.0 / 128);
    EXPECT_EQ(in.steering, -1.0f) << "reversed steering is the default";
    EXPECT_EQ(controls_rider_inputs(ch, 1.0f, 0, 0, false, 1.0 / 128).steering, 1.0f);

    // Half a deflection is not enough to shift, while 0.6 is. The result is just a direction: -1,
    // 0 or 1.
    const struct {
        float shift;
        int gear;
    } shifts[] = {{1.0f, 1}, {0.5f, 0}, {-0.6f, -1}, {0.0f, 0}};
    for (const auto& s : shifts) {
        ch[CTL_SHIFT] = s.shift;
        EXPECT_EQ(controls_rider_inputs(ch, 1.0f, 1, 0, false, 1.0 / 128).shift, s.gear) << s.shift;
    }

    // The fourth argument turns the sticky dab on and the fifth marks the step in which the button
    // went down. Only that mark toggles the latch; a held button passes false and changes nothing.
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
    // The clutch aimed at is 1 - lever / 0.875, held at 0 from there on: 0.4375 gives 0.5, reached
    // at once. Biting is limited to 4 / 128 = 0.03125 a step, so 0.25 rises only to 0.28125.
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
    // 32 steps of 0.03125 add up to exactly 1, as that fraction is exact in binary. The limit of
    // 100 ends the loop should the clutch stop rising.
    int steps = 0;
    while (clutch < 1.0f && steps < 100) {
        clutch = controls_rider_inputs(ch, clutch, 1, 0, false, 1.0 / 128).clutch;
        steps++;
    }
    EXPECT_EQ(steps, 32) << "0 to 1 in a quarter of a second";
}

TEST(Axes, DeadZonesAndRanges)
{
    // A reading counts as a fraction of 32768: 2048 is 1/16, 16384 is 1/2 and 30720 is 15/16. Half
    // way gives (0.5 - 0.0625) / 0.875 = 0.5. Two negative bounds make an axis that answers to
    // negative readings only. Equal bounds would divide by zero and NaN would spread into the
    // result, so both must give 0.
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
