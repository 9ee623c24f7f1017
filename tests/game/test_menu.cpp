// The menus: row navigation on every race screen, the latch that keeps a
// frame's later keys off a new screen, hover and drag through the hit
// lists, the line-up rotation of New Race, the paged lists (tracks, demos,
// series) and the series event buttons, with races started through a
// stand-in; and pictures of the main menu and New Race in a real window.
#include "core/game_globals.h"
#include "core/image_png.h"
#include "core/msg.h"
#include "game/game_frame.h"
#include "game/game_step.h"
#include "game/race/demo.h"
#include "game/race/game_clock.h"
#include "game/race/race.h"
#include "game/race/series.h"
#include "game/settings/bike_setup.h"
#include "game/settings/config.h"
#include "game/settings/game_controls.h"
#include "game/settings/game_lists.h"
#include "game/settings/option_values.h"
#include "game/ui/menu.h"
#include "game/ui/menu_list.h"
#include "game/ui/menu_playback.h"
#include "game/ui/menu_race.h"
#include "game/ui/menu_race_test.h"
#include "game/ui/menu_series.h"
#include "game/view/scene.h"
#include "platform/truv_keys.h"
#include "platform/truv_window.h"
#include "tests/core/fs_test_env.h"
#include "tests/game/menu_gl_window.h"
#include "tests/platform/input_fake_window.h"
#include "track/track_globals.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// Needs no window lookup: the fixture has already filled nav_keys with codes.
uint32_t key(int nav)
{
    return nav_keys[nav];
}

// What the stand-in race start was given.
struct started_race {
    // The defaults are values that a real start does not pass here, so a field that was never
    // written can be told from one that was given 0.
    int calls = 0;
    bool lineup_given = false;
    std::vector<int32_t> lineup;
    int playback = -1, record = -1;
    int32_t duration = -1, laps = -1, set = -1;
    std::string file;  // the demo to play at the call
};
started_race last_race;
int series_starts = 0;

// Copies the whole line-up, because the caller's array need not outlive the call. A null line-up
// is recorded apart from an empty one, since the time trial passes none. The demo name has to be
// caught here too: the menu clears the global once the start returns. Returning 1 reports a
// started race.
int fake_race_start(const int32_t* lineup, int playback, int record, int32_t duration, int32_t laps, int32_t set)
{
    last_race.calls++;
    last_race.lineup_given = lineup != nullptr;
    last_race.lineup = lineup ? std::vector<int32_t>(lineup, lineup + LINEUP_SLOTS) : std::vector<int32_t>();
    last_race.playback = playback;
    last_race.record = record;
    last_race.duration = duration;
    last_race.laps = laps;
    last_race.set = set;
    last_race.file = demo_file_name ? demo_file_name : "";
    return 1;
}

// Only counts the calls; the tests read which event was meant from series_started_event and
// series_running.
int fake_series_start()
{
    series_starts++;
    return 1;
}

struct MenuLogic : testing::Test {
    std::vector<std::string> names;
    // Holds pointers into the strings of names, so the two must be rebuilt together.
    std::vector<const char*> options;

    void SetUp() override
    {
        // Made-up codes, all different and above the plain characters such as space and x that the
        // tests also send, so that no key can be taken for another.
        for (int i = 0; i < NAV_KEYS; i++)
            nav_keys[i] = 1000 + i;
        // Race durations are counted in steps of this length. At 1/128 second, two minutes become
        // 2 * 60 * 128 = 15360 steps.
        g_settings.step_length = 1.0 / 128;
        menu_race_start = fake_race_start;
        menu_series_start_event = fake_series_start;
        last_race = started_race{};
        series_starts = 0;
        rotate_lineup = 0;
        game_quit = 0;
        binding_in_progress = nullptr;
        for (int i = 0; i < CFG_GATES; i++)
            cfg_gates[i].value = LINEUP_EMPTY;
        cfg_playback_mode.value = 0;
        cfg_record.value = CFG_NO;
        tracks(3);
        // Off every row, so a click in a test that never moves the mouse goes to the focused row
        // and not to one that happens to lie under the pointer.
        mouse(-100, -100);
        open(MENU_MAIN);
    }
    void TearDown() override
    {
        // The real starts are put back, as other tests in the same program use these pointers.
        menu_race_start = race_start;
        menu_series_start_event = series_start_event;
        rotate_lineup = 0;
        // The options lie in vectors of this fixture and go with it, so the global choice must not
        // keep pointing at them.
        cfg_track.options = nullptr;
        cfg_track.count = 0;
        cfg_track.value = 0;
        menu_current = MENU_NONE;
        menu_screen_changed = 0;
        game_quit = 0;
    }

    // The Track choice over n made-up long names.
    void tracks(int n)
    {
        names.clear();
        options.clear();
        for (int i = 0; i < n; i++)
            names.push_back("Track " + std::to_string(i));
        // Pointers are taken only after every name is in place: a growing vector moves its
        // strings, and short ones keep their characters inside the string object, so earlier
        // pointers would dangle.
        for (const std::string& s : names)
            options.push_back(s.c_str());
        cfg_track.options = options.data();
        cfg_track.count = n;
        cfg_track.value = 0;
    }
    static void mouse(int x, int y)
    {
        screen_state.mouse_x = x;
        screen_state.mouse_y = y;
    }
    static void open(int32_t screen)
    {
        // menu_open sets the latch that holds off the rest of the frame's keys. Clearing it puts
        // the test at the start of a new frame.
        menu_open(screen);
        menu_screen_changed = 0;
    }
    // One key as a new frame's first key.
    static void press(uint32_t code)
    {
        // Clearing the latch before each key makes every press count as a frame of its own. Tests
        // of the latch call menu_handle_key themselves.
        menu_screen_changed = 0;
        menu_handle_key(code);
    }
    static void press_times(uint32_t code, int times)
    {
        for (int i = 0; i < times; i++)
            press(code);
    }
};

TEST_F(MenuLogic, RowsStopAtBothEnds)
{
    // New Race has seven rows of its own, 0 to 6, followed by 40 gates, so its last row is 46.
    const struct {
        const char* what;
        int32_t screen;
        int last;
    } cases[] = {
        {"main menu", MENU_MAIN, 8},
        {"New Race", MENU_NEW_RACE, 46},
        {"Time Trial", MENU_TIME_TRIAL, 4},
        {"series event", MENU_SERIES_EVENT, 3},
    };
    for (const auto& c : cases) {
        open(c.screen);
        press(key(NAV_UP));
        EXPECT_EQ(menu_row, 0) << c.what << ": up on row 0";
        // Five presses more than there are rows: wrapping to the top or running past the end would
        // both show as a wrong row.
        press_times(key(NAV_DOWN), c.last + 5);
        EXPECT_EQ(menu_row, c.last) << c.what << ": down past the last row";
        EXPECT_EQ(menu_current, c.screen) << c.what;
        press(key(NAV_UP));
        EXPECT_EQ(menu_row, c.last - 1) << c.what;
    }
}

