// The bike setup screens: their rows and buttons, the Stability row that
// rewrites the advanced settings only on a new whole value, the aids handed
// to the rider with the server's no-arcade rule and the Stop Wheelies
// codes, the workshop figures of Suspension and Gearing, the Bike choice
// rebuilding its graphics, the description flag, and changes that reach
// only a rider riding on this computer in the viewed slot; and pictures of
// the three screens in a real window with their rows where they belong.
#include "bike/race_session.h"
#include "core/image_png.h"
#include "core/rider_assets.h"
#include "game/net/net_client.h"
#include "game/race/race.h"
#include "game/settings/bike_setup.h"
#include "game/settings/bike_setup_test.h"
#include "game/ui/menu.h"
#include "game/ui/menu_list.h"
#include "game/ui/menu_race.h"
#include "game/ui/menu_setup.h"
#include "game/ui/menu_setup_test.h"
#include "game/view/scene.h"
#include "game/view/ui_frame.h"
#include "platform/truv_array.h"
#include "platform/truv_window.h"
#include "tests/core/fs_test_env.h"
#include "tests/core/generated_data.h"
#include "tests/game/menu_gl_window.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Gives the code that SetUp bound to a navigation key, 1000 plus its index, so it can only be used
// once SetUp has filled nav_keys. Tables that write 1000 + NAV_ENTER directly mean the same code.
uint32_t key(int nav)
{
    return nav_keys[nav];
}

// What the stand-in setters were handed, in order: the setter's name and
// its first value.
struct handed {
    std::string setter;
    double value;
};
std::vector<handed> calls;
std::vector<int> stability_applied;

// A lambda without captures converts to the function pointer the setter table wants. RECORD_I
// widens its int to double so that both kinds of setter fit the one value field of handed.
#define RECORD_F(name) [](rider*, float v) { calls.push_back({name, v}); }
#define RECORD_I(name) [](rider*, int v) { calls.push_back({name, double(v)}); }

// Starts from the real table and replaces its entries one by one. A setter added to the struct has
// to be replaced here as well, or it would keep its real function and be handed SOME_RIDER, which
// points at no rider.
setup_rider_setters recording_setters()
{
    setup_rider_setters s = SETUP_RIDER_SETTERS;
    s.leveling = RECORD_F("leveling");
    s.roll_damping = RECORD_F("roll_damping");
    s.roll_limit_angle = RECORD_F("roll_limit_angle");
    s.roll_limit_factor = RECORD_F("roll_limit_factor");
    s.steering_damping = RECORD_F("steering_damping");
    s.steering_strength = RECORD_F("steering_strength");
    s.max_steering_force = RECORD_F("max_steering_force");
    s.arcade = RECORD_I("arcade");
    s.front_antilock = RECORD_I("front_antilock");
    s.rear_antilock = RECORD_I("rear_antilock");
    s.stop_wheelies = RECORD_I("stop_wheelies");
    s.auto_shift = RECORD_I("auto_shift");
    s.auto_dab = RECORD_I("auto_dab");
    s.auto_align = RECORD_I("auto_align");
    s.direct_steering = RECORD_F("direct_steering");
    s.slow_damping_speed = RECORD_F("slow_damping_speed");
    s.slow_damping_factor = RECORD_F("slow_damping_factor");
    s.land_damping_falloff = RECORD_F("land_damping_falloff");
    s.land_damping_factor = RECORD_F("land_damping_factor");
    s.full_lock_speed = RECORD_F("full_lock_speed");
    s.restricted_lock_speed = RECORD_F("restricted_lock_speed");
    s.restricted_lock = RECORD_F("restricted_lock");
    s.auto_clutch_rpms = RECORD_F("auto_clutch_rpms");
    s.brake_torque = RECORD_F("brake_torque");
    s.rear_brake_torque = RECORD_F("rear_brake_torque");
    s.max_dab_speed = RECORD_F("max_dab_speed");
    // Setters with several values keep only the first one, so a test can tell from calls that they
    // ran and with what first value, but nothing about the remaining arguments.
    s.sprocket_adjustment = [](rider*, float a, float) { calls.push_back({"sprocket_adjustment", a}); };
    s.fork_adjustment = [](rider*, float a, float, float, float, float) {
        calls.push_back({"fork_adjustment", a});
    };
    s.shock_adjustment = [](rider*, float a, float, float, float) { calls.push_back({"shock_adjustment", a}); };
    s.rider_springs = [](rider*, float a, float) { calls.push_back({"rider_springs", a}); };
    s.rider_damping = [](rider*, float a, float) { calls.push_back({"rider_damping", a}); };
    s.mass_distribution = RECORD_F("mass_distribution");
    return s;
}

// Notes the value and then runs the real function, so the advanced settings do change to the
// preset and a test can check both how often it ran and what it wrote.
int record_stability(int s)
{
    stability_applied.push_back(s);
    return setup_apply_stability(s);
}

