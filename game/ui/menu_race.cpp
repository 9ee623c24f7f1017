#include "game/ui/menu_race.h"

#include "core/game_globals.h"
#include "core/mem.h"
#include "core/msg.h"
#include "core/text.h"
#include "game/net/net_client.h"
#include "game/race/demo.h"
#include "game/race/game_clock.h"
#include "game/race/race.h"
#include "game/race/series.h"
#include "game/settings/bike_setup.h"
#include "game/settings/config.h"
#include "game/settings/game_lists.h"
#include "game/settings/option_values.h"
#include "game/ui/menu_race_test.h"
#include "game/view/ui_frame.h"

#include <GL/gl.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

choice_list_state choice_list = {};
int32_t playback_page = 0;
int32_t series_page = 0;
int (*menu_race_start)(const int32_t*, int, int, int32_t, int32_t, int32_t) = race_start;
int (*menu_series_start_event)() = series_start_event;

namespace {

const float G = UI_BORDER;
const char* const RECORDING_FILE = "@demos/default.qvdemo";

bool activates(uint32_t key)
{
    return key == nav_keys[NAV_ENTER] || key == nav_keys[NAV_KEYPAD_ENTER] || key == ' ';
}

// The keys that open a choice's list; a click does so wherever the mouse is.
bool opens_list(uint32_t key)
{
    return activates(key) || key == nav_keys[NAV_CURSOR_LEFT];
}

int move_direction(uint32_t key)
{
    return key == nav_keys[NAV_DOWN] ? 1 : key == nav_keys[NAV_UP] ? -1 : 0;
}

void leave_for_race()
{
    menu_open(MENU_NONE);
    if (net_socket != -1)
        net_disconnect();
}

// ---- main menu

ui_button main_buttons[9] = {
    {"New Race", {}},         {"Playback Race", {}},        {"Points Series", {}},
    {"Time Trial", {}},       {"Multiplayer", {}},          {"Bike Setup", {}},
    {"Graphics/Sound Setup", {}}, {"Customize Controls", {}}, {"Quit", {}},
};
const int32_t main_targets[9] = {
    MENU_NEW_RACE,  MENU_PLAYBACK, MENU_SERIES,   MENU_TIME_TRIAL, MENU_MULTIPLAYER,
    MENU_BIKE_SETUP, MENU_GRAPHICS, MENU_CONTROLS, MENU_QUIT,
};

// ---- New Race and Time Trial

ui_button back_to_main = {"Back to Main Menu", {}};
ui_button start_button = {"Start", {}};
ui_button cancel_button = {"Cancel", {}};
ui_button prev_page = {"Prev Page", {}};
ui_button next_page = {"Next Page", {}};
ui_button back_to_series = {"Back to Points Series List", {}};
ui_button enter_event = {"Enter Next Event", {}};
ui_button practice_event = {"Practice Next Event", {}};
ui_button reset_points = {"Reset Points", {}};

ui_button playback_rows[MENU_PAGE_ROWS];
ui_button series_rows[MENU_PAGE_ROWS];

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

// ---- paged lists

int last_page(int count)
{
    return (count + MENU_PAGE_ROWS - 1) / MENU_PAGE_ROWS - 1;
}

// A list's rows and, after them, Next Page: the hit list from the first row
// on.
void list_rows(ui_rect** out, ui_button* rows)
{
    for (int i = 0; i < MENU_PAGE_ROWS; i++)
        out[i] = &rows[i].rect;
    out[MENU_PAGE_ROWS] = &next_page.rect;
}

// A page turned by d, kept within the pages there are.
int turn_page(int page, int d, int count)
{
    return std::max(std::min(page + d, last_page(count)), 0);
}

void fill_rows(ui_button* rows, const char* const* texts, int count, int page)
{
    for (int i = 0; i < MENU_PAGE_ROWS; i++) {
        int k = page * MENU_PAGE_ROWS + i;
        rows[i].text = texts && k < count ? texts[k] : nullptr;
    }
}

// Options on the page; the rows after them are empty.
int options_on_page(int count, int page)
{
    return std::clamp(count - page * MENU_PAGE_ROWS, 0, MENU_PAGE_ROWS);
}

// "up" and "down" over a list whose rows start at `first`, with Next Page
// right after them: the empty rows of the last page are passed over.
void move_in_list(uint32_t key, int first, int count, int page)
{
    int d = move_direction(key);
    if (!d)
        return;
    const int next = first + MENU_PAGE_ROWS;
    menu_row += d;
    int shown = options_on_page(count, page);
    if (count - page * MENU_PAGE_ROWS < MENU_PAGE_ROWS + 1 && menu_row >= first + shown && menu_row < next)
        menu_row = d > 0 ? next : first + shown - 1;
    menu_row = std::clamp(menu_row, 0, next);
}

// The list rows and the page buttons below a header: Prev Page at the pen,
// then the rows one list step apart, then Next Page. Hidden page buttons
// take no room away from the rows.
void draw_list(ui_pen* pen, ui_scale scale, int first, ui_button* rows, bool striped, bool show_prev, bool show_next)
{
    if (show_prev)
        ui_draw_button(&prev_page, menu_row == first - 1, *pen, scale, MENU_LIST_WIDTH, 0);
    else
        ui_hide_widget(&prev_page.rect);
    ui_pen_advance(pen, 0, -G);
    for (int i = 0; i < MENU_PAGE_ROWS; i++) {
        ui_pen_advance(pen, 0, -MENU_LIST_STEP);
        if (!rows[i].text) {
            ui_hide_widget(&rows[i].rect);
            continue;
        }
        int focused = menu_row == first + i;
        if (striped)
            ui_draw_list_row(&rows[i], focused, *pen, scale, MENU_LIST_WIDTH, 0, i);
        else
            ui_draw_button(&rows[i], focused, *pen, scale, MENU_LIST_WIDTH, 0);
    }
    ui_pen_advance(pen, 0, -(MENU_LIST_STEP + G));
    if (show_next)
        ui_draw_button(&next_page, menu_row == first + MENU_PAGE_ROWS, *pen, scale, MENU_LIST_WIDTH, 0);
    else
        ui_hide_widget(&next_page.rect);
}

// ---- Playback Race

void play_demo(int index)
{
    int32_t lineup[LINEUP_SLOTS];
    std::fill(lineup, lineup + LINEUP_SLOTS, int32_t(LINEUP_EMPTY));
    int record = 0;
    std::string name = std::string("@") + demo_list.paths[index];
    if (cfg_playback_mode.value == 1) {
        int k = 0;
        for (int i = 0; i < CFG_GATES; i++)
            if (cfg_gates[i].value == LINEUP_HUMAN) {
                k = i;
                break;
            }
        lineup[k] = LINEUP_HUMAN;
        record = cfg_record.value;
        if (record && name == RECORDING_FILE) {
            msg_print("Can't record and play from same file - recording disabled");
            record = 0;
        }
    }
    char* file = static_cast<char*>(mem_alloc(int(name.size()) + 1));
    std::memcpy(file, name.c_str(), name.size() + 1);
    demo_file_name = file;
    leave_for_race();
    menu_race_start(lineup, 1, record, 0, 10, cfg_skill.value);
    demo_file_name = nullptr;
    std::free(file);
}

// ---- Points Series

std::vector<const char*> series_names()
{
    std::vector<const char*> names;
    for (int i = 0; i < series_count; i++)
        names.push_back(series_list[i].name);
    return names;
}

void refill_series_rows()
{
    std::vector<const char*> names = series_names();
    fill_rows(series_rows, names.data(), series_count, series_page);
}

int series_last_page()
{
    return (series_count - 1) / MENU_PAGE_ROWS;
}

// Rows the focus passes over on the series list: a hidden page button and
// the empty rows of a page.
bool series_row_hidden(int row)
{
    if (row == 1)
        return series_page == 0;
    if (row == 1 + MENU_PAGE_ROWS + 1)
        return series_page == series_last_page();
    if (row >= 2 && row < 2 + MENU_PAGE_ROWS)
        return series_page * MENU_PAGE_ROWS + row - 2 >= series_count;
    return false;
}

void move_in_series(uint32_t key)
{
    int d = move_direction(key);
    if (!d)
        return;
    const int next = 2 + MENU_PAGE_ROWS;
    int row = menu_row + d;
    // Row 0 is never passed over, so the walk always ends.
    while (row >= 0 && row <= next && series_row_hidden(row)) {
        if (row == next) {
            row = next - 1;
            d = -1;
        } else {
            row += d;
        }
    }
    menu_row = std::clamp(row, 0, next);
}

series* selected_series()
{
    if (series_selected < 0 || series_selected >= series_count || !series_list)
        return nullptr;
    return &series_list[series_selected];
}

// A meeting: events first..last, the last one closing the overall (or the
// series' last event when the file ends without a closing one).
struct meeting {
    int first, last;
};

std::vector<meeting> series_meetings(const series* s)
{
    std::vector<meeting> out;
    int first = 0;
    for (int e = 0; e < s->event_count; e++) {
        if (s->events[e].series_points[0] != 0 || e == s->event_count - 1) {
            out.push_back({first, e});
            first = e + 1;
        }
    }
    return out;
}

int points_for_rank(const series_event& e, int rank)
{
    return rank >= 0 && rank < SERIES_SLOTS ? e.series_points[rank] : 0;
}

// One block of up to eight meetings from meeting `from`: header, then every
// entrant sorted by the points of the meetings recorded so far.
void draw_standings_block(const series* s, int from)
{
    const int meetings = menu_series_meeting_count(s);
    const int to = std::min(from + MENU_SERIES_BLOCK, meetings);
    ui_fill_rect(0, 0, 0, 0.5f, 0, 0, 57, 1);
    text_draw_centered_shadow(1, 1, 1, 1, 0, 3, "No.");
    text_draw_centered_shadow(1, 1, 1, 1, 3, 6, "Total");
    for (int j = 0; from + j < to; j++) {
        char t[32];
        std::snprintf(t, sizeof t, "Rd %d", from + j + 1);
        text_draw_centered_shadow(1, 1, 1, 1, 6 + 6.0f * j, 12 + 6.0f * j, t);
    }
    std::vector<series_standing> rows(size_t(s->entrant_count) + 1);
    const int n = menu_series_block_standings(s, from, rows.data());
    for (int i = 0; i < n; i++) {
        glTranslatef(0, -1, 0);
        if (i % 2 == 1)
            ui_fill_rect(1, 1, 1, 0.25f, 0, 0, 57, 1);
        const int k = rows[size_t(i)].entrant;
        char t[64];
        if (k < s->entrant_count) {
            std::snprintf(t, sizeof t, "%d", s->plates[k]);
            text_draw_centered_shadow(1, 1, 1, 1, 0, 3, t);
        } else {
            text_draw_centered_shadow(0.75f, 0.75f, 1, 1, 0, 3, cfg_number.text ? cfg_number.text : "");
        }
        std::snprintf(t, sizeof t, "%d", rows[size_t(i)].points);
        text_draw_centered_shadow(1, 1, 1, 1, 3, 6, t);
        for (int j = 0; from + j < to; j++) {
            menu_series_meeting_cell(s, from + j, k, t, sizeof t);
            text_draw_centered_shadow(1, 1, 1, 1, 6 + 6.0f * j, 12 + 6.0f * j, t);
        }
    }
}

void draw_standings(const series* s)
{
    char t[1024];
    ui_fill_rect(0, 0, 0, 0.5f, 0, 0, 38, 1);
    if (s->recorded < s->event_count)
        std::snprintf(t, sizeof t, "Next Event: %.900s", s->events[s->recorded].name ? s->events[s->recorded].name : "");
    else
        std::snprintf(t, sizeof t, "%.900s Final Standings", s->name ? s->name : "");
    text_draw_centered_shadow(1, 1, 1, 1, 0, 38, t);
    glPushMatrix();
    glTranslatef(0, -1, 0);
    glScalef(2.0f / 3, 2.0f / 3, 2.0f / 3);
    const int meetings = menu_series_meeting_count(s);
    for (int from = 0; from < meetings; from += MENU_SERIES_BLOCK) {
        draw_standings_block(s, from);
        if (from + MENU_SERIES_BLOCK >= meetings)
            break;
        glTranslatef(0, -1.5f, 0);
    }
    glPopMatrix();
}

}  // namespace