TEST_F(MenuLogic, MainMenuButtonsOpenTheirScreens)
{
    // Indexed by row, so this is the order of the buttons from top to bottom.
    const int32_t targets[] = {MENU_NEW_RACE, MENU_PLAYBACK,   MENU_SERIES,   MENU_TIME_TRIAL, MENU_MULTIPLAYER,
                               MENU_BIKE_SETUP, MENU_GRAPHICS, MENU_CONTROLS, MENU_QUIT};
    for (int row = 0; row < 9; row++) {
        open(MENU_MAIN);
        menu_row = row;
        press(key(NAV_ENTER));
        EXPECT_EQ(menu_current, targets[row]) << "row " << row;
        EXPECT_EQ(menu_row, 0) << "row " << row;
    }
}

TEST_F(MenuLogic, TheQuitPressDoesNotAlsoQuit)
{
    open(MENU_MAIN);
    menu_row = 8;
    // Sent without press, so the latch set by opening the quit screen stays on for the next key,
    // as it would within one frame.
    menu_handle_key(key(NAV_ENTER));
    ASSERT_EQ(menu_current, MENU_QUIT);
    menu_handle_key('x');
    EXPECT_EQ(game_quit, 0) << "a second key of the same frame";
    press('x');
    EXPECT_EQ(game_quit, 1) << "any key of a later frame";
}

TEST_F(MenuLogic, BackButtonsLeadToTheParent)
{
    const struct {
        int32_t screen, parent;
    } cases[] = {
        {MENU_NEW_RACE, MENU_MAIN},     {MENU_TIME_TRIAL, MENU_MAIN},  {MENU_PLAYBACK, MENU_MAIN},
        {MENU_SERIES, MENU_MAIN},       {MENU_SERIES_EVENT, MENU_SERIES}, {MENU_BIKE_SETUP, MENU_MAIN},
        {MENU_SUSPENSION, MENU_BIKE_SETUP}, {MENU_STABILITY, MENU_BIKE_SETUP}, {MENU_GRAPHICS, MENU_MAIN},
        {MENU_ADV_GRAPHICS, MENU_GRAPHICS}, {MENU_CONTROLS, MENU_MAIN}, {MENU_MULTIPLAYER, MENU_MAIN},
    };
    for (const auto& c : cases) {
        open(c.screen);
        // Opening a screen puts the focus on row 0, its Back button, and space presses the focused
        // button just as Enter does.
        press(' ');
        EXPECT_EQ(menu_current, c.parent) << "from screen " << c.screen;
        EXPECT_EQ(menu_row, 0) << "from screen " << c.screen;
    }
}

TEST_F(MenuLogic, UnknownScreensTakeNoKeys)
{
    for (int32_t screen : {14, 15, 17, 99, int(MENU_NONE)}) {
        // Set directly, so the number is in place whether or not a screen exists for it. Such a
        // screen has no hit list at all: callers get null and must test for it before they walk
        // the rows.
        menu_current = screen;
        menu_row = 0;
        press(key(NAV_ENTER));
        press(key(NAV_DOWN));
        EXPECT_EQ(menu_current, screen);
        EXPECT_EQ(menu_row, 0);
        EXPECT_EQ(menu_hit_list(screen), nullptr);
    }
    EXPECT_EQ(game_quit, 0);
}

// Rectangles as drawing would record them: row i spans y 100 + 20i ..
// 118 + 20i, x 10 .. 300.
void lay_out_rows(ui_rect* const* list)
{
    // Writes through the list into the menu's own rectangles, which drawing would otherwise fill.
    // Rows are 18 pixels high with a gap of 2, so row 3 spans y 160 to 178.
    for (int i = 0; list[i]; i++)
        *list[i] = {10, 100 + 20 * i, 300, 118 + 20 * i};
}

TEST_F(MenuLogic, TheMouseFocusesTheRowUnderIt)
{
    open(MENU_MAIN);
    ui_rect* const* list = menu_hit_list(MENU_MAIN);
    lay_out_rows(list);
    int n = 0;
    while (list[n])
        n++;
    EXPECT_EQ(n, 9);

    mouse(50, 100 + 20 * 3 + 5);
    // The arguments are the old position, the new one and whether the button is held. Focus
    // follows the mouse only if the two positions differ; here y 165 falls in row 3.
    menu_track_mouse(0, 0, screen_state.mouse_x, screen_state.mouse_y, 0);
    EXPECT_EQ(menu_row, 3) << "over row 3";

    // Moves the focus to row 4 while the pointer still lies over row 3, so the two disagree and
    // the next call shows which one wins.
    press(key(NAV_DOWN));
    menu_track_mouse(screen_state.mouse_x, screen_state.mouse_y, screen_state.mouse_x, screen_state.mouse_y, 0);
    EXPECT_EQ(menu_row, 4) << "a mouse that stays put leaves the keys' focus";

    mouse(600, 600);
    menu_track_mouse(50, 165, 600, 600, 0);
    EXPECT_EQ(menu_row, 4) << "the backdrop keeps the focus";
    press(key(NAV_CURSOR_LEFT));
    EXPECT_EQ(menu_current, MENU_MAIN) << "a click on the backdrop misses the focused button";

    mouse(50, 100 + 20 * 7 + 5);
    // While a key is being learned the focus has to stay on the row that waits for it, so the move
    // onto row 7 is ignored.
    binding_in_progress = &control_bindings[0];
    menu_track_mouse(600, 600, screen_state.mouse_x, screen_state.mouse_y, 0);
    EXPECT_EQ(menu_row, 4) << "no hover while a binding is learned";
    binding_in_progress = nullptr;
}

// New Race's Start sits where the main menu's New Race was: a second click
// there, the pointer never moved, starts the race and does not fall on the
// focused Back row (which, missing its rectangle, would do nothing).
TEST_F(MenuLogic, AClickActsOnTheRowUnderAPointerThatStayedPut)
{
    ui_rect* const* list = menu_hit_list(MENU_MAIN);
    lay_out_rows(list);
    // At y 105 the pointer lies in row 0 of the main menu, New Race. In the layout given to the
    // next screen the same point lies in row 1, Start, and Back is at 60 to 78.
    mouse(50, 105);
    menu_track_mouse(0, 0, screen_state.mouse_x, screen_state.mouse_y, 0);
    press(key(NAV_CURSOR_LEFT));
    ASSERT_EQ(menu_current, MENU_NEW_RACE);
    EXPECT_EQ(menu_row, 0);

    list = menu_hit_list(MENU_NEW_RACE);
    lay_out_rows(list);
    *list[0] = {10, 60, 300, 78};
    *list[1] = {10, 100, 300, 118};
    // Old and new position are the same, so the focus stays on Back. The click must therefore look
    // up the row under the pointer by itself.
    menu_track_mouse(screen_state.mouse_x, screen_state.mouse_y, screen_state.mouse_x, screen_state.mouse_y, 0);
    EXPECT_EQ(menu_row, 0) << "a pointer that stays put moves no focus";
    press(key(NAV_CURSOR_LEFT));
    EXPECT_EQ(menu_current, MENU_NONE);
    EXPECT_EQ(last_race.calls, 1) << "the click started the race";

    // Off every row a click still goes to the focused row, which misses.
    open(MENU_MAIN);
    lay_out_rows(menu_hit_list(MENU_MAIN));
    menu_row = 2;
    // The pointer hits no row, so the click falls back to focused row 2, whose rectangle does not
    // contain it, and nothing opens.
    mouse(600, 600);
    press(key(NAV_CURSOR_LEFT));
    EXPECT_EQ(menu_current, MENU_MAIN);
    EXPECT_EQ(menu_row, 2);
}

