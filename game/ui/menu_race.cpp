/*
 * Runs the main menu, New Race and Time Trial, and holds the race start and the Back button that
 * the playback screen shares. On each screen the drawing, the key handler and the hit list number
 * the rows alike, and menu_row says which one has the focus, so a row that is added or moved must
 * change in all three. The settings are edited in place in the configuration's widgets and read
 * when Start is pressed. Start calls menu_leave_for_race first, so the menu is closed and a
 * connection dropped before the race begins.
 */
#include "game/ui/menu_race.h"

#include "core/game_globals.h"
#include "core/text.h"
#include "game/net/net_client.h"
#include "game/race/game_clock.h"
#include "game/race/race.h"
#include "game/race/series.h"
#include "game/settings/bike_setup.h"
#include "game/settings/config.h"
#include "game/settings/option_values.h"
#include "game/ui/menu_list.h"
#include "game/ui/menu_race_test.h"
#include "game/view/ui_frame.h"

#include <GL/gl.h>

#include <algorithm>
#include <vector>

// New Race, Time Trial and playback all start through this pointer, so replacing it redirects the
// three of them.
int (*menu_race_start)(const int32_t*, int, int, int32_t, int32_t, int32_t) = race_start;
int (*menu_series_start_event)() = series_start_event;
ui_button menu_back_to_main = {"Back to Main Menu", {}};

namespace {

bool activates(uint32_t key)
{
    return key == nav_keys[NAV_ENTER] || key == nav_keys[NAV_KEYPAD_ENTER] || key == ' ';
}

// The keys that open a choice's list; a click does so wherever the mouse is.
bool opens_list(uint32_t key)
{
    return activates(key) || key == nav_keys[NAV_CURSOR_LEFT];
}

// ---- main menu

ui_button main_buttons[9] = {
    {"New Race", {}},    {"Playback Race", {}}, {"Points Series", {}},        {"Time Trial", {}},
    {"Multiplayer", {}}, {"Bike Setup", {}},    {"Graphics/Sound Setup", {}}, {"Customize Controls", {}},
    {"Quit", {}},
};
// Matched to main_buttons by index, so both must keep the same order: button 6, Graphics/Sound
// Setup, opens MENU_GRAPHICS.
const int32_t main_targets[9] = {
    MENU_NEW_RACE,   MENU_PLAYBACK, MENU_SERIES,   MENU_TIME_TRIAL, MENU_MULTIPLAYER,
    MENU_BIKE_SETUP, MENU_GRAPHICS, MENU_CONTROLS, MENU_QUIT,
};

ui_button start_button = {"Start", {}};

// Takes the focus from row 1, so a screen that uses it must have Start on that row. The colours
// replace the usual button colours to set Start apart.
void draw_start(ui_pen pen, ui_scale scale, float width)
{
    const ui_color_pair& c = menu_row == 1 ? UI_START_FOCUS_BOX : UI_START_BOX;
    ui_draw_button_colored(&start_button, pen, scale, width, 0, c.text, c.box);
}

// The Track row: Enter, space or a click anywhere opens the list of tracks.
void handle_track_row(uint32_t key)
{
    if (opens_list(key))
        menu_open_choice_list(&cfg_track, "Choose Track", menu_store_pick);
    else
        ui_handle_choice(&cfg_track, key);
}

}  // namespace

// Called before menu_race_start by the local race screens, so that a race started here does not
// run with the multiplayer connection still open.
void menu_leave_for_race()
{
    menu_open(MENU_NONE);
    if (net_socket != -1)
        net_disconnect();
}

// Moves each entry on by `amount` places and wraps at the end: A, B, C, D turned by 1 becomes D,
// A, B, C. An empty lineup is left alone, which also keeps the remainder from dividing by zero.
void menu_rotate_lineup(int32_t* lineup, int count, int amount)
{
    if (count <= 0)
        return;
    // The writes below land on entries that are still to be read, so they read from a copy.
    std::vector<int32_t> old(lineup, lineup + count);
    int r = amount % count;
    // A negative amount leaves a negative remainder: -1 with four entries becomes 3, which is one
    // place back.
    if (r < 0)
        r += count;
    for (int i = 0; i < count; i++)
        lineup[(i + r) % count] = old[size_t(i)];
}

ui_rect* const* menu_main_hit_list()
{
    // One slot more than there are buttons; it is never filled and stays null as the end of the
    // list.
    static ui_rect* list[10];
    for (int i = 0; i < 9; i++)
        list[i] = &main_buttons[i].rect;
    return list;
}

