// The menus by the pointer, as a hand moves it: the real program on the test
// display, the real X pointer moved and clicked through xdotool with no pause
// between a move and its click, and clicks on one screen given one right
// after another. Hovering alone moves the focus row by row; a click on each
// kind of row (button, choice, slider, list row, and a slider dragged)
// changes that row alone; and "@config", written when the quit screen ends
// the program, holds what the clicks set. A picture of each screen on the way
// (pictures/menu_pointer_*.png).
#include "game_desktop.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

const char RACE_STARTED[] = "MB texture memory used\n";

// Main menu rows: a panel started 4.5 units down, rows 1.375 apart, 15 wide.
const float MAIN_ROW_X = 7.5f;
const int MAIN_ROWS = 9;
float main_row_y(int row)
{
    return 4.0f + 1.375f * row;
}

// Screens with the common start: row 0 (Back) spans 2.125 to 3.125 units
// down; a row step is 1.375.
const float BACK_X = 7.5f, BACK_Y = 2.625f;

// New Race: the right column starts 15.5 units in at row 0's height, its
// rows 163/6 units wide, the label taking 0.375 of it; a slider's bar begins
// one border past the label part and ends at the row's end.
const float NEW_RACE_X = 15.5f, NEW_RACE_WIDTH = 163.0f / 6;
float new_race_y(int row)
{
    return 2.625f + 1.375f * float(row - 2);
}
float new_race_bar(float fraction)
{
    float x0 = NEW_RACE_X + NEW_RACE_WIDTH * 0.375f + 0.125f, x1 = NEW_RACE_X + NEW_RACE_WIDTH;
    return x0 + (x1 - x0) * fraction;
}
const float NEW_RACE_VALUE_X = 32.0f;
const float START_X = 7.5f, START_Y = 4.0f;

// The choice list's option rows: 1.25 apart, the first spanning 5.5 to 6.5.
float list_option_y(int option)
{
    return 6.0f + 1.25f * option;
}

// Bike Setup: the aid choices' second column (rows 20 to 24) starts 21.993
// units in, 20.333 wide with the label 0.67 of it; row 20 spans 22 to 23
// down. The sliders (rows 10 to 14) are 41.997 wide from 0.33, split 0.5;
// row 14 spans 20.125 to 21.125.
const float AID_VALUE_X = 39.0f;
float aid_row_y(int row)
{
    return 22.5f + 1.375f * float(row - 20);
}
float setup_bar(float fraction)
{
    float x0 = 0.33f + 41.99667f * 0.5f + 0.125f, x1 = 0.33f + 41.99667f;
    return x0 + (x1 - x0) * fraction;
}
const float MAX_DAB_SPEED_Y = 20.625f;

// The mean brightness of a main-menu row's box, away from its text.
double row_brightness(const game_picture& p, int row)
{
    int x0, y0, x1, y1;
    game_panel_point(p.width, p.height, 32, 9.0f, main_row_y(row) - 0.3f, &x0, &y0);
    game_panel_point(p.width, p.height, 32, 14.5f, main_row_y(row) + 0.3f, &x1, &y1);
    double sum = 0;
    long n = 0;
    for (int y = y0; y <= y1; y++)
        for (int x = x0; x <= x1; x++, n++) {
            const unsigned char* c = p.at(x, y);
            sum += (c[0] + c[1] + c[2]) / 3.0;
        }
    return n ? sum / double(n) : 0;
}

// The main-menu row drawn focused: the one whose box is much the brightest;
// -1 when no row stands out.
int focused_main_row(const game_picture& p)
{
    int best = -1;
    double top = -1, second = -1;
    for (int row = 0; row < MAIN_ROWS; row++) {
        double b = row_brightness(p, row);
        if (b > top) {
            second = top;
            top = b;
            best = row;
        } else if (b > second) {
            second = b;
        }
    }
    return top - second > 40 ? best : -1;
}

// The number after "key=" in the configuration, or -1.
double config_number(const std::string& config, const std::string& key)
{
    size_t at = config.find("\n" + key + "=");
    return at == std::string::npos ? -1 : std::atof(config.c_str() + at + key.size() + 2);
}

class MenuPointerDesktop : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!game_desktop_available())
            GTEST_SKIP() << "needs an X display, xdotool, xwd and netpbm (scripts/setup.sh)";
    }
};