TEST_F(MenuLogic, HoldingTheButtonDragsTheSliderNotTheFocus)
{
    open(MENU_NEW_RACE);
    ui_rect* const* list = menu_hit_list(MENU_NEW_RACE);
    lay_out_rows(list);
    // Row 5 is Minutes: its bar runs from x 100 to 300 over 0..60.
    cfg_minutes.bar_x0 = 100;
    cfg_minutes.bar_x1 = 300;
    cfg_minutes.value = 0;
    const int y5 = 100 + 20 * 5 + 5;
    // Only hovers: the button is up, so this focuses the slider without changing its value. A drag
    // acts on the row that had the focus when it began.
    mouse(150, y5);
    menu_track_mouse(0, 0, 150, y5, 0);
    ASSERT_EQ(menu_row, 5);

    mouse(200, y5);
    // The last argument says that the button is held. From 100 to 300 the pointer at 200 is half
    // way, and half of 60 minutes is 30.
    menu_track_mouse(150, y5, 200, y5, 1);
    EXPECT_EQ(cfg_minutes.value, 30) << "the bar's middle";

    mouse(200, 100 + 20 * 2 + 5);
    menu_track_mouse(200, y5, screen_state.mouse_x, screen_state.mouse_y, 1);
    EXPECT_EQ(menu_row, 5) << "the focus stays while the button is held";
    EXPECT_EQ(cfg_minutes.value, 30) << "a drag off the slider leaves it";
    EXPECT_EQ(menu_current, MENU_NEW_RACE);
}

TEST_F(MenuLogic, NewRaceStartsFromTheGatesAndRotatesThem)
{
    // The race gets the gates as they stand, and the rotation is then stored for the next race. It
    // runs over all 160 entries, of which the menu shows 40: going back one from the first gate
    // lands on entry 159, where no gate shows it. An amount of 161 is one whole turn and one step,
    // so 5 becomes 6.
    const struct {
        const char* what;
        int amount;
        int human_at;  // gate index before
        int human_after;  // gate index after, -1 = off the 40 gates
    } cases[] = {
        {"no rotation", 0, 0, 0},
        {"by one", 1, 0, 1},
        {"back by one", -1, 1, 0},
        {"back off the first gate", -1, 0, -1},
        {"a whole turn and one", 161, 5, 6},
        {"back a whole turn", -160, 7, 7},
    };
    for (const auto& c : cases) {
        // Set again for every case, because the start of the case before rotated the gates.
        for (int i = 0; i < CFG_GATES; i++)
            cfg_gates[i].value = LINEUP_EMPTY;
        cfg_gates[c.human_at].value = LINEUP_HUMAN;
        // A rider at the last gate checks the far end of the copy: entry 39 must hold it and entry
        // 40, past the gates, must be empty.
        cfg_gates[39].value = LINEUP_ROBOT_4STROKE;
        cfg_minutes.value = 2;
        cfg_laps.value = 7;
        cfg_skill.value = 2;
        cfg_record.value = CFG_YES;
        rotate_lineup = c.amount;
        open(MENU_NEW_RACE);
        menu_row = 1;
        press(key(NAV_ENTER));
        EXPECT_EQ(menu_current, MENU_NONE) << c.what;
        // A fatal check, since the elements of the line-up are read next and the vector is empty
        // if none was given.
        ASSERT_TRUE(last_race.lineup_given) << c.what;
        EXPECT_EQ(last_race.lineup[size_t(c.human_at)], LINEUP_HUMAN) << c.what;
        EXPECT_EQ(last_race.lineup[39], LINEUP_ROBOT_4STROKE) << c.what;
        EXPECT_EQ(last_race.lineup[40], LINEUP_EMPTY) << c.what;
        EXPECT_EQ(last_race.playback, 0) << c.what;
        EXPECT_EQ(last_race.record, 1) << c.what;
        EXPECT_EQ(last_race.duration, 2 * 60 * 128) << c.what;
        EXPECT_EQ(last_race.laps, 7) << c.what;
        EXPECT_EQ(last_race.set, 2) << c.what;
        // Goes through all gates, so a human left behind at the old gate or copied twice fails as
        // well. With -1 expected, no gate may hold one.
        for (int i = 0; i < CFG_GATES; i++)
            EXPECT_EQ(cfg_gates[i].value == LINEUP_HUMAN, i == c.human_after) << c.what << ", gate " << i + 1;
    }
}

TEST_F(MenuLogic, RotationWrapsTheLastEntryToTheFirstGate)
{
    const struct {
        int amount;
        int from, to;
    } cases[] = {{1, 159, 0}, {1, 0, 1}, {-1, 0, 159}, {-161, 3, 2}, {320, 9, 9}, {-2147483647, 0, 33}};
    // With 160 entries, -161 is a whole turn and one back, so 3 goes to 2. For -2147483647 the
    // remainder is -127, and 160 - 127 = 33. The amount must be reduced before it is added to an
    // index, or such a value could overflow.
    for (const auto& c : cases) {
        int32_t lineup[LINEUP_SLOTS] = {};
        lineup[c.from] = LINEUP_HUMAN;
        menu_rotate_lineup(lineup, LINEUP_SLOTS, c.amount);
        for (int i = 0; i < LINEUP_SLOTS; i++)
            EXPECT_EQ(lineup[i], i == c.to ? LINEUP_HUMAN : LINEUP_EMPTY)
                << "by " << c.amount << " from " << c.from << ", entry " << i;
    }
}

// A time trial passes a null line-up instead of an empty one, and a fixed count of 1000 laps. The
// keypad's Enter is used to show that it presses a button just like the main one.
TEST_F(MenuLogic, TimeTrialStartsWithoutALineup)
{
    cfg_skill.value = 1;
    open(MENU_TIME_TRIAL);
    menu_row = 1;
    press(key(NAV_KEYPAD_ENTER));
    EXPECT_EQ(menu_current, MENU_NONE);
    EXPECT_EQ(last_race.calls, 1);
    EXPECT_FALSE(last_race.lineup_given);
    EXPECT_EQ(last_race.laps, 1000);
    EXPECT_EQ(last_race.record, 0);
    EXPECT_EQ(last_race.set, 1);
}