// Never looked into: the setters that take it are stand-ins.
rider* const SOME_RIDER = reinterpret_cast<rider*>(uintptr_t(0x1000));
// The tests also view SLOT + 1 and expect no local rider there, so nothing here may put one in
// that neighbouring entry.
const int SLOT = 3;

struct SetupMenu : testing::Test {
    // The settings as text, one key=value per line, written by SetUp before a test changes them
    // and read back by TearDown.
    std::string defaults;

    void SetUp() override
    {
        fs_fresh_folders("menu_setup");
        install_generated_data();
        for (int i = 0; i < NAV_KEYS; i++)
            nav_keys[i] = 1000 + i;
        setup_init_bike_choice();
        setup_refresh_bike_graphics();
        // Taken after the bike choice is built and before the preset below, so the text holds the
        // values from before the test touched the advanced settings.
        setup_write_text(&defaults);
        // Calls the real function directly and not through the recorder. The two lists are cleared
        // further down, so nothing done during set-up counts towards a test.
        setup_apply_stability(100);
        setup_setters = recording_setters();
        menu_setup_apply_stability = record_stability;
        calls.clear();
        stability_applied.clear();
        no_arcade = 0;
        net_info_changed = 0;
        viewed_slot = SLOT;
        g_race.rider_table[SLOT] = {SOME_RIDER, RIDER_LOCAL};
        // Parks the mouse outside the window, where no row can lie under it. Tests that need a
        // click on a bar move it themselves.
        screen_state.mouse_x = screen_state.mouse_y = -100;
    }
    void TearDown() override
    {
        std::istringstream in(defaults);
        std::string line;
        while (std::getline(in, line)) {
            // Splits at the first '=', so a value that itself contains one is kept whole: "a=b=c"
            // gives key "a" and value "b=c". It relies on each line having an '='.
            size_t eq = line.find('=');
            setup_set_key(line.substr(0, eq).c_str(), line.substr(eq + 1).c_str());
        }
        // The real setters and the real preset function have to come back, as both are globals
        // that outlive the test and would otherwise go on recording into calls and
        // stability_applied.
        setup_setters = SETUP_RIDER_SETTERS;
        menu_setup_apply_stability = setup_apply_stability;
        g_race.rider_table[SLOT] = {nullptr, RIDER_LOCAL};
        viewed_slot = 0;
        no_arcade = 0;
        net_info_changed = 0;
        menu_current = MENU_NONE;
        menu_screen_changed = 0;
    }

    static void open(int32_t screen, int row = 0)
    {
        menu_open(screen);
        // Set after menu_open, because a newly opened screen starts on row 0, as the buttons test
        // checks; the other way round the wanted row would be lost.
        menu_row = row;
        menu_screen_changed = 0;
    }
    // One key as a new frame's first key.
    static void press(uint32_t code)
    {
        menu_screen_changed = 0;
        menu_handle_key(code);
    }
    static int count(const char* setter)
    {
        int n = 0;
        for (const handed& h : calls)
            n += h.setter == setter;
        return n;
    }
    // Searches from the back for the newest call of the setter and gives null if there was none.
    // The pointer leads into calls, so it is good only until the next call is recorded or the list
    // is cleared.
    static const handed* last(const char* setter)
    {
        for (auto it = calls.rbegin(); it != calls.rend(); ++it)
            if (it->setter == setter)
                return &*it;
        return nullptr;
    }
};

TEST_F(SetupMenu, RowsStopAtBothEndsAndTheButtonsOpenTheirScreens)
{
    // The last row counts from 0, so Bike Setup with last row 24 has 25 rows, and its hit list
    // must have 25 entries before the closing null.
    const struct {
        int32_t screen;
        int last;
    } screens[] = {{MENU_BIKE_SETUP, 24}, {MENU_SUSPENSION, 16}, {MENU_STABILITY, 15}};
    for (const auto& s : screens) {
        open(s.screen);
        // Up on row 0 must hold there; a menu that wrapped round would land on the last row.
        press(key(NAV_UP));
        EXPECT_EQ(menu_row, 0) << "screen " << s.screen;
        // Three presses more than the rows need: on Bike Setup 27 presses from row 0, of which 24
        // move and the last 3 must leave the row at 24.
        for (int i = 0; i < s.last + 3; i++)
            press(key(NAV_DOWN));
        EXPECT_EQ(menu_row, s.last) << "screen " << s.screen;
        EXPECT_EQ(menu_current, s.screen);
        int rows = 0;
        for (ui_rect* const* l = menu_hit_list(s.screen); *l; l++)
            rows++;
        EXPECT_EQ(rows, s.last + 1) << "one hit rectangle per row of screen " << s.screen;
    }

    // Covers the keys that activate a row: space, Enter and keypad Enter on the buttons, and '*'
    // on the Stability slider, which opens the advanced screen without moving the slider.
    // Whichever key is used, the new screen starts on row 0.
    const struct {
        int32_t screen;
        int row;
        uint32_t key;
        int32_t opens;
    } buttons[] = {
        {MENU_BIKE_SETUP, 0, ' ', MENU_MAIN},
        {MENU_BIKE_SETUP, 1, 1000 + NAV_ENTER, MENU_SUSPENSION},
        {MENU_BIKE_SETUP, 2, 1000 + NAV_KEYPAD_ENTER, MENU_STABILITY},
        {MENU_BIKE_SETUP, 10, '*', MENU_STABILITY},
        {MENU_SUSPENSION, 0, 1000 + NAV_ENTER, MENU_BIKE_SETUP},
        {MENU_STABILITY, 0, ' ', MENU_BIKE_SETUP},
    };
    for (const auto& b : buttons) {
        open(b.screen, b.row);
        press(b.key);
        EXPECT_EQ(menu_current, b.opens) << "screen " << b.screen << " row " << b.row;
        EXPECT_EQ(menu_row, 0);
    }
    EXPECT_EQ(cfg_stability.value, 100) << "'*' leaves Stability as it was";
}