ui_rect* const* menu_new_race_hit_list()
{
    static ui_rect* list[7 + CFG_GATES + 1] = {&menu_back_to_main.rect, &start_button.rect, &cfg_track.rect,
                                               &cfg_record.rect,        &cfg_skill.rect,    &cfg_minutes.rect,
                                               &cfg_laps.rect};
    // Gate i is row 7 + i, the offset that the drawing and the key handler use too.
    for (int i = 0; i < CFG_GATES; i++)
        list[7 + i] = &cfg_gates[i].rect;
    return list;
}

ui_rect* const* menu_time_trial_hit_list()
{
    static ui_rect* const list[] = {&menu_back_to_main.rect,       &start_button.rect,         &cfg_track.rect,
                                    &cfg_ghost_fade_distance.rect, &cfg_time_trial_abort.rect, nullptr};
    return list;
}

// ---- main menu

void menu_draw_main()
{
    menu_draw_backdrop();
    ui_pen pen;
    ui_scale scale;
    ui_panel_begin(MENU_PANEL_HEIGHT, 0, -4.5f, &pen, &scale);
    for (int i = 0; i < 9; i++) {
        if (i)
            ui_pen_advance(&pen, 0, -MENU_ROW_STEP);
        ui_draw_button(&main_buttons[i], menu_row == i, pen, scale, 15, 0);
    }
    ui_panel_end();

    // The notice fades out between nine and ten seconds after start-up.
    float alpha = std::clamp(10.0f - float(game_clock.sim_target), 0.0f, 1.0f);
    if (alpha <= 0)
        return;
    const float rows = 40;
    // Gives the width of the window in text rows, so the notice is centred at any shape: 640 by
    // 360 half sizes make 40 * 640 / 360, about 71.1.
    float width = rows * screen_state.half_width / screen_state.half_height;
    ui_text_frame_begin(rows);
    glTranslatef(0, -(rows - 2), 0);
    text_draw_centered_shadow(1, 1, 1, alpha, 0, width,
                              "Although this software depicts real objects and places, it is not");
    glTranslatef(0, -1, 0);
    text_draw_centered_shadow(1, 1, 1, alpha, 0, width, "endorsed by or affiliated with any of the subjects depicted.");
    ui_panel_end();
}

void menu_handle_main(uint32_t key)
{
    menu_move_row(key, 8);
    // Kept in a local so that the lookups after menu_open still use the row that was pressed,
    // whatever menu_row holds by then.
    int row = menu_row;
    if (!ui_handle_button(&main_buttons[row], key))
        return;
    menu_open(main_targets[row]);
    // The press that chose Quit must not also answer the quit screen.
    if (main_targets[row] == MENU_QUIT)
        menu_screen_changed = 1;
}

// ---- New Race

void menu_draw_new_race()
{
    ui_pen pen;
    ui_scale scale;
    menu_begin_screen("New Race", &menu_back_to_main, &pen, &scale);
    // Remembers the first row so that the settings column can start level with it after Start has
    // moved the pen down.
    ui_pen row0 = pen;
    ui_pen_advance(&pen, 0, -MENU_ROW_STEP);
    draw_start(pen, scale, 15);

    // ui_pen_advance takes distances, so the target has the pen's present place subtracted: 15.5
    // right of the first row and back up to its height.
    ui_pen_advance(&pen, row0.x + 15.5f - pen.x, row0.y - pen.y);
    const float width = 163.0f / 6;
    ui_draw_choice(&cfg_track, menu_row == 2, pen, scale, width, 0, 0.375f);
    ui_pen_advance(&pen, 0, -MENU_ROW_STEP);
    ui_draw_choice(&cfg_record, menu_row == 3, pen, scale, width, 0, 0.375f);
    ui_pen_advance(&pen, 0, -MENU_ROW_STEP);
    ui_draw_choice(&cfg_skill, menu_row == 4, pen, scale, width, 0, 0.375f);
    ui_pen_advance(&pen, 0, -MENU_ROW_STEP);
    ui_draw_slider(&cfg_minutes, menu_row == 5, pen, scale, width, 0, 0.375f);
    ui_pen_advance(&pen, 0, -MENU_ROW_STEP);
    ui_draw_slider(&cfg_laps, menu_row == 6, pen, scale, width, 0, 0.375f);
    ui_panel_end();

    ui_panel_begin(42, 14.0f / 3, -13.5f, &pen, &scale);
    for (int i = 0; i < CFG_GATES; i++) {
        // The second half of the gates starts a new column. The pen has gone down half the gates
        // less one step by then, so it climbs that same distance as it moves right.
        if (i == CFG_GATES / 2)
            ui_pen_advance(&pen, 28, MENU_ROW_STEP * (CFG_GATES / 2 - 1));
        else if (i)
            ui_pen_advance(&pen, 0, -MENU_ROW_STEP);
        ui_draw_choice(&cfg_gates[i], menu_row == 7 + i, pen, scale, 56.0f / 3, 0, 0.33f);
    }
    ui_panel_end();
}