TEST_F(MenuLogic, TheTrackRowOpensTheListAndAPickComesBack)
{
    // At 20 tracks a page, 45 make pages of 20, 20 and 5. The last page holds tracks 40 to 44 in
    // rows[0] to rows[4].
    tracks(45);
    // The list serves both screens and has to return to the one it was opened from.
    for (int32_t screen : {MENU_NEW_RACE, MENU_TIME_TRIAL}) {
        cfg_track.value = 0;
        open(screen);
        menu_row = 2;
        press(key(NAV_RIGHT));
        EXPECT_EQ(cfg_track.value, 1) << "right steps the choice";
        press(key(NAV_CURSOR_LEFT));
        ASSERT_EQ(menu_current, MENU_CHOICE_LIST) << "a click opens the list wherever the mouse is";
        EXPECT_STREQ(choice_list.title, "Choose Track");
        EXPECT_STREQ(choice_list.rows[0].text, "Track 0");
        // Row 22 is Next Page and keeps the focus across a page change, so the same key can be
        // pressed again.
        menu_row = 22;
        press(key(NAV_ENTER));
        press(key(NAV_ENTER));
        EXPECT_EQ(choice_list.page, 2) << "no page past the last";
        EXPECT_STREQ(choice_list.rows[4].text, "Track 44");
        EXPECT_EQ(choice_list.rows[5].text, nullptr);
        // The first track of a page is on row 2, after Cancel and Prev Page, so row 6 is rows[4],
        // Track 44.
        menu_row = 6;
        press(key(NAV_ENTER));
        EXPECT_EQ(menu_current, screen);
        EXPECT_EQ(menu_row, 0);
        EXPECT_EQ(cfg_track.value, 44);
    }
    open(MENU_NEW_RACE);
    menu_row = 2;
    // The first space opens the list, which puts the focus on Cancel; the second presses it. The
    // track chosen before must survive.
    press(' ');
    press(' ');
    EXPECT_EQ(menu_current, MENU_NEW_RACE) << "Cancel picks nothing";
    EXPECT_EQ(cfg_track.value, 44);
}

TEST_F(MenuLogic, ChoiceListPagingWithTwentyAndTwentyOneTracks)
{
    // The two sides of a page boundary. 20 tracks fill rows 2 to 21 of one page, and Next Page
    // does nothing. The 21st stands alone on a second page at row 2, and moving down must skip the
    // empty rows 3 to 21 to reach Next Page at 22.
    const struct {
        const char* what;
        int tracks;
        int page_after_next;
        int row_on_page;       // the row to start from, on that page
        int down_lands, up_back;
    } cases[] = {
        {"20 tracks", 20, 0, 21, 22, 21},
        {"21 tracks", 21, 1, 2, 22, 2},
    };
    for (const auto& c : cases) {
        tracks(c.tracks);
        open(MENU_NEW_RACE);
        menu_open_choice_list(&cfg_track, "Choose Track", menu_store_pick);
        menu_screen_changed = 0;
        menu_row = 22;
        press(key(NAV_ENTER));
        EXPECT_EQ(choice_list.page, c.page_after_next) << c.what;
        // Unused rows have a null text, so counting texts gives the tracks on the page: 20 in the
        // first case and 21 - 20 = 1 in the second.
        int shown = 0;
        for (const ui_button& b : choice_list.rows)
            shown += b.text != nullptr;
        EXPECT_EQ(shown, c.tracks - 20 * c.page_after_next) << c.what;
        menu_row = c.row_on_page;
        press(key(NAV_DOWN));
        EXPECT_EQ(menu_row, c.down_lands) << c.what << ": down from the last track";
        press(key(NAV_UP));
        EXPECT_EQ(menu_row, c.up_back) << c.what << ": up from Next Page";
        menu_row = 1;
        // Pressed twice: from page 1 the first press goes back to page 0, and the second must not
        // go below it.
        press(key(NAV_ENTER));
        press(key(NAV_ENTER));
        EXPECT_EQ(choice_list.page, 0) << c.what << ": no page before the first";
    }
}

TEST_F(MenuLogic, PointsSeriesWithoutSeries)
{
    // The list and its count are one piece of state, so they are saved, emptied and put back
    // together.
    series* saved_list = series_list;
    int saved_count = series_count;
    series_list = nullptr;
    series_count = 0;
    series_page = 0;
    open(MENU_SERIES);
    press(key(NAV_DOWN));
    EXPECT_EQ(menu_row, 0) << "every other row is hidden or empty";
    press(key(NAV_UP));
    EXPECT_EQ(menu_row, 0);
    series_list = saved_list;
    series_count = saved_count;
}

// Series records made in the test: names only, two events each.
struct MenuSeries : MenuLogic {
    // These vectors are the storage behind the global series_list, which TearDown therefore points
    // back at the saved list before they are destroyed.
    std::vector<series> made;
    std::vector<std::string> made_names;
    std::vector<series_event> events;
    series* saved_list = nullptr;
    int saved_count = 0, saved_running = -1, saved_selected = 0;

    void SetUp() override
    {
        MenuLogic::SetUp();
        saved_list = series_list;
        saved_count = series_count;
        saved_running = series_running;
        saved_selected = series_selected;
    }
    void TearDown() override
    {
        series_list = saved_list;
        series_count = saved_count;
        series_running = saved_running;
        series_selected = saved_selected;
        series_started_event = -1;
        MenuLogic::TearDown();
    }
    void make(int n)
    {
        // All names are made before any record takes a pointer to one, as a growing vector would
        // move them.
        made_names.clear();
        for (int i = 0; i < n; i++)
            made_names.push_back("Series " + std::to_string(i));
        // Every series shares these two events, so the tests may change a series' own fields but
        // not its events without touching the others.
        events.assign(2, series_event{});
        made.assign(size_t(n), series{});
        for (int i = 0; i < n; i++) {
            made[size_t(i)].name = const_cast<char*>(made_names[size_t(i)].c_str());
            made[size_t(i)].event_count = 2;
            made[size_t(i)].events = events.data();
        }
        series_list = made.data();
        series_count = n;
        // No series is running at first, which is what -1 means. The page is a global too and
        // would otherwise carry over.
        series_running = -1;
        series_page = 0;
    }
};