TEST_F(SetupMenu, StabilityAppliesItsPresetOnlyOnANewWholeValue)
{
    open(MENU_BIKE_SETUP, 10);
    press(key(NAV_LEFT));
    EXPECT_EQ(cfg_stability.value, 99);
    ASSERT_EQ(stability_applied, std::vector<int>{99}) << "100 to 99 applies the preset once, for 99";
    EXPECT_DOUBLE_EQ(cfg_roll_damping.value, 79.75) << "the preset between the 80 and 100 columns";
    // Leveling and mass_distribution stand for the whole table here: a Stability change hands over
    // all the settings, while a row of the advanced screen calls just its own setter.
    EXPECT_EQ(count("leveling"), 1) << "the whole setup handed to the rider once";
    EXPECT_EQ(count("mass_distribution"), 1);

    // A click that lands on the same whole number keeps a hand-tuned value.
    cfg_roll_damping.value = 12;
    // No frame is drawn in this test, so the row's rectangle and the ends of its bar are set by
    // hand. The bar runs from 300 to 400, one pixel for each whole value: 399 gives 99 and 320
    // gives 20. A mouse_y of 210 lies within the row's 200 to 220.
    cfg_stability.rect = {100, 200, 500, 220};
    cfg_stability.bar_x0 = 300;
    cfg_stability.bar_x1 = 400;
    screen_state.mouse_x = 399;  // 99 of 0..100
    screen_state.mouse_y = 210;
    press(key(NAV_CURSOR_LEFT));
    EXPECT_EQ(cfg_stability.value, 99);
    EXPECT_EQ(stability_applied.size(), 1u) << "same whole value: no preset";
    EXPECT_EQ(cfg_roll_damping.value, 12);
    // The list was not cleared in between, so this is one call from the Left key and one from the
    // click. The click skips only the preset; handing the setup over does not depend on the value
    // having changed.
    EXPECT_EQ(count("leveling"), 2) << "the rider still gets the setup";

    screen_state.mouse_x = 320;  // 20
    press(key(NAV_CURSOR_LEFT));
    EXPECT_EQ(cfg_stability.value, 20);
    EXPECT_EQ(stability_applied, (std::vector<int>{99, 20}));
    EXPECT_DOUBLE_EQ(cfg_restricted_lock.value, 15);
}

TEST_F(SetupMenu, AidsReachTheRiderAsTheirCodes)
{
    // Each case sets the choice to start, presses Right once and compares the one recorded call
    // with handed. Stop Wheelies does not pass its index on: choice 0 is handed over as 0, choice
    // 1 as 3 and choice 2 as 2. Under no_arcade the choice still moves to 1, but the rider is
    // given 0.
    const struct {
        const char* what;
        int row;
        ui_choice* choice;
        int start;
        int no_arcade;
        const char* setter;
        int handed;
    } cases[] = {
        {"Arcade Physics to Yes", 15, &cfg_arcade, 0, 0, "arcade", 1},
        {"Arcade Physics to Yes under no_arcade", 15, &cfg_arcade, 0, 1, "arcade", 0},
        {"Front Brake to Antilock", 16, &cfg_front_brake, 0, 0, "front_antilock", 1},
        {"Rear Brake to Normal", 17, &cfg_rear_brake, 1, 0, "rear_antilock", 0},
        {"Stop Wheelies to Yes", 18, &cfg_stop_wheelies, 0, 0, "stop_wheelies", 3},
        {"Stop Wheelies to Front Only", 18, &cfg_stop_wheelies, 1, 0, "stop_wheelies", 2},
        {"Stop Wheelies wrapping to No", 18, &cfg_stop_wheelies, 2, 0, "stop_wheelies", 0},
        {"Automatic Shifting to No", 19, &cfg_auto_shift, 1, 0, "auto_shift", 0},
        {"Dab When Stopped to Yes", 20, &cfg_auto_dab, 0, 0, "auto_dab", 1},
        {"Realign After Fall to Yes", 22, &cfg_auto_align, 0, 0, "auto_align", 1},
    };
    for (const auto& c : cases) {
        calls.clear();
        no_arcade = c.no_arcade;
        c.choice->value = c.start;
        open(MENU_BIKE_SETUP, c.row);
        press(key(NAV_RIGHT));
        // The modulo covers the step off the end: Rear Brake goes from 1 to 0, and Stop Wheelies
        // from 2 to 0.
        EXPECT_EQ(c.choice->value, (c.start + 1) % c.choice->count) << c.what << ": the choice changes";
        // ASSERT and not EXPECT, since calls[0] below must exist.
        ASSERT_EQ(calls.size(), 1u) << c.what << ": one setter";
        EXPECT_EQ(calls[0].setter, c.setter) << c.what;
        EXPECT_EQ(calls[0].value, c.handed) << c.what;
    }
    // Read by the game step and the display for themselves.
    for (int row : {21, 23, 24}) {
        calls.clear();
        open(MENU_BIKE_SETUP, row);
        press(key(NAV_RIGHT));
        EXPECT_TRUE(calls.empty()) << "row " << row;
    }
    // An empty call list would also pass if the key had done nothing at all, so the choices
    // themselves are checked as well.
    EXPECT_EQ(cfg_sticky_dab.value, 1);
    EXPECT_EQ(cfg_reverse_steering.value, 0);
    EXPECT_EQ(cfg_lean_indicator.value, 0);
}

