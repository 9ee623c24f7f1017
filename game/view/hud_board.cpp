#include "game/view/hud_board.h"

#include "bike/race_session.h"
#include "bike/rider.h"
#include "bike/rider_controls.h"
#include "bike/rider_gates.h"
#include "core/game_globals.h"
#include "core/text.h"
#include "game/race/race.h"
#include "game/view/hud_order.h"
#include "game/view/ui_frame.h"
#include "track/timing_gates.h"

#include <GL/gl.h>

#include <cstdint>
#include <cstdio>
#include <string>

namespace {

double dt()
{
    return g_settings.step_length;
}

// The board's order: the results once final, else the running order.
const order_entry* board_order()
{
    return g_race.results_final ? g_race.results_order : g_race.running_order;
}

// Text at (x, y) of the current frame, `size` units tall.
void text_at(float x, float y, float size, float r, float g, float b, float a, const char* text)
{
    glPushMatrix();
    glTranslatef(x, y, 0.0f);
    glScalef(size, size, size);
    text_draw_color(r, g, b, a, text);
    glPopMatrix();
}

// Right-aligned with the dark shadow under it, for text that stands on the
// open sky rather than on a band of its own.
void text_right_shadow(float x, float y, float r, float g, float b, float a, const char* text)
{
    glPushMatrix();
    glTranslatef(0.0f, y, 0.0f);
    text_draw_right_shadow(r, g, b, a, x, text);
    glPopMatrix();
}

// The real last-gate tick of a slot's rider, 0 without one, as the
// results entries count it: a rider who never passed a gate (or missed
// the last one) is not penalised by that alone.
int32_t real_last_tick(const rider* r)
{
    int32_t t = rider_gate_tick(r, int64_t(rider_get_gate_count(r)) - 1);
    return t == -1 ? 0 : t;
}

}  // namespace

// The results board; false when it is not shown.
bool hud_draw_results_board(int slot)
{
    const int count = hud_order_count();
    if (count == 0)
        return false;
    const order_entry* order = board_order();
    rider* first = hud_slot_rider(order[0].slot);
    if (!first || !rider_is_finished(first))
        return false;
    const bool final = g_race.results_final != 0;
    char text[160];

    // The dark band runs on under the rows, so that their grey stands off a
    // bright sky as the title's white does.
    int rows = 0;
    for (int k = 0; k < count; k++) {
        rider* r = hud_slot_rider(order[k].slot);
        rows += r && (final || rider_is_finished(r));
    }
    glPushMatrix();
    glTranslatef(0.25f, -0.25f, 0.0f);
    ui_fill_rect(0, 0, 0, 0.25f, 0.0f, 1.0f, 19.0f, -0.5f - float(rows));
    text_draw_centered(1, 1, 1, 1, 0.0f, 19.0f, final ? "Final Results" : "Unofficial Results");

    glPushMatrix();
    glTranslatef(0.0f, -0.5f, 0.0f);
    glScalef(0.5f, 0.5f, 0.5f);
    static const struct {
        const char* text;
        float x0, x1;
    } HEADINGS[] = {{"Pos.", 0, 4},     {"No.", 4, 8},         {"Lap", 8, 12.5f},
                    {"Gap", 12.5f, 23}, {"Best Time", 23, 33}, {"BLap", 33, 38}};
    for (const auto& h : HEADINGS)
        text_draw_centered(1, 1, 1, 1, h.x0, h.x1, h.text);
    glPopMatrix();

    float y = -1.5f;
    int drawn = 0;
    for (int k = 0; k < count; k++) {
        rider* r = hud_slot_rider(order[k].slot);
        if (!r || !(final || rider_is_finished(r)))
            continue;
        if (drawn % 2 == 1)
            ui_fill_rect(1, 1, 1, 0.25f, 0.0f, y, 19.0f, y + 1.0f);
        float c = order[k].slot == slot ? 1.0f : 0.75f;
        std::snprintf(text, sizeof text, "%d", k + 1);
        text_right_shadow(1.5f, y, c, c, c, 1, text);
        std::snprintf(text, sizeof text, "%3s", rider_get_plate_text(r));
        text_right_shadow(4.0f, y, c, c, c, 1, text);
        std::snprintf(text, sizeof text, "L%d", hud_laps_of(order[k].gates));
        text_right_shadow(6.25f, y, c, c, c, 1, text);
        int32_t gap = k == 0 ? 0 : hud_gap_ticks(order, count, k);
        std::snprintf(text, sizeof text, "%7.3f", gap < 0 ? -gap * dt() : 0.0);
        text_right_shadow(11.0f, y, c, c, c, 1, text);
        int32_t best = hud_best_lap(r);
        hud_time t = hud_split_time(best > 0 ? rider_get_lap_time(r, best) : 0.0);
        std::snprintf(text, sizeof text, "%d:%02d.%03d", t.minutes, t.seconds, t.thousandths);
        text_right_shadow(16.5f, y, c, c, c, 1, text);
        std::snprintf(text, sizeof text, "(%d)", best);
        text_right_shadow(19.0f, y, c, c, c, 1, text);
        y -= 1.0f;
        drawn++;
    }

    if (final) {
        hud_time t = hud_split_time((int64_t(order[0].last_tick) - g_race.start_tick) * dt());
        std::snprintf(text, sizeof text, "Total Race Time: %d:%02d.%03d", t.minutes, t.seconds, t.thousandths);
        glPushMatrix();
        glTranslatef(0.0f, y, 0.0f);
        text_draw_shadow(0.75f, 0.75f, 0.75f, 1, text);
        glPopMatrix();
        y -= 2.0f;
        for (int k = 0; k < count; k++) {
            if (!hud_penalty_text(&order[k], text, sizeof text))
                continue;
            text_at(0.0f, y, 0.5f, 1, 0, 0, 1, text);
            y -= 0.5f;
        }
    }
    glPopMatrix();
    return true;
}

int hud_penalty_text(const order_entry* e, char* out, int size)
{
    if (size <= 0)
        return 0;
    out[0] = 0;
    const rider* r = hud_slot_rider(e->slot);
    if (!r)
        return 0;
    int32_t real = real_last_tick(r);
    if (e->last_tick <= real)
        return 0;
    char text[96];
    std::string line;
    std::snprintf(text, sizeof text, "%3s penalized ", rider_get_plate_text(r));
    line += text;
    int32_t laps = lap_normal_count > 0 ? (rider_get_gate_count(r) - e->gates) / lap_normal_count : 0;
    if (laps > 0) {
        std::snprintf(text, sizeof text, "%d %s ", laps, laps == 1 ? "lap" : "laps");
        line += text;
    }
    std::snprintf(text, sizeof text, "%.2f seconds for cutting track", (int64_t(e->last_tick) - real) * dt());
    line += text;
    std::snprintf(out, size_t(size), "%s", line.c_str());
    return 1;
}