TEST_F(MenuSeries, PagesSkipTheirHiddenButtons)
{
    // 25 series fill rows 2 to 21 of the first page and rows 2 to 6 of the second.
    make(25);
    open(MENU_SERIES);
    press(key(NAV_DOWN));
    EXPECT_EQ(menu_row, 2) << "Prev Page is hidden on the first page";
    menu_row = 21;
    press(key(NAV_DOWN));
    EXPECT_EQ(menu_row, 22) << "Next Page is shown on the first page";
    press(key(NAV_ENTER));
    EXPECT_EQ(series_page, 1);
    EXPECT_STREQ(made[20].name, "Series 20");
    menu_row = 2;
    press(key(NAV_UP));
    EXPECT_EQ(menu_row, 1) << "Prev Page is shown on the last page";
    // Row 6 is the 25th series. Everything below it is empty or hidden, so the search for a lower
    // row finds none and the focus stays.
    menu_row = 6;
    press(key(NAV_DOWN));
    EXPECT_EQ(menu_row, 6) << "past the last series and the hidden Next Page, back to the last series";
    // On page 1, row 4 is series 20 + 4 - 2 = 22; the hidden Prev Page button still takes up row 1
    // in this count.
    menu_row = 4;
    press(key(NAV_ENTER));
    EXPECT_EQ(menu_current, MENU_SERIES_EVENT);
    EXPECT_EQ(series_selected, 22);
}

TEST_F(MenuSeries, EnterNextEventTwiceStartsOneEvent)
{
    make(2);
    series_selected = 1;
    // One event is already recorded, so the next to run is the one with index 1, as
    // series_started_event shows below.
    made[1].recorded = 1;
    open(MENU_SERIES_EVENT);
    menu_row = 1;
    press(key(NAV_ENTER));
    EXPECT_EQ(menu_current, MENU_NONE);
    EXPECT_EQ(series_starts, 1);
    EXPECT_EQ(series_running, 1);
    EXPECT_EQ(series_started_event, 1);
    // The screen is opened again while the series still counts as running. Without that check a
    // second Enter would start the same event twice.
    open(MENU_SERIES_EVENT);
    menu_row = 1;
    press(key(NAV_ENTER));
    EXPECT_EQ(series_starts, 1) << "the running series is not entered again";
    EXPECT_EQ(menu_current, MENU_SERIES_EVENT);

    menu_row = 2;
    // Practice uses another series on purpose: had it marked its series as running, series_running
    // would have become 0.
    series_selected = 0;
    press(key(NAV_ENTER));
    EXPECT_EQ(series_starts, 2) << "practice";
    EXPECT_EQ(series_running, 1) << "practice records nothing";

    open(MENU_SERIES_EVENT);
    series_selected = 1;
    menu_row = 3;
    press(key(NAV_ENTER));
    EXPECT_EQ(made[1].recorded, 0) << "Reset Points";
}

TEST(MenuStandings, TenSingleEventMeetingsMakeTwoBlocks)
{
    // Two robots and the player; in every event robot 0 wins the overall,
    // the player is second, robot 1 third; 10, 6 and 3 points.
    std::vector<series_event> events(10);
    for (series_event& e : events) {
        // Points are listed by place and ranks by entrant, with places counted from 0. The robots
        // come first and the player is the entrant after them, index 2 here. Robot 1 has rank 2
        // and so gets series_points[2], 3 points.
        e.series_points[0] = 10;
        e.series_points[1] = 6;
        e.series_points[2] = 3;
        e.overall_ranks[0] = 0;
        e.overall_ranks[1] = 2;
        e.overall_ranks[2] = 1;
    }
    // Robot 1 wins the last two meetings, robot 0 is last in them.
    for (int m : {8, 9}) {
        events[size_t(m)].overall_ranks[0] = 2;
        events[size_t(m)].overall_ranks[1] = 0;
    }
    int32_t plates[2] = {7, 12};
    series s = {};
    s.event_count = 10;
    s.events = events.data();
    s.recorded = 10;
    s.entrant_count = 2;
    s.plates = plates;
    ASSERT_EQ(menu_series_meeting_count(&s), 10);

    // A block shows up to eight meetings, but its points count from the start of the series. Robot
    // 0 has 8 * 10 = 80 after the first block and 80 + 2 * 3 = 86 after the second; the player has
    // 48 and 60, robot 1 has 24 and 44.
    const struct {
        const char* what;
        int first_meeting;
        int entrant[3], points[3];
    } cases[] = {
        {"meetings 1 to 8", 0, {0, 2, 1}, {80, 48, 24}},
        {"meetings 9 and 10", 8, {0, 2, 1}, {86, 60, 44}},
    };
    for (const auto& c : cases) {
        series_standing rows[3];
        ASSERT_EQ(menu_series_block_standings(&s, c.first_meeting, rows), 3) << c.what;
        for (int i = 0; i < 3; i++) {
            EXPECT_EQ(rows[i].entrant, c.entrant[i]) << c.what << ", row " << i;
            EXPECT_EQ(rows[i].points, c.points[i]) << c.what << ", row " << i;
        }
    }
    char cell[64];
    // Meeting index 9 is the tenth. Robot 1 won its overall for 10 points, and the position stored
    // as 0 is shown as 1.
    menu_series_meeting_cell(&s, 9, 1, cell, sizeof cell);
    EXPECT_STREQ(cell, "10 (1)");
    s.recorded = 9;
    menu_series_meeting_cell(&s, 9, 1, cell, sizeof cell);
    EXPECT_STREQ(cell, "-") << "a meeting not yet run";
    series_standing rows[3];
    menu_series_block_standings(&s, 8, rows);
    // With nine events recorded, the 3 points robot 0 earned in the tenth drop out and 83 are
    // left.
    EXPECT_EQ(rows[0].points, 86 - 3) << "only recorded meetings count";
}

TEST(MenuStandings, EventsAfterTheLastOverallKeepItsTieBreak)
{
    // Robot 0 and the player share 16 points; the player won the last
    // overall. A moto after it closes no overall and ranks nobody.
    std::vector<series_event> events(3);
    // The two swap first and second place, so each ends with 10 + 6 = 16. The third event keeps
    // its zeros: no points, and rank 0 for both entrants.
    for (int e : {0, 1}) {
        events[size_t(e)].series_points[0] = 10;
        events[size_t(e)].series_points[1] = 6;
    }
    events[0].overall_ranks[0] = 0;
    events[0].overall_ranks[1] = 1;
    events[1].overall_ranks[0] = 1;
    events[1].overall_ranks[1] = 0;
    int32_t plates[1] = {5};
    series s = {};
    s.event_count = 3;
    s.events = events.data();
    s.entrant_count = 1;
    s.plates = plates;
    ASSERT_EQ(menu_series_meeting_count(&s), 3) << "the trailing moto is shown as a meeting of its own";
    // The order has to be the same with and without the trailing moto. If its ranks were used,
    // both would be level at 0 and the player's win would no longer decide.
    for (int recorded : {2, 3}) {
        s.recorded = recorded;
        series_standing rows[2];
        ASSERT_EQ(menu_series_block_standings(&s, 0, rows), 2);
        EXPECT_EQ(rows[0].entrant, 1) << recorded << " recorded: the player won the last overall";
        EXPECT_EQ(rows[0].points, 16);
        EXPECT_EQ(rows[1].points, 16);
    }
}