TEST_F(SetupMenu, AdvancedStabilityHandsEachSliderToItsSetter)
{
    const double PI = 3.14159265358979323846;
    // Right adds one step to from, and the step differs by slider: 5 for max_steering_force, 0.125
    // for direct_steering, 0.0625 for land_damping_falloff. The two angles are shown in degrees
    // but handed over in radians: 44 plus 1 is 45 degrees, or PI / 4, and 5 plus 0.125 is 5.125
    // degrees.
    const struct {
        int row;
        ui_slider* slider;
        double from;
        const char* setter;
        double handed;
    } cases[] = {
        {1, &cfg_leveling, 20, "leveling", 21},
        {2, &cfg_roll_damping, 80, "roll_damping", 81},
        {3, &cfg_roll_limit_angle, 44, "roll_limit_angle", PI / 4},
        {4, &cfg_roll_limit_factor, 32, "roll_limit_factor", 33},
        {5, &cfg_steering_damping, 45, "steering_damping", 46},
        {6, &cfg_steering_strength, 75, "steering_strength", 76},
        {7, &cfg_max_steering_force, 400, "max_steering_force", 405},
        {8, &cfg_direct_steering, 0, "direct_steering", 0.125},
        {9, &cfg_slow_damping_speed, 40, "slow_damping_speed", 41},
        {10, &cfg_slow_damping_factor, 2, "slow_damping_factor", 2.25},
        {11, &cfg_land_damping_falloff, 0.25, "land_damping_falloff", 0.3125},
        {12, &cfg_land_damping_factor, 2, "land_damping_factor", 2.25},
        {13, &cfg_full_lock_speed, 10, "full_lock_speed", 11},
        {14, &cfg_restricted_lock_speed, 50, "restricted_lock_speed", 51},
        {15, &cfg_restricted_lock, 5, "restricted_lock", 5.125 * PI / 180},
    };
    for (const auto& c : cases) {
        calls.clear();
        c.slider->value = c.from;
        open(MENU_STABILITY, c.row);
        press(key(NAV_RIGHT));
        ASSERT_EQ(calls.size(), 1u) << "row " << c.row;
        EXPECT_EQ(calls[0].setter, c.setter) << "row " << c.row;
        // Compared as floats because the setters take float: the recorded value has already been
        // rounded to float, so PI / 4 would not equal the double in the table.
        EXPECT_FLOAT_EQ(float(calls[0].value), float(c.handed)) << "row " << c.row;
    }
}