void menu_rotate_lineup(int32_t* lineup, int count, int amount)
{
    if (count <= 0)
        return;
    std::vector<int32_t> old(lineup, lineup + count);
    int r = amount % count;
    if (r < 0)
        r += count;
    for (int i = 0; i < count; i++)
        lineup[(i + r) % count] = old[size_t(i)];
}

int menu_series_meeting_count(const series* s)
{
    return int(series_meetings(s).size());
}

int menu_series_block_standings(const series* s, int first_meeting, series_standing* out)
{
    std::vector<meeting> meetings = series_meetings(s);
    const int to = std::min(first_meeting + MENU_SERIES_BLOCK, int(meetings.size()));
    const int n = s->entrant_count;
    for (int k = 0; k <= n; k++) {
        series_standing r = {k, 0, 0};
        for (int q = 0; q < to; q++) {
            const meeting& m = meetings[size_t(q)];
            if (m.last >= s->recorded)
                continue;
            const series_event& close = s->events[m.last];
            r.points += points_for_rank(close, close.overall_ranks[k]);
            // Motos after the series' last overall rank nobody: ties stay
            // broken by the last overall that was run.
            if (close.series_points[0] != 0)
                r.rank = close.overall_ranks[k];
        }
        out[k] = r;
    }
    std::stable_sort(out, out + n + 1, [](const series_standing& a, const series_standing& b) {
        return series_compare_standings(&a, &b) < 0;
    });
    return n + 1;
}