TEST(MenuStandings, MotosShowTheirPositions)
{
    // A two-moto meeting, then a three-moto one, one robot and the player.
    std::vector<series_event> events(5);
    // An event that gives points closes a meeting. Events 0 and 1 make the first, events 2 to 4
    // the second. The second place of event 1 gives nothing, so the robot's cell reads 0 there.
    events[1].series_points[0] = 20;
    events[4].series_points[0] = 20;
    events[4].series_points[1] = 15;
    for (series_event& e : events) {
        e.positions[0] = 1;
        e.positions[1] = 0;
        e.overall_ranks[0] = 1;
        e.overall_ranks[1] = 0;
    }
    // Positions count from 0, so 2 is one past the two entrants' places and is shown as 3.
    events[2].positions[1] = 2;  // the player not placed in one moto
    int32_t plates[1] = {3};
    series s = {};
    s.event_count = 5;
    s.events = events.data();
    s.entrant_count = 1;
    s.plates = plates;
    ASSERT_EQ(menu_series_meeting_count(&s), 2);
    // Until the meeting's last moto is recorded the points are a dash. Stored positions are shown
    // one higher: the robot's 1 in both motos of the first meeting reads 2-2.
    const struct {
        int recorded, meeting, entrant;
        const char* cell;
    } cases[] = {
        {0, 0, 1, "-"},           {1, 0, 1, "- (1-)"}, {2, 0, 1, "20 (1-1)"}, {2, 0, 0, "0 (2-2)"},
        {4, 1, 1, "-"},           {5, 1, 1, "20 (3-1-1)"}, {5, 1, 0, "15 (2-2-2)"},
    };
    for (const auto& c : cases) {
        s.recorded = c.recorded;
        char cell[64];
        menu_series_meeting_cell(&s, c.meeting, c.entrant, cell, sizeof cell);
        EXPECT_STREQ(cell, c.cell) << "recorded " << c.recorded << ", meeting " << c.meeting << ", entrant "
                                   << c.entrant;
    }
}

struct MenuPlayback : MenuLogic {
    void SetUp() override
    {
        MenuLogic::SetUp();
        fs_test_env env = fs_fresh_folders("menu demos");
        for (int i = 0; i < 22; i++) {
            char name[64];
            std::snprintf(name, sizeof name, "demos/ride%02d.qvdemo", i);
            fs_put(env.user + name, "");
        }
        fs_put(env.user + "demos/default.qvdemo", "");
        game_list_demos();
        playback_page = 0;
        // The test reads the newest message, so none may be left from earlier.
        msg_clear_all();
    }
};

TEST_F(MenuPlayback, DemosPlayAloneOrRacedAgainst)
{
    ASSERT_EQ(demo_list.count, 23);
    // Checked first, since the case about the recording file relies on this demo being on the
    // first demo row.
    ASSERT_STREQ(demo_list.paths[0], "demos/default.qvdemo");
    const struct {
        const char* what;
        int mode;        // 0 playback only, 1 race against
        int human_gate;  // -1 none
        int record;
        int page, row;
        int player_at;  // -1 no player
        int recorded;
        const char* message;
    } cases[] = {
        {"playback only", 0, 4, CFG_YES, 0, 3, -1, 0, nullptr},
        {"race against, first Human gate", 1, 4, CFG_YES, 0, 4, 4, 1, nullptr},
        {"race against, no Human gate", 1, -1, CFG_NO, 1, 3, 0, 0, nullptr},
        {"race against the recording file", 1, 2, CFG_YES, 0, 3, 2, 0,
         "Can't record and play from same file - recording disabled"},
    };
    for (const auto& c : cases) {
        msg_clear_all();
        // Robots fill all other gates: racing against a demo must take only the player from the
        // menu, so none of them may appear in the line-up.
        for (int i = 0; i < CFG_GATES; i++)
            cfg_gates[i].value = LINEUP_ROBOT;
        if (c.human_gate >= 0) {
            cfg_gates[c.human_gate].value = LINEUP_HUMAN;
            // A second Human gate three places on shows that only the first one is used.
            cfg_gates[c.human_gate + 3].value = LINEUP_HUMAN;
        }
        cfg_playback_mode.value = c.mode;
        cfg_record.value = c.record;
        playback_page = 0;
        open(MENU_PLAYBACK);
        menu_row = 23;
        press_times(key(NAV_ENTER), c.page);
        menu_row = c.row;
        // Demos begin at row 3, below Back, the mode and Prev Page. Row 3 on page 1 is therefore
        // 20 + 3 - 3 = 20.
        int index = c.page * 20 + c.row - 3;
        press(key(NAV_ENTER));
        EXPECT_EQ(menu_current, MENU_NONE) << c.what;
        EXPECT_EQ(last_race.file, std::string("@") + demo_list.paths[index]) << c.what;
        EXPECT_EQ(demo_file_name, nullptr) << c.what << ": the name is let go afterwards";
        EXPECT_EQ(last_race.playback, 1) << c.what;
        EXPECT_EQ(last_race.laps, 10) << c.what;
        EXPECT_EQ(last_race.record, c.recorded) << c.what;
        for (int i = 0; i < LINEUP_SLOTS; i++)
            EXPECT_EQ(last_race.lineup[size_t(i)], i == c.player_at ? LINEUP_HUMAN : LINEUP_EMPTY)
                << c.what << ", entry " << i;
        // next is the place for the coming message, so the newest is one before it. Adding the
        // ring's size first keeps the index from going negative when next is 0; after a clear the
        // text there is empty.
        const char* newest = msg_ring.lines[(msg_ring.next + MSG_RING_LINES - 1) % MSG_RING_LINES];
        EXPECT_STREQ(newest, c.message ? c.message : "") << c.what;
    }
}

TEST_F(MenuPlayback, TheDemoListPagesAndSkipsEmptyRows)
{
    open(MENU_PLAYBACK);
    menu_row = 23;
    press(key(NAV_ENTER));
    EXPECT_EQ(playback_page, 1);
    // Page 1 holds demos 20 to 22 on rows 3 to 5, so row 5 is the last one and the empty rows
    // below it are skipped.
    menu_row = 5;
    press(key(NAV_DOWN));
    EXPECT_EQ(menu_row, 23) << "three demos on page 1, then Next Page";
    press(key(NAV_ENTER));
    EXPECT_EQ(playback_page, 1) << "no page past the last";
    press(key(NAV_UP));
    EXPECT_EQ(menu_row, 5);
    menu_row = 1;
    press(key(NAV_RIGHT));
    EXPECT_EQ(cfg_playback_mode.value, 1) << "row 1 steps the mode";
    cfg_playback_mode.value = 0;
}

