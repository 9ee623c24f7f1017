/*
 * Draws and handles two screens: a paged list of series, and one series with its buttons and
 * standings table. Choosing a list row stores its index in series_selected and opens the second
 * screen, which looks the series up again on each draw and key. Standings are worked out afresh
 * from the event records: events are grouped into meetings, and a meeting counts once its last
 * event lies below the series' recorded count. That count is also the index of the next event.
 * Drawing and key handling share series_page and the row buttons, which are refilled when the page
 * changes.
 */
#include "game/ui/menu_series.h"

#include "core/text.h"
#include "game/race/series.h"
#include "game/settings/bike_setup.h"
#include "game/ui/menu_list.h"
#include "game/ui/menu_race.h"
#include "game/ui/menu_race_test.h"
#include "game/view/ui_frame.h"

#include <GL/gl.h>

#include <algorithm>
#include <cstdio>
#include <vector>

int32_t series_page = 0;

namespace {

ui_button back_to_series = {"Back to Points Series List", {}};
ui_button enter_event = {"Enter Next Event", {}};
ui_button practice_event = {"Practice Next Event", {}};
ui_button reset_points = {"Reset Points", {}};

// One page of the list: entry i sits on menu row i + 2 and stands for series series_page *
// MENU_PAGE_ROWS + i.
ui_button series_rows[MENU_PAGE_ROWS];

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
    menu_list_fill_rows(series_rows, names.data(), series_count, series_page);
}

// Zero-based. Subtracting one first keeps an exactly full page from adding an empty one:
// MENU_PAGE_ROWS series give 0, one more gives 1.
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
    // Row 2 is the page's first series, so row - 2 is the offset into the page; an index at or
    // past series_count has no series behind it.
    if (row >= 2 && row < 2 + MENU_PAGE_ROWS)
        return series_page * MENU_PAGE_ROWS + row - 2 >= series_count;
    return false;
}

// Moves the focus one row and then on over hidden rows in the same direction. On the first page,
// going up from row 2 skips the hidden previous-page row and lands on Back.
void move_in_series(uint32_t key)
{
    int d = menu_key_direction(key);
    if (!d)
        return;
    const int next = 2 + MENU_PAGE_ROWS;
    int row = menu_row + d;
    // Row 0 is never passed over, so the walk always ends.
    while (row >= 0 && row <= next && series_row_hidden(row)) {
        // The next-page button is the last row, so when it is hidden the walk turns round and
        // climbs to the last filled row. Without the turn the focus would run off the end and be
        // clamped onto the hidden button.
        if (row == next) {
            row = next - 1;
            d = -1;
        } else {
            row += d;
        }
    }
    menu_row = std::clamp(row, 0, next);
}

// Null when the selection is out of range or no list is loaded, so callers must test the result.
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

// Splits the events into consecutive runs that leave none out. With five events, where only events
// 1 and 3 award points to the winner, the meetings are 0-1, 2-3 and 4-4.
std::vector<meeting> series_meetings(const series* s)
{
    std::vector<meeting> out;
    int first = 0;
    for (int e = 0; e < s->event_count; e++) {
        // Points for first place mark a closing event. The test for the last event keeps trailing
        // events in a meeting of their own instead of dropping them.
        if (s->events[e].series_points[0] != 0 || e == s->event_count - 1) {
            out.push_back({first, e});
            first = e + 1;
        }
    }
    return out;
}