TEST_F(MenuPointerDesktop, TheFocusFollowsThePointerAndAClickChangesItsRowAlone)
{
    game_desktop g("menu_pointer");
    ASSERT_TRUE(g.start());
    ASSERT_EQ(g.width, 800);
    ASSERT_EQ(g.height, 600);
    auto at = [&](float x, float y, int* px, int* py) { game_panel_point(g.width, g.height, 32, x, y, px, py); };
    auto click = [&](float x, float y) {
        int px, py;
        at(x, y, &px, &py);
        return g.click(px, py);
    };
    // The next click follows this one at once.
    auto click_now = [&](float x, float y) {
        int px, py;
        at(x, y, &px, &py);
        return g.click_now(px, py);
    };
    game_picture menu = g.picture("main_menu");
    EXPECT_EQ(focused_main_row(menu), 0) << "New Race focused at start";

    // Hover alone: Time Trial, then Multiplayer (which the pointer reached
    // only at the next click before), then rows far apart.
    for (int row : {3, 4, 7, 1, 8, 2}) {
        int px, py;
        at(MAIN_ROW_X, main_row_y(row), &px, &py);
        ASSERT_TRUE(g.move(px, py));
        game_picture p = g.wait_picture(
            "hover_row" + std::to_string(row), [&](const game_picture& q) { return focused_main_row(q) == row; },
            10000);
        EXPECT_EQ(focused_main_row(p), row) << "the focus followed the pointer to row " << row;
    }
    EXPECT_EQ(g.log_count(RACE_STARTED), 0) << "hovering pressed nothing";

    // A button: Bike Setup, clicked the moment the pointer gets there.
    game_picture before = g.picture("main_menu_hovered");
    ASSERT_TRUE(click(MAIN_ROW_X, main_row_y(5)));
    game_picture setup = g.wait_changed(before, "bike_setup", 20);

    // Choices and a slider, each click right after the one before: Lean
    // Indicator to No, then Sticky Sit/Dab to Yes; Max Dab Speed three
    // quarters along its bar (5 to 60: 46).
    ASSERT_TRUE(click_now(AID_VALUE_X, aid_row_y(24)));
    ASSERT_TRUE(click_now(AID_VALUE_X, aid_row_y(21)));
    ASSERT_TRUE(click(setup_bar(0.75f), MAX_DAB_SPEED_Y));
    game_picture clicked = g.wait_changed(setup, "bike_setup_clicked", 2000);

    // Back to the main menu by its button, and New Race.
    ASSERT_TRUE(click(BACK_X, BACK_Y));
    game_picture main_again = g.wait_changed(clicked, "main_menu_again", 20);
    ASSERT_TRUE(click(MAIN_ROW_X, main_row_y(0)));
    game_picture new_race = g.wait_changed(main_again, "new_race", 20);

    // Record Demo to Yes, Laps a quarter along (0 to 50: 12 or 13), and
    // Minutes dragged from its bar's start to a third (0 to 60: 20).
    ASSERT_TRUE(click_now(NEW_RACE_VALUE_X, new_race_y(3)));
    ASSERT_TRUE(click(new_race_bar(0.25f), new_race_y(6)));
    int dx0, dy, dx1, ignored;
    at(new_race_bar(0.0f) + 0.1f, new_race_y(5), &dx0, &dy);
    at(new_race_bar(1.0f / 3), new_race_y(5), &dx1, &ignored);
    ASSERT_TRUE(g.drag(dx0, dy, dx1, dy));
    game_picture set = g.wait_changed(new_race, "new_race_clicked", 2000);

    // The Track choice opens the list; a click on its second row picks it.
    ASSERT_TRUE(click(NEW_RACE_VALUE_X, new_race_y(2)));
    game_picture list = g.wait_changed(set, "choose_track", 20);
    ASSERT_TRUE(click(20.0f, list_option_y(1)));
    g.wait_changed(list, "new_race_picked", 20);

    // Start, clicked the moment the pointer gets there: the race records
    // (six riders of 39 bytes a step: a second of it).
    ASSERT_TRUE(click(START_X, START_Y));
    ASSERT_TRUE(g.wait_log(RACE_STARTED, 60000)) << g.diagnostics();
    int64_t until = truv_clock_ms() + 60000;
    while (g.recording().size() < 6 * 39 * 128 && truv_clock_ms() < until && g.running())
        g.pause_ms(100);
    EXPECT_GE(g.recording().size(), size_t(6 * 39 * 128)) << "the race records";
    game_picture race = g.picture("race");

    // Out by the pointer: Esc for the main menu, a click on Quit and one on
    // the quit screen.
    ASSERT_TRUE(g.key("Escape"));
    game_picture over = g.wait_changed(race, "main_menu_over_race", 20);
    ASSERT_TRUE(click(MAIN_ROW_X, main_row_y(8)));
    g.wait_changed(over, "quit", 20);
    ASSERT_TRUE(click(20.0f, 16.0f));
    EXPECT_NE(g.wait_exit(), -1) << "the click on the quit screen ends the program";
    EXPECT_TRUE(g.ended_well()) << g.diagnostics();
    std::string config = g.user_file("config");
    for (const char* line : {"\nlean_indicator=No\n", "\nsticky_dab=Yes\n", "\nrecord=Yes\n", "\ntrack=starter\n"})
        EXPECT_NE(config.find(line), std::string::npos) << "clicked: " << line + 1;
    // The rows next to the clicked ones, and the others on their screens,
    // kept their defaults.
    for (const char* line : {"\nauto_dab=Yes\n", "\nauto_align=Yes\n", "\nreverse_steering=Yes\n", "\nskill=Novice\n",
                             "\nauto_shift=Yes\n", "\nstop_wheelies=No\n"})
        EXPECT_NE(config.find(line), std::string::npos) << "kept: " << line + 1;
    EXPECT_EQ(config_number(config, "max_dab_speed"), 46) << "three quarters along 5..60";
    double laps = config_number(config, "laps");
    EXPECT_TRUE(laps == 12 || laps == 13) << "a quarter along 0..50: " << laps;
    EXPECT_NEAR(config_number(config, "minutes"), 20, 1) << "dragged a third along 0..60";
    EXPECT_EQ(config_number(config, "auto_clutch_rpms"), 5000) << "the slider above the clicked one";
    EXPECT_EQ(g.user_file("demos/default.qvdemo").compare(0, 4, "QV05"), 0) << "the race was recorded";
}

}  // namespace