// The game step's road for keys: the latch keeps a frame's later keys off
// the screen that its first key opened, in the same step and in later ones.
struct MenuLatch : testing::Test {
    // Keys come through the window's event queue and game_run_step here, so real codes are looked
    // up and not the made-up ones. The tests clear menu_screen_changed themselves wherever a new
    // frame would begin.
    void SetUp() override
    {
        game_window = fake_window_open();
        controls_bind_all(game_window);
        for (int i = 0; i < NAV_KEYS; i++)
            truv_binding_lookup(game_window, &nav_keys[i], nav_key_names[i]);
        std::free(track_folder);
        track_folder = strdup("starter");
        camera_mode = CAM_TRACKSIDE;
        paused = 0;
        menu_open(MENU_MAIN);
        menu_screen_changed = 0;
    }
    void TearDown() override
    {
        controls_close_all();
        fake_window_close(game_window);
        game_window = nullptr;
        std::free(track_folder);
        track_folder = nullptr;
        menu_current = MENU_NONE;
        menu_screen_changed = 0;
    }
    void post(uint32_t code, double at)
    {
        int s = int(at);
        // The release follows one microsecond after the press, which keeps their order clear. For
        // a key at 1.0, a step to 1.0 takes the press and leaves the release for the next step.
        truv_event_post_at(game_window, code, 1, s, int((at - s) * 1e6));
        truv_event_post_at(game_window, code, 0, s, int((at - s) * 1e6) + 1);
    }
};

TEST_F(MenuLatch, ASecondKeyOfTheFrameIsNotHandled)
{
    const struct {
        const char* what;
        bool later_step;
    } cases[] = {{"same step", false}, {"later step of the frame", true}};
    for (const auto& c : cases) {
        menu_open(MENU_MAIN);
        menu_screen_changed = 0;
        // The first Enter opens New Race with the focus on Back. If the second one got through it
        // would press Back and return to the main menu, which is how a failing latch would show.
        post(nav_keys[NAV_ENTER], 1.0);
        if (c.later_step) {
            // The step's time is before the frame's end of 2.0, so the step to 2.0 that follows
            // still belongs to the same frame, and the latch must last across both.
            game_run_step(1.0, 2.0);
            post(nav_keys[NAV_ENTER], 1.5);
            game_run_step(2.0, 2.0);
        } else {
            post(nav_keys[NAV_ENTER], 1.5);
            game_run_step(2.0, 2.0);
        }
        EXPECT_EQ(menu_current, MENU_NEW_RACE) << c.what;
        EXPECT_EQ(menu_row, 0) << c.what;
        // The next frame's first key is the new screen's.
        menu_screen_changed = 0;
        post(nav_keys[NAV_ENTER], 2.5);
        game_run_step(3.0, 3.0);
        EXPECT_EQ(menu_current, MENU_MAIN) << c.what << ": Back on the next frame";
    }
}

// The screens the game step itself opens (Esc, the Chat key) hold the
// frame's later keys off too, also those of a later step.
TEST_F(MenuLatch, AScreenOpenedByEscTakesNoLaterKeyOfTheFrame)
{
    menu_current = MENU_NONE;
    menu_row = 0;
    post(nav_keys[NAV_ESC], 1.0);
    game_run_step(1.0, 2.0);
    ASSERT_EQ(menu_current, MENU_MAIN);
    // The main menu opens with New Race focused, so an Enter that slipped through would show as a
    // change of screen.
    post(nav_keys[NAV_ENTER], 1.5);
    game_run_step(2.0, 2.0);
    EXPECT_EQ(menu_current, MENU_MAIN) << "Enter in the frame's next step did not press New Race";
    menu_screen_changed = 0;
    post(nav_keys[NAV_ENTER], 2.5);
    game_run_step(3.0, 3.0);
    EXPECT_EQ(menu_current, MENU_NEW_RACE) << "the next frame's Enter does";
}

// ---- pictures in a real window

const int W = MENU_WINDOW_W, H = MENU_WINDOW_H;

window* menu_window()
{
    return menu_gl_window("menu test");
}

// The pictures need a real window and the generated data. A failed assertion in SetUp keeps the
// test body from running, so nothing is drawn without them.
struct MenuPictures : MenuLogic {
    void SetUp() override
    {
        MenuLogic::SetUp();
        ASSERT_TRUE(menu_window()) << "no OpenGL window or no generated data";
        // The menu lays itself out by these sizes, so they must match the window for rectangles
        // and read pixels to agree.
        screen_state.width = W;
        screen_state.height = H;
        game_clock.sim_target = 0;
    }

    // The window pixel at (x, y), y from the top, as drawing and the
    // mouse count it.
    static const uint8_t* at(const std::vector<uint8_t>& px, int x, int y)
    {
        // The image is stored from the bottom row up with three bytes a pixel, so y is turned
        // over: y 0 at the top is stored row H - 1.
        return &px[(size_t(H - 1 - y) * W + size_t(x)) * 3];
    }
    // Pixels inside the rectangle brighter than the backdrop could be.
    static int bright(const std::vector<uint8_t>& px, const ui_rect& r)
    {
        int n = 0;
        // The outermost pixels are left out, so a border does not count. All three colours must be
        // above 200, which admits near-white only.
        for (int y = r.y0 + 1; y < r.y1; y++)
            for (int x = r.x0 + 1; x < r.x1; x++) {
                const uint8_t* p = at(px, x, y);
                n += p[0] > 200 && p[1] > 200 && p[2] > 200;
            }
        return n;
    }
};

TEST_F(MenuPictures, MainMenu)
{
    open(MENU_MAIN);
    menu_row = 2;
    // Drawing also records the row rectangles, so a frame has to be made before the hit list is
    // read.
    std::vector<uint8_t> px = menu_gl_frame();
    menu_gl_save("menu_main.png", px);
    ui_rect* const* list = menu_hit_list(MENU_MAIN);
    for (int i = 0; list[i]; i++) {
        const ui_rect& r = *list[i];
        EXPECT_GT(r.x1, r.x0) << "row " << i;
        EXPECT_GT(r.y1, r.y0) << "row " << i;
        if (i) {
            EXPECT_GT(r.y0, list[i - 1]->y0) << "row " << i << " is below the one before";
        }
    }
    // The focused button is a light box; the others are not.
    EXPECT_GT(bright(px, *list[2]), (list[2]->x1 - list[2]->x0) * (list[2]->y1 - list[2]->y0) / 2);
    EXPECT_LT(bright(px, *list[5]), (list[5]->x1 - list[5]->x0) * (list[5]->y1 - list[5]->y0) / 4);
    // The notice shows at start-up and is gone after ten seconds.
    auto notice_pixels = [&](const std::vector<uint8_t>& p) {
        return bright(p, ui_rect{0, H - H / 40 * 2, W, H - 1});
    };
    EXPECT_GT(notice_pixels(px), 50);
    // Only the game clock is moved; the notice goes by that time and not by the number of frames
    // drawn.
    game_clock.sim_target = 10.5;
    std::vector<uint8_t> later = menu_gl_frame();
    menu_gl_save("menu_main_later.png", later);
    EXPECT_EQ(notice_pixels(later), 0);
}