TEST_F(SetupMenu, OnlyTheViewedLocalRiderTakesChanges)
{
    // Of the six cases only the first may reach the rider. The others each break one condition:
    // the kind of rider, a rider being there, the slot being the viewed one, or the slot being a
    // valid index, where -1 must be turned away before the table is read with it.
    const struct {
        const char* what;
        rider* r;
        rider_kind kind;
        int viewed;
        bool takes;
    } cases[] = {
        {"local rider in the viewed slot", SOME_RIDER, RIDER_LOCAL, SLOT, true},
        {"robot in the viewed slot", SOME_RIDER, RIDER_ROBOT, SLOT, false},
        {"remote rider in the viewed slot", SOME_RIDER, RIDER_REMOTE, SLOT, false},
        {"empty viewed slot", nullptr, RIDER_LOCAL, SLOT, false},
        {"local rider in another slot", SOME_RIDER, RIDER_LOCAL, SLOT + 1, false},
        {"viewed slot out of range", SOME_RIDER, RIDER_LOCAL, -1, false},
    };
    for (const auto& c : cases) {
        g_race.rider_table[SLOT] = {c.r, c.kind};
        viewed_slot = c.viewed;
        EXPECT_EQ(menu_setup_viewed_local_rider() != nullptr, c.takes) << c.what;

        // One change on a row; how often the setter was then called.
        auto change = [](int32_t screen, int row, uint32_t k, const char* setter) {
            calls.clear();
            open(screen, row);
            press(k);
            return count(setter);
        };
        // Read anew for each case, since this slider is never put back and climbs by one each time
        // round, whether or not a rider takes the change.
        const double before = cfg_fork_spring_rate_adjustment.value;
        EXPECT_EQ(change(MENU_SUSPENSION, 3, key(NAV_RIGHT), "fork_adjustment"), c.takes ? 1 : 0)
            << c.what << ": Fork Spring Rate";
        EXPECT_EQ(cfg_fork_spring_rate_adjustment.value, before + 1) << c.what << ": the widget changes anyway";
        EXPECT_EQ(change(MENU_BIKE_SETUP, 12, key(NAV_LEFT), "brake_torque"), c.takes ? 1 : 0)
            << c.what << ": Braking Torque";
        if (c.takes) {
            const handed* brake = last("brake_torque");
            ASSERT_NE(brake, nullptr);
            EXPECT_EQ(brake->value, 240) << "Braking Torque (Front) 250 less one step of 10";
        }
        EXPECT_EQ(change(MENU_BIKE_SETUP, 16, key(NAV_RIGHT), "front_antilock"), c.takes ? 1 : 0)
            << c.what << ": Front Brake";
        EXPECT_EQ(change(MENU_STABILITY, 5, key(NAV_LEFT), "steering_damping"), c.takes ? 1 : 0)
            << c.what << ": Steering Damping";
        EXPECT_EQ(change(MENU_BIKE_SETUP, 10, key(NAV_LEFT), "leveling"), c.takes ? 1 : 0) << c.what << ": Stability";
        EXPECT_EQ(cfg_stability.value, 99) << c.what;
        // Only these two are put back, because the checks above expect fixed numbers from them:
        // 250 less 10 is 240, and 100 less 1 is 99. The other rows are checked by call count or
        // against their previous value, so they may drift from case to case.
        cfg_brake_torque.value = 250;
        cfg_stability.value = 100;
    }
}

TEST_F(SetupMenu, SuspensionShowsTheBikesWorkshopFigures)
{
    // The expected figures below belong to this bike alone, so the test stops here if another one
    // is selected.
    ASSERT_STREQ(ui_choice_text(&cfg_bike), "450sxf(2013)");
    // The big four-strokes' springs, preload and oil ranges: 0.28 to 0.68
    // kg/mm at the fork, 3.7 to 7.7 at the shock, 0 to an inch of fork
    // preload, 5 to 3 inches of oil, 0 to 0.33 inch of shock preload; a 14
    // tooth countershaft and a 50 tooth rear sprocket.
    const struct {
        int row;
        ui_slider* slider;
        double value;
        const char* text;
    } cases[] = {
        {3, &cfg_fork_spring_rate_adjustment, 50, "0.480 kg/mm"},
        {3, &cfg_fork_spring_rate_adjustment, 100, "0.680 kg/mm"},
        {4, &cfg_fork_preload_adjustment, 50, "12.70 mm"},
        {5, &cfg_fork_oil_level_adjustment, 0, "127.00 mm"},
        {5, &cfg_fork_oil_level_adjustment, 100, "76.20 mm"},
        {8, &cfg_shock_spring_rate_adjustment, 0, "3.70 kg/mm"},
        {8, &cfg_shock_spring_rate_adjustment, 50, "5.70 kg/mm"},
        {9, &cfg_shock_preload_adjustment, 100, "8.38 mm"},
        {10, &cfg_front_sprocket_adjustment, 1, "15.00 teeth"},
        {11, &cfg_rear_sprocket_adjustment, -2, "48.00 teeth"},
    };
    for (const auto& c : cases) {
        const double old = c.slider->value;
        c.slider->value = c.value;
        char text[64] = "";
        EXPECT_EQ(menu_suspension_derived_text(c.row, text, sizeof text), 1) << "row " << c.row;
        EXPECT_STREQ(text, c.text) << "row " << c.row << " at " << c.value;
        c.slider->value = old;
    }
    // The rows without a figure, and 17, which is one past the last row of the screen and must be
    // answered with 0 too.
    for (int row : {0, 1, 2, 6, 7, 12, 13, 14, 15, 16, 17}) {
        char text[64] = "";
        EXPECT_EQ(menu_suspension_derived_text(row, text, sizeof text), 0) << "row " << row << " shows no figure";
    }

    // A bike the table does not know shows no figures.
    const char* const unknown[] = {"sidecar"};
    // Copies the whole choice, as options, count and value are all replaced. It has to be put back
    // before the test returns, because unknown is a local array and cfg_bike.options would be left
    // pointing at it.
    const ui_choice saved = cfg_bike;
    cfg_bike.options = unknown;
    cfg_bike.count = 1;
    cfg_bike.value = 0;
    char text[64] = "";
    EXPECT_EQ(menu_suspension_derived_text(3, text, sizeof text), 0);
    // Row 3 is a spring and row 10 a sprocket, so both kinds of figure are tried with the unknown
    // bike.
    EXPECT_EQ(menu_suspension_derived_text(10, text, sizeof text), 0);
    cfg_bike = saved;
}