// Ranks count from 0, so the winner takes series_points[0]. A rank outside the table scores
// nothing.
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
    // One row more than the entrants, for the player.
    std::vector<series_standing> rows(size_t(s->entrant_count) + 1);
    const int n = menu_series_block_standings(s, from, rows.data());
    for (int i = 0; i < n; i++) {
        // The moves add up and are not undone here, so the matrix is left on the block's last row,
        // from which draw_standings steps down to the next block.
        glTranslatef(0, -1, 0);
        if (i % 2 == 1)
            ui_fill_rect(1, 1, 1, 0.25f, 0, 0, 57, 1);
        // Index entrant_count is the player, who has no entry in plates and shows the configured
        // number in a bluish tint instead.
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

// The table is laid out 57 units wide and scaled by 2/3, which makes it 38 wide, the same as the
// heading bar.
void draw_standings(const series* s)
{
    char t[1024];
    ui_fill_rect(0, 0, 0, 0.5f, 0, 0, 38, 1);
    // recorded is the index of the next event until it reaches event_count, when the series is
    // over. The %.900s limit leaves room in the buffer for the words around a long name.
    if (s->recorded < s->event_count)
        std::snprintf(t, sizeof t, "Next Event: %.900s",
                      s->events[s->recorded].name ? s->events[s->recorded].name : "");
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
        // Starts at meeting 0, not first_meeting, because the totals are cumulative: the block
        // from meeting 8 also counts meetings 0 to 7.
        for (int q = 0; q < to; q++) {
            const meeting& m = meetings[size_t(q)];
            // A meeting whose closing event has not been recorded adds nothing, even if its
            // earlier events have been run.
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
    // Entrants that compare equal keep their index order, which puts the player after the others.
    std::stable_sort(out, out + n + 1, [](const series_standing& a, const series_standing& b) {
        return series_compare_standings(&a, &b) < 0;
    });
    return n + 1;
}

// Positions and ranks are stored from 0 and printed from 1: with 22 points and positions 0 and 2,
// a two-event meeting reads "22 (1-3)".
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
        // Meetings of two or three events list each finishing position; any other length shows the
        // overall rank alone.
        if (events == 2)
            std::snprintf(out, size, "%d (%d-%d)", pts, ev[0].positions[entrant] + 1, ev[1].positions[entrant] + 1);
        else if (events == 3)
            std::snprintf(out, size, "%d (%d-%d-%d)", pts, ev[0].positions[entrant] + 1, ev[1].positions[entrant] + 1,
                          ev[2].positions[entrant] + 1);
        else
            std::snprintf(out, size, "%d (%d)", pts, close.overall_ranks[entrant] + 1);
    } else if (events == 2 && m.first < s->recorded) {
        std::snprintf(out, size, "- (%d-)", ev[0].positions[entrant] + 1);
    } else {
        std::snprintf(out, size, "-");
    }
}

ui_rect* const* menu_series_hit_list()
{
    static ui_rect* list[2 + MENU_PAGE_ROWS + 2] = {&menu_back_to_main.rect, &menu_prev_page.rect};
    menu_list_rows(list + 2, series_rows);
    return list;
}

ui_rect* const* menu_series_event_hit_list()
{
    static ui_rect* const list[] = {&back_to_series.rect, &enter_event.rect, &practice_event.rect, &reset_points.rect,
                                    nullptr};
    return list;
}

// ---- Points Series

void menu_draw_series()
{
    ui_pen pen;
    ui_scale scale;
    menu_begin_screen("Points Series", &menu_back_to_main, &pen, &scale);
    ui_pen_advance(&pen, 0.33f, -2);
    // The upper bound is kept at 0 or more because std::clamp needs its bounds in order. The page
    // is settled before the rows are filled from it.
    series_page = std::clamp(series_page, 0, std::max(series_last_page(), 0));
    refill_series_rows();
    menu_draw_list(&pen, scale, 2, series_rows, false, series_page > 0, series_page != series_last_page());
    ui_panel_end();
}

void menu_handle_series(uint32_t key)
{
    // Filled before the key is handled, so the row under the focus matches the current page even
    // if nothing has been drawn since it changed.
    refill_series_rows();
    move_in_series(key);
    const int row = menu_row;
    if (row == 0) {
        menu_press_opens(key, &menu_back_to_main, MENU_MAIN);
    } else if (row == 1 || row == 2 + MENU_PAGE_ROWS) {
        if (ui_handle_button(row == 1 ? &menu_prev_page : &menu_next_page, key)) {
            series_page = menu_list_turn_page(series_page, row == 1 ? -1 : 1, series_count);
            refill_series_rows();
        }
    } else {
        int index = series_page * MENU_PAGE_ROWS + row - 2;
        // The index test comes with a text test so that an empty row of a short page opens
        // nothing.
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
    case 0: menu_press_opens(key, &back_to_series, MENU_SERIES); break;
    case 1:
        // Entering the running series again would start its event twice.
        if (!ui_handle_button(&enter_event, key) || series_selected == series_running)
            break;
        menu_open(MENU_NONE);
        // Only a start that returns 1 marks the series as running. The event index is kept with
        // it, taken from recorded.
        if (menu_series_start_event() == 1 && s) {
            series_running = series_selected;
            series_started_event = s->recorded;
        }
        break;
    case 2:
        // Practice uses the same start call but leaves series_running and series_started_event as
        // they were.
        if (ui_handle_button(&practice_event, key)) {
            menu_open(MENU_NONE);
            menu_series_start_event();
        }
        break;
    default:
        // Setting the count to zero is enough to clear the table, since results at or above
        // recorded are not read for it. The next event becomes event 0 again.
        if (ui_handle_button(&reset_points, key) && s)
            s->recorded = 0;
        break;
    }
}