void menu_series_meeting_cell(const series* s, int index, int entrant, char* out, size_t size)
{
    std::vector<meeting> meetings = series_meetings(s);
    if (index < 0 || index >= int(meetings.size())) {
        std::snprintf(out, size, "-");
        return;
    }
    const meeting& m = meetings[size_t(index)];
    const int events = m.last - m.first + 1;
    const series_event& close = s->events[m.last];
    const series_event* ev = &s->events[m.first];
    if (m.last < s->recorded) {
        int pts = points_for_rank(close, close.overall_ranks[entrant]);
        if (events == 2)
            std::snprintf(out, size, "%d (%d-%d)", pts, ev[0].positions[entrant] + 1, ev[1].positions[entrant] + 1);
        else if (events == 3)
            std::snprintf(out, size, "%d (%d-%d-%d)", pts, ev[0].positions[entrant] + 1,
                          ev[1].positions[entrant] + 1, ev[2].positions[entrant] + 1);
        else
            std::snprintf(out, size, "%d (%d)", pts, close.overall_ranks[entrant] + 1);
    } else if (events == 2 && m.first < s->recorded) {
        std::snprintf(out, size, "- (%d-)", ev[0].positions[entrant] + 1);
    } else {
        std::snprintf(out, size, "-");
    }
}