TEST_F(MenuPictures, NewRace)
{
    for (int i = 0; i < CFG_GATES; i++)
        cfg_gates[i].value = LINEUP_EMPTY;
    cfg_gates[19].value = LINEUP_HUMAN;
    for (int g : {17, 18, 20, 21, 22})
        cfg_gates[g].value = LINEUP_ROBOT;
    open(MENU_NEW_RACE);
    menu_row = 1;
    std::vector<uint8_t> px = menu_gl_frame();
    menu_gl_save("menu_new_race.png", px);
    ui_rect* const* list = menu_hit_list(MENU_NEW_RACE);
    int n = 0;
    for (; list[n]; n++) {
        EXPECT_GT(list[n]->x1, list[n]->x0) << "row " << n;
        EXPECT_GE(list[n]->x0, 0) << "row " << n;
        EXPECT_LE(list[n]->x1, W) << "row " << n;
        EXPECT_LE(list[n]->y1, H) << "row " << n;
    }
    // Seven rows and 40 gates. Gate 1 is row 7, so Gate 21, with index 20, is row 27.
    EXPECT_EQ(n, 47);
    EXPECT_GT(list[2]->x0, list[0]->x1) << "the settings column is right of Back";
    EXPECT_EQ(list[2]->y0, list[0]->y0) << "and starts at its height";
    EXPECT_EQ(list[27]->y0, list[7]->y0) << "Gate 21 heads the second column";
    EXPECT_GT(list[27]->x0, list[26]->x1);
    // The Start button is green.
    const ui_rect& s = *list[1];
    const uint8_t* p = at(px, (s.x0 + s.x1) / 2, s.y1 - 2);
    // Compares the colours with each other instead of asking for one exact shade, so shading
    // across the button does not matter.
    EXPECT_GT(p[1], p[0] + 40) << "Start in its green";

    // A real click on the second column's first gate would land in it.
    mouse((list[27]->x0 + list[27]->x1) / 2, (list[27]->y0 + list[27]->y1) / 2);
    // Uses the rectangles that were really drawn, unlike the logic tests, so this checks that
    // drawing and clicking agree. Gate 21 starts as a plain robot and one click moves it to the
    // next choice.
    menu_track_mouse(0, 0, screen_state.mouse_x, screen_state.mouse_y, 0);
    EXPECT_EQ(menu_row, 27);
    press(key(NAV_CURSOR_LEFT));
    EXPECT_EQ(cfg_gates[20].value, LINEUP_ROBOT_2STROKE) << "the click steps Gate 21";
}

}  // namespace

namespace {

TEST_F(MenuPictures, ThePagedScreensAndTheStandings)
{
    // 25 tracks leave five on page 1, on rows 2 to 6. Row 7 and those after it are hidden, which
    // drawing marks with an x0 of -1.
    tracks(25);
    open(MENU_NEW_RACE);
    menu_open_choice_list(&cfg_track, "Choose Track", menu_store_pick);
    menu_screen_changed = 0;
    menu_row = 22;
    press(key(NAV_ENTER));
    ASSERT_EQ(choice_list.page, 1);
    menu_row = 4;
    std::vector<uint8_t> px = menu_gl_frame();
    menu_gl_save("menu_choice_list.png", px);
    ui_rect* const* list = menu_hit_list(MENU_CHOICE_LIST);
    EXPECT_GT(list[6]->x1, list[6]->x0) << "the fifth track of page 1";
    EXPECT_EQ(list[7]->x0, -1) << "the rows past it are hidden";
    EXPECT_GT(list[22]->y0, list[6]->y1) << "Next Page below the rows";

    const char* paths[] = {"demos/default.qvdemo", "demos/evening.qvdemo"};
    const char* names[] = {"default", "evening"};
    // The list is replaced by arrays of this test and put back before they go. Checks from here on
    // are EXPECT and not ASSERT, since an early return would leave the globals pointing at dead
    // locals.
    demo_list_record saved_demos = demo_list;
    demo_list = {2, paths, names};
    playback_page = 0;
    open(MENU_PLAYBACK);
    menu_row = 4;
    menu_gl_save("menu_playback.png", menu_gl_frame());
    list = menu_hit_list(MENU_PLAYBACK);
    EXPECT_EQ(list[1]->y0, list[0]->y0) << "Playback Mode beside Back";
    EXPECT_EQ(list[5]->x0, -1);
    demo_list = saved_demos;

    // A series of ten meetings, the last two of two motos, six recorded.
    std::vector<series_event> events(12);
    std::string event_names[12];
    for (int e = 0; e < 12; e++) {
        event_names[e] = "Round " + std::to_string(e + 1);
        events[size_t(e)].name = const_cast<char*>(event_names[e].c_str());
        // Events with points close a meeting: the first eight each on their own, then events 8 and
        // 9 together and 10 and 11 together, ten meetings in all. The four places give 25, 20, 15
        // and 10 points.
        bool closes = e < 8 || e == 9 || e == 11;
        for (int r = 0; r < 4 && closes; r++)
            events[size_t(e)].series_points[r] = 25 - 5 * r;
        for (int k = 0; k < 4; k++) {
            // Shifting by the event number gives the three robots and the player four different
            // places in each event, and another order in the next one.
            events[size_t(e)].positions[k] = (k + e) % 4;
            events[size_t(e)].overall_ranks[k] = (k + e) % 4;
        }
    }
    int32_t plates[3] = {4, 17, 22};
    std::string title = "Summer Series";
    series made = {};
    made.name = const_cast<char*>(title.c_str());
    made.event_count = 12;
    made.events = events.data();
    made.recorded = 6;
    made.entrant_count = 3;
    made.plates = plates;
    series* saved_list = series_list;
    int saved_count = series_count, saved_selected = series_selected;
    series_list = &made;
    series_count = 1;
    series_selected = 0;
    char number[4] = "42";
    char* saved_number = cfg_number.text;
    cfg_number.text = number;
    open(MENU_SERIES_EVENT);
    menu_row = 1;
    menu_gl_save("menu_series_event.png", menu_gl_frame());
    series_page = 0;
    open(MENU_SERIES);
    menu_gl_save("menu_series.png", menu_gl_frame());
    list = menu_hit_list(MENU_SERIES);
    EXPECT_EQ(list[1]->x0, -1) << "no page before the first";
    EXPECT_EQ(list[22]->x0, -1) << "no page after the last";
    EXPECT_GT(list[2]->x1, list[2]->x0);
    // The text, the list and the selection all point at or index into locals, so they are restored
    // before the test returns.
    cfg_number.text = saved_number;
    series_list = saved_list;
    series_count = saved_count;
    series_selected = saved_selected;
}

}  // namespace