// The names tex_list_variants finds for a prefix.
std::vector<std::string> variants(const char* prefix)
{
    growable_array paths = {}, names = {};
    tex_list_variants(&paths, &names, prefix);
    // The names are copied into strings before the arrays are freed, so the result does not depend
    // on them.
    std::vector<std::string> out;
    for (int i = 0; i < names.count; i++)
        out.push_back(static_cast<const char* const*>(names.data)[i]);
    truv_array_free(&paths);
    truv_array_free(&names);
    return out;
}

// Copies into strings so that EXPECT_EQ compares the text with the list from variants; two vectors
// of char pointers would be compared by address.
std::vector<std::string> bike_graphics_options()
{
    std::vector<std::string> out;
    for (int i = 0; i < cfg_bike_texture.count; i++)
        out.push_back(cfg_bike_texture.options[i]);
    return out;
}

// Gives -1 for a name not in the list, which callers must rule out before using the index. The
// conversion to std::string makes this a comparison of text and not of pointers.
int bike_index(const char* name)
{
    for (int i = 0; i < cfg_bike.count; i++)
        if (std::string(cfg_bike.options[i]) == name)
            return i;
    return -1;
}

TEST_F(SetupMenu, ANewBikeRebuildsItsGraphics)
{
    // The robots' bikes come with paint variants.
    const int kx = bike_index("kx250f(2008)");
    ASSERT_GE(kx, 0);
    menu_refresh_bike_graphics(kx);
    EXPECT_EQ(bike_graphics_options(), variants("kx250f-"));
    ASSERT_GT(cfg_bike_texture.count, 1) << "the generated data has variants of the kx250f graphics";
    EXPECT_EQ(net_info_changed, 1);
    net_info_changed = 0;
    // A marker: any rebuild sets the graphics back to 0, so a 1 that survives the following steps
    // shows that the list was left alone. The check for more than one option above makes 1 a valid
    // index.
    cfg_bike_texture.value = 1;

    menu_refresh_bike_graphics(kx);
    EXPECT_EQ(cfg_bike_texture.value, 1) << "the same bike changes nothing";
    EXPECT_EQ(net_info_changed, 0);
    // The nearest index outside each end of the list: -1 and count itself.
    menu_refresh_bike_graphics(-1);
    menu_refresh_bike_graphics(cfg_bike.count);
    EXPECT_EQ(cfg_bike.value, kx) << "an index outside the list changes nothing";
    EXPECT_EQ(cfg_bike_texture.value, 1);
    EXPECT_EQ(net_info_changed, 0);

    // "up" and "down" onto the row leave it.
    open(MENU_BIKE_SETUP, 2);
    press(key(NAV_DOWN));
    press(key(NAV_UP));
    press(key(NAV_DOWN));
    EXPECT_EQ(menu_row, 3);
    EXPECT_EQ(cfg_bike.value, kx);
    EXPECT_EQ(cfg_bike_texture.value, 1);
    EXPECT_EQ(net_info_changed, 0);

    // Stepping the choice rebuilds the list for the next bike.
    press(key(NAV_RIGHT));
    EXPECT_STREQ(ui_choice_text(&cfg_bike), "rmz250(2008)");
    EXPECT_EQ(cfg_bike_texture.value, 0);
    EXPECT_STREQ(ui_choice_text(&cfg_bike_texture), "default");
    EXPECT_EQ(bike_graphics_options(), variants("rmz250-"));
    EXPECT_EQ(net_info_changed, 1);

    menu_refresh_bike_graphics(1);
    EXPECT_STREQ(ui_choice_text(&cfg_bike), "crf450(2013)");
    // The graphics prefix is not always the bike's name with the year cut off: rmz250(2008) uses
    // "rmz250-", but crf450(2013) uses "crf450v2013-".
    EXPECT_EQ(bike_graphics_options(), variants("crf450v2013-"));
    EXPECT_TRUE(calls.empty()) << "the bike takes effect when a rider is made";
}

TEST_F(SetupMenu, TheBikeListPicksThroughTheRefresh)
{
    open(MENU_BIKE_SETUP, 3);
    press(key(NAV_CURSOR_LEFT));  // wherever the mouse is
    ASSERT_EQ(menu_current, MENU_CHOICE_LIST);
    EXPECT_STREQ(choice_list.title, "Choose Bike");
    EXPECT_EQ(choice_list.target, &cfg_bike);
    // The bike list picks through the refresh, where the look lists use menu_store_pick. A plain
    // store would change the bike but leave cfg_bike_texture with the options of the previous one.
    EXPECT_EQ(choice_list.choice_list_pick, menu_refresh_bike_graphics);

    // The third row of the list is option 2.
    menu_row = 4;
    press(key(NAV_ENTER));
    EXPECT_EQ(menu_current, MENU_BIKE_SETUP);
    EXPECT_EQ(menu_row, 0);
    EXPECT_STREQ(ui_choice_text(&cfg_bike), "kx450f(2013)");
    EXPECT_EQ(bike_graphics_options(), variants("kx450f-"));
    EXPECT_EQ(net_info_changed, 1);
}