void menu_store_pick(int index)
{
    ui_choice* c = choice_list.target;
    if (c && index >= 0 && index < c->count)
        c->value = index;
}

void menu_open_choice_list(ui_choice* target, const char* title, void (*pick)(int index))
{
    choice_list.return_screen = menu_current;
    choice_list.target = target;
    choice_list.title = title;
    choice_list.choice_list_pick = pick;
    choice_list.page = 0;
    fill_rows(choice_list.rows, target->options, target->count, 0);
    menu_open(MENU_CHOICE_LIST);
}

ui_rect* const* menu_main_hit_list()
{
    static ui_rect* list[10];
    for (int i = 0; i < 9; i++)
        list[i] = &main_buttons[i].rect;
    return list;
}

ui_rect* const* menu_new_race_hit_list()
{
    static ui_rect* list[7 + CFG_GATES + 1] = {&back_to_main.rect, &start_button.rect, &cfg_track.rect,
                                               &cfg_record.rect,   &cfg_skill.rect,    &cfg_minutes.rect,
                                               &cfg_laps.rect};
    for (int i = 0; i < CFG_GATES; i++)
        list[7 + i] = &cfg_gates[i].rect;
    return list;
}

ui_rect* const* menu_choice_list_hit_list()
{
    static ui_rect* list[2 + MENU_PAGE_ROWS + 2] = {&cancel_button.rect, &prev_page.rect};
    list_rows(list + 2, choice_list.rows);
    return list;
}

ui_rect* const* menu_playback_hit_list()
{
    static ui_rect* list[3 + MENU_PAGE_ROWS + 2] = {&back_to_main.rect, &cfg_playback_mode.rect, &prev_page.rect};
    list_rows(list + 3, playback_rows);
    return list;
}

ui_rect* const* menu_series_hit_list()
{
    static ui_rect* list[2 + MENU_PAGE_ROWS + 2] = {&back_to_main.rect, &prev_page.rect};
    list_rows(list + 2, series_rows);
    return list;
}

ui_rect* const* menu_series_event_hit_list()
{
    static ui_rect* const list[] = {&back_to_series.rect, &enter_event.rect, &practice_event.rect, &reset_points.rect,
                                    nullptr};
    return list;
}