void menu_handle_new_race(uint32_t key)
{
    // Row 46 is the last gate, 7 + CFG_GATES - 1, so this limit has to follow any change in the
    // number of gates.
    menu_move_row(key, 46);
    const int row = menu_row;
    if (row == 0) {
        menu_press_opens(key, &menu_back_to_main, MENU_MAIN);
    } else if (row == 1) {
        if (!ui_handle_button(&start_button, key))
            return;
        // Filled with empty first, so slots that have no gate on the screen are passed as empty.
        int32_t lineup[LINEUP_SLOTS];
        std::fill(lineup, lineup + LINEUP_SLOTS, int32_t(LINEUP_EMPTY));
        for (int i = 0; i < CFG_GATES; i++)
            lineup[i] = cfg_gates[i].value;
        menu_leave_for_race();
        // Turns minutes into simulation steps: 10 minutes at a step length of 0.0078125 is 600 /
        // 0.0078125 = 76800.
        menu_race_start(lineup, 0, cfg_record.value, int32_t(cfg_minutes.value * 60 / g_settings.step_length),
                        int32_t(cfg_laps.value), cfg_skill.value);
        // --rotate-lineup moves every rider on by that many gates for the
        // next race started here.
        menu_rotate_lineup(lineup, LINEUP_SLOTS, rotate_lineup);
        // The turned lineup goes back into the gate choices after the race has started, so this
        // race keeps the gates as chosen. The clamp keeps each value a valid option index.
        for (int i = 0; i < CFG_GATES; i++)
            cfg_gates[i].value = std::clamp(lineup[i], 0, cfg_gates[i].count - 1);
    } else if (row == 2) {
        handle_track_row(key);
    } else if (row == 3) {
        ui_handle_choice(&cfg_record, key);
    } else if (row == 4) {
        ui_handle_choice(&cfg_skill, key);
    } else if (row == 5) {
        ui_handle_slider(&cfg_minutes, key);
    } else if (row == 6) {
        ui_handle_slider(&cfg_laps, key);
    } else {
        ui_handle_choice(&cfg_gates[row - 7], key);
    }
}

// ---- Time Trial

void menu_draw_time_trial()
{
    ui_pen pen;
    ui_scale scale;
    menu_begin_screen("Time Trial", &menu_back_to_main, &pen, &scale);
    ui_pen_advance(&pen, 0, -MENU_ROW_STEP);
    draw_start(pen, scale, 15);
    ui_pen_advance(&pen, 0.33f, -(1 + MENU_ROW_STEP));
    ui_draw_choice(&cfg_track, menu_row == 2, pen, scale, MENU_LIST_WIDTH, 0, 0.4f);
    ui_pen_advance(&pen, 0, -MENU_ROW_STEP);
    ui_draw_slider(&cfg_ghost_fade_distance, menu_row == 3, pen, scale, MENU_LIST_WIDTH, 0, 0.4f);
    ui_pen_advance(&pen, 0, -MENU_ROW_STEP);
    ui_draw_choice(&cfg_time_trial_abort, menu_row == 4, pen, scale, MENU_LIST_WIDTH, 0, 0.4f);
    ui_panel_end();
}

void menu_handle_time_trial(uint32_t key)
{
    menu_move_row(key, 4);
    switch (menu_row) {
    case 0: menu_press_opens(key, &menu_back_to_main, MENU_MAIN); break;
    case 1:
        if (ui_handle_button(&start_button, key)) {
            menu_leave_for_race();
            // Passes no lineup and no recording, with 0 steps and 1000 in the places where New
            // Race gives its minutes and laps.
            menu_race_start(nullptr, 0, 0, 0, 1000, cfg_skill.value);
        }
        break;
    case 2: handle_track_row(key); break;
    case 3: ui_handle_slider(&cfg_ghost_fade_distance, key); break;
    default: ui_handle_choice(&cfg_time_trial_abort, key); break;
    }
}