TEST_F(SetupMenu, TheLookRowsOpenTheirListsAndRaiseTheDescription)
{
    const struct {
        int row;
        ui_choice* choice;
        const char* title;
    } cases[] = {
        {6, &cfg_rider_texture, "Choose Riding Gear"},
        {7, &cfg_head_texture, "Choose Helmet"},
        {8, &cfg_bike_texture, "Choose Bike Graphics"},
        {9, &cfg_wheel_texture, "Choose Wheel Graphics"},
    };
    for (const auto& c : cases) {
        net_info_changed = 0;
        open(MENU_BIKE_SETUP, c.row);
        press(' ');
        EXPECT_EQ(menu_current, MENU_CHOICE_LIST) << c.title;
        EXPECT_STREQ(choice_list.title, c.title);
        EXPECT_EQ(choice_list.target, c.choice);
        EXPECT_EQ(choice_list.choice_list_pick, menu_store_pick);
        // The flag is already raised by opening the list, before anything has been picked.
        EXPECT_EQ(net_info_changed, 1) << c.title;

        net_info_changed = 0;
        // The space above left the choice list open, so the setup screen has to be opened again
        // before its row can be stepped.
        open(MENU_BIKE_SETUP, c.row);
        const int before = c.choice->value;
        press(key(NAV_RIGHT));
        // With a single option the step wraps back onto the same value, so there is no change to
        // check; the flag must be raised all the same.
        if (c.choice->count > 1) {
            EXPECT_NE(c.choice->value, before) << c.title;
        }
        EXPECT_EQ(net_info_changed, 1) << c.title << ": stepping";
        c.choice->value = before;
    }

    // Any key on Name or Number, even one that changes nothing.
    for (int row : {4, 5}) {
        ui_text_field* f = row == 4 ? &cfg_name : &cfg_number;
        // With the cursor at the start, Left has nowhere to go, which makes it the key that
        // changes nothing.
        f->cursor = 0;
        net_info_changed = 0;
        open(MENU_BIKE_SETUP, row);
        press(key(NAV_LEFT));
        EXPECT_EQ(net_info_changed, 1) << "row " << row;
    }
    // Relies on the loop having ended with row 5, the Number field, still open. The cursor is set
    // to 0 so that the digit goes in at the front.
    cfg_number.cursor = 0;
    press('1');
    EXPECT_STREQ(cfg_number.text, "199") << "the plate is typed over";
    EXPECT_TRUE(calls.empty()) << "name and plate are not rider settings";
}

// ---- pictures in a real window

const int W = MENU_WINDOW_W, H = MENU_WINDOW_H;

window* setup_window()
{
    return menu_gl_window("setup menu test");
}

struct SetupPictures : SetupMenu {
    void SetUp() override
    {
        SetupMenu::SetUp();
        // A fatal failure in SetUp makes gtest skip the test body, so no picture test runs without
        // its window; TearDown still runs and puts the settings back.
        ASSERT_TRUE(setup_window()) << "no OpenGL window or no generated data";
        // The look lists as start-up gathers them.
        look_list(&rider_texture_paths, &rider_texture_names, "rider_body-", &cfg_rider_texture);
        look_list(&head_texture_paths, &head_texture_names, "rider_head-", &cfg_head_texture);
        look_list(&wheel_texture_paths, &wheel_texture_names, "wheels-", &cfg_wheel_texture);
        screen_state.width = W;
        screen_state.height = H;
    }
    // The choice does not copy the names: its options point into names->data, so that array must
    // live as long as the choice is used. The callers pass globals for this reason.
    static void look_list(growable_array* paths, growable_array* names, const char* prefix, ui_choice* choice)
    {
        tex_list_variants(paths, names, prefix);
        choice->options = static_cast<const char* const*>(names->data);
        choice->count = names->count;
        choice->value = 0;
    }
    // Pixels of the rectangle that differ between two frames.
    static int differing(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, const ui_rect& r)
    {
        int n = 0;
        // Clipped to the window so that a rectangle reaching past its edge cannot index outside
        // the frame. x1 and y1 are not part of the rectangle.
        for (int y = std::max(r.y0, 0); y < std::min(r.y1, H); y++)
            for (int x = std::max(r.x0, 0); x < std::min(r.x1, W); x++) {
                // The frame holds three bytes per pixel with its bottom line first, while
                // rectangles count y from the top. So y = 0 reads the last line of the buffer and
                // y = H - 1 the first.
                size_t i = (size_t(H - 1 - y) * W + size_t(x)) * 3;
                // A pixel counts once, however many of its three channels differ.
                n += a[i] != b[i] || a[i + 1] != b[i + 1] || a[i + 2] != b[i + 2];
            }
        return n;
    }
    // Every row drawn inside the window, none overlapping another.
    static void expect_rows_laid_out(int32_t screen, int rows)
    {
        // The tests draw a frame before coming here, so that the rectangles are those of the
        // screen just shown.
        ui_rect* const* list = menu_hit_list(screen);
        int n = 0;
        for (; list[n]; n++) {
            const ui_rect& r = *list[n];
            EXPECT_GT(r.x1, r.x0) << "screen " << screen << " row " << n;
            EXPECT_GT(r.y1, r.y0) << "screen " << screen << " row " << n;
            EXPECT_GE(r.x0, 0) << "screen " << screen << " row " << n;
            EXPECT_LE(r.x1, W) << "screen " << screen << " row " << n;
            EXPECT_LE(r.y1, H) << "screen " << screen << " row " << n;
            // Each row is held against the ones before it, which covers every pair once.
            for (int m = 0; m < n; m++) {
                const ui_rect& o = *list[m];
                // Two rectangles are apart if one ends where the other begins or earlier, in x or
                // in y, so rows that merely touch do not count as overlapping.
                bool apart = r.x0 >= o.x1 || o.x0 >= r.x1 || r.y0 >= o.y1 || o.y0 >= r.y1;
                EXPECT_TRUE(apart) << "screen " << screen << " rows " << m << " and " << n << " overlap";
            }
        }
        EXPECT_EQ(n, rows) << "screen " << screen;
    }
};