ui_rect* const* menu_time_trial_hit_list()
{
    static ui_rect* const list[] = {&back_to_main.rect,
                                    &start_button.rect,
                                    &cfg_track.rect,
                                    &cfg_ghost_fade_distance.rect,
                                    &cfg_time_trial_abort.rect,
                                    nullptr};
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
    menu_begin_screen("New Race", &back_to_main, &pen, &scale);
    ui_pen row0 = pen;
    ui_pen_advance(&pen, 0, -MENU_ROW_STEP);
    draw_start(pen, scale, 15);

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
    menu_move_row(key, 46);
    const int row = menu_row;
    if (row == 0) {
        if (ui_handle_button(&back_to_main, key))
            menu_open(MENU_MAIN);
    } else if (row == 1) {
        if (!ui_handle_button(&start_button, key))
            return;
        int32_t lineup[LINEUP_SLOTS];
        std::fill(lineup, lineup + LINEUP_SLOTS, int32_t(LINEUP_EMPTY));
        for (int i = 0; i < CFG_GATES; i++)
            lineup[i] = cfg_gates[i].value;
        leave_for_race();
        menu_race_start(lineup, 0, cfg_record.value, int32_t(cfg_minutes.value * 60 / g_settings.step_length),
                   int32_t(cfg_laps.value), cfg_skill.value);
        // --rotate-lineup moves every rider on by that many gates for the
        // next race started here.
        menu_rotate_lineup(lineup, LINEUP_SLOTS, rotate_lineup);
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

// ---- choice list

void menu_draw_choice_list()
{
    ui_pen pen;
    ui_scale scale;
    menu_begin_screen(choice_list.title, &cancel_button, &pen, &scale);
    ui_pen_advance(&pen, 0.33f, -2);
    draw_list(&pen, scale, 2, choice_list.rows, true, true, true);
    ui_panel_end();
}

void menu_handle_choice_list(uint32_t key)
{
    ui_choice* target = choice_list.target;
    const int count = target ? target->count : 0;
    move_in_list(key, 2, count, choice_list.page);
    const int row = menu_row;
    if (row == 0) {
        if (ui_handle_button(&cancel_button, key))
            menu_open(choice_list.return_screen);
    } else if (row == 1 || row == 2 + MENU_PAGE_ROWS) {
        if (!ui_handle_button(row == 1 ? &prev_page : &next_page, key))
            return;
        choice_list.page = turn_page(choice_list.page, row == 1 ? -1 : 1, count);
        fill_rows(choice_list.rows, target ? target->options : nullptr, count, choice_list.page);
    } else {
        ui_button* b = &choice_list.rows[row - 2];
        int index = choice_list.page * MENU_PAGE_ROWS + row - 2;
        if (!b->text || index >= count || !ui_handle_button(b, key))
            return;
        menu_open(choice_list.return_screen);
        if (choice_list.choice_list_pick)
            choice_list.choice_list_pick(index);
    }
}

// ---- Time Trial

void menu_draw_time_trial()
{
    ui_pen pen;
    ui_scale scale;
    menu_begin_screen("Time Trial", &back_to_main, &pen, &scale);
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
    case 0:
        if (ui_handle_button(&back_to_main, key))
            menu_open(MENU_MAIN);
        break;
    case 1:
        if (ui_handle_button(&start_button, key)) {
            leave_for_race();
            menu_race_start(nullptr, 0, 0, 0, 1000, cfg_skill.value);
        }
        break;
    case 2: handle_track_row(key); break;
    case 3: ui_handle_slider(&cfg_ghost_fade_distance, key); break;
    default: ui_handle_choice(&cfg_time_trial_abort, key); break;
    }
}

// ---- Playback Race

void menu_draw_playback()
{
    ui_pen pen;
    ui_scale scale;
    menu_begin_screen("Playback Race", &back_to_main, &pen, &scale);
    const float right = 21.993334f;
    ui_pen_advance(&pen, right, 0);
    ui_draw_choice(&cfg_playback_mode, menu_row == 1, pen, scale, 20.333334f, 0, 0.5f);
    ui_pen_advance(&pen, 0.33f - right, -2);
    playback_page = std::clamp(playback_page, 0, std::max(last_page(demo_list.count), 0));
    fill_rows(playback_rows, demo_list.names, demo_list.count, playback_page);
    draw_list(&pen, scale, 3, playback_rows, true, true, true);
    ui_panel_end();
}

void menu_handle_playback(uint32_t key)
{
    const int count = demo_list.count;
    fill_rows(playback_rows, demo_list.names, count, playback_page);
    move_in_list(key, 3, count, playback_page);
    const int row = menu_row;
    if (row == 0) {
        if (ui_handle_button(&back_to_main, key))
            menu_open(MENU_MAIN);
    } else if (row == 1) {
        ui_handle_choice(&cfg_playback_mode, key);
    } else if (row == 2 || row == 3 + MENU_PAGE_ROWS) {
        if (ui_handle_button(row == 2 ? &prev_page : &next_page, key)) {
            playback_page = turn_page(playback_page, row == 2 ? -1 : 1, count);
            fill_rows(playback_rows, demo_list.names, count, playback_page);
        }
    } else {
        int index = playback_page * MENU_PAGE_ROWS + row - 3;
        ui_button* b = &playback_rows[row - 3];
        if (b->text && index < count && demo_list.paths && ui_handle_button(b, key))
            play_demo(index);
    }
}

// ---- Points Series

void menu_draw_series()
{
    ui_pen pen;
    ui_scale scale;
    menu_begin_screen("Points Series", &back_to_main, &pen, &scale);
    ui_pen_advance(&pen, 0.33f, -2);
    series_page = std::clamp(series_page, 0, std::max(series_last_page(), 0));
    refill_series_rows();
    draw_list(&pen, scale, 2, series_rows, false, series_page > 0, series_page != series_last_page());
    ui_panel_end();
}

void menu_handle_series(uint32_t key)
{
    refill_series_rows();
    move_in_series(key);
    const int row = menu_row;
    if (row == 0) {
        if (ui_handle_button(&back_to_main, key))
            menu_open(MENU_MAIN);
    } else if (row == 1 || row == 2 + MENU_PAGE_ROWS) {
        if (ui_handle_button(row == 1 ? &prev_page : &next_page, key)) {
            series_page = turn_page(series_page, row == 1 ? -1 : 1, series_count);
            refill_series_rows();
        }
    } else {
        int index = series_page * MENU_PAGE_ROWS + row - 2;
        if (index < series_count && series_rows[row - 2].text && ui_handle_button(&series_rows[row - 2], key)) {
            series_selected = index;
            menu_open(MENU_SERIES_EVENT);
        }
    }
}

// ---- series event

void menu_draw_series_event()
{
    series* s = selected_series();
    ui_pen pen;
    ui_scale scale;
    menu_begin_screen(s && s->name ? s->name : "", &back_to_series, &pen, &scale);
    ui_pen_advance(&pen, 0, -MENU_ROW_STEP);
    const ui_color_pair& c = menu_row == 1 ? UI_START_FOCUS_BOX : UI_START_BOX;
    ui_draw_button_colored(&enter_event, pen, scale, UI_TITLE_WIDTH, 0, c.text, c.box);
    ui_pen_advance(&pen, 0, -MENU_ROW_STEP);
    ui_draw_button(&practice_event, menu_row == 2, pen, scale, UI_TITLE_WIDTH, 0);
    ui_pen_advance(&pen, 0, -MENU_ROW_STEP);
    ui_draw_button(&reset_points, menu_row == 3, pen, scale, UI_TITLE_WIDTH, 0);
    if (s) {
        ui_pen_advance(&pen, 2.333334f, -2);
        draw_standings(s);
    }
    ui_panel_end();
}

void menu_handle_series_event(uint32_t key)
{
    menu_move_row(key, 3);
    series* s = selected_series();
    switch (menu_row) {
    case 0:
        if (ui_handle_button(&back_to_series, key))
            menu_open(MENU_SERIES);
        break;
    case 1:
        // Entering the running series again would start its event twice.
        if (!ui_handle_button(&enter_event, key) || series_selected == series_running)
            break;
        menu_open(MENU_NONE);
        if (menu_series_start_event() == 1 && s) {
            series_running = series_selected;
            series_started_event = s->recorded;
        }
        break;
    case 2:
        if (ui_handle_button(&practice_event, key)) {
            menu_open(MENU_NONE);
            menu_series_start_event();
        }
        break;
    default:
        if (ui_handle_button(&reset_points, key) && s)
            s->recorded = 0;
        break;
    }
}