TEST_F(SetupPictures, BikeSetup)
{
    open(MENU_BIKE_SETUP, 10);
    menu_gl_save("menu_bike_setup.png", menu_gl_frame());
    expect_rows_laid_out(MENU_BIKE_SETUP, 25);
    ui_rect* const* l = menu_hit_list(MENU_BIKE_SETUP);
    EXPECT_GT(l[3]->x0, l[1]->x1) << "Bike, Name and Number beside the buttons";
    EXPECT_LT(l[3]->y0, l[2]->y0) << "the Bike row starts above the last button";
    EXPECT_GT(l[3]->y0, l[1]->y0);
    EXPECT_GT(l[6]->y0, l[5]->y1) << "the look rows below the plate";
    EXPECT_LT(l[6]->x0, l[1]->x1);
    // The aids fill two columns of five, rows 15 to 19 and 20 to 24; comparing the first and last
    // row of each shows that the columns line up.
    EXPECT_EQ(l[20]->y0, l[15]->y0) << "the second column of aids starts on the first one's line";
    EXPECT_GT(l[20]->x0, l[15]->x1);
    EXPECT_EQ(l[24]->y0, l[19]->y0);
    EXPECT_EQ(l[10]->x1, l[6]->x1) << "the sliders as wide as the look rows";
}

TEST_F(SetupPictures, SuspensionShowsItsFiguresOverTheBars)
{
    open(MENU_SUSPENSION, 1);
    std::vector<uint8_t> with = menu_gl_frame();
    menu_gl_save("menu_suspension.png", with);
    expect_rows_laid_out(MENU_SUSPENSION, 17);
    ui_rect* const* l = menu_hit_list(MENU_SUSPENSION);
    // Rows 5 to 6 are one step and a gap apart, 4 to 5 one step.
    EXPECT_GT(l[6]->y0 - l[5]->y0, l[5]->y0 - l[4]->y0);
    EXPECT_EQ(l[3]->y0 - l[2]->y0, l[5]->y0 - l[4]->y0);

    const char* const unknown[] = {"sidecar"};
    const ui_choice saved = cfg_bike;
    cfg_bike.options = unknown;
    cfg_bike.count = 1;
    cfg_bike.value = 0;
    // The same screen with the same row selected and the mouse unmoved, so the bike is the only
    // thing changed between the two frames and any differing pixel comes from a figure.
    std::vector<uint8_t> without = menu_gl_frame();
    // Put back before the checks, which need only the two saved frames and the rectangles.
    cfg_bike = saved;
    // More than 20 differing pixels are asked for, so a stray dot does not pass as text. The rows
    // without a figure must match exactly.
    for (int row : {3, 4, 5, 8, 9, 10, 11})
        EXPECT_GT(differing(with, without, *l[row]), 20) << "row " << row << " shows its figure";
    for (int row : {1, 2, 6, 7, 12, 16})
        EXPECT_EQ(differing(with, without, *l[row]), 0) << "row " << row << " has none";
}

TEST_F(SetupPictures, AdvancedStability)
{
    open(MENU_STABILITY, 3);
    menu_gl_save("menu_stability.png", menu_gl_frame());
    expect_rows_laid_out(MENU_STABILITY, 16);
    ui_rect* const* l = menu_hit_list(MENU_STABILITY);
    // The distance from row 1 to row 2 is the measure for all the later rows, so a single uneven
    // gap fails with its row number.
    for (int row = 2; row <= 15; row++)
        EXPECT_EQ(l[row]->y0 - l[row - 1]->y0, l[2]->y0 - l[1]->y0) << "row " << row << " one step below";
    EXPECT_GT(l[1]->y0 - l[0]->y0, l[2]->y0 - l[1]->y0) << "a gap below Back";
}

}  // namespace
