#include "game/view/camera_overlay.h"

#include "bike/race_session.h"
#include "bike/rider_controls.h"
#include "bike/rider_gates.h"
#include "core/game_globals.h"
#include "core/text.h"
#include "game/net/net_client.h"
#include "game/race/race.h"
#include "game/race/race_results.h"
#include "game/view/camera.h"
#include "game/view/ui_frame.h"
#include "track/timing_gates.h"

#include <GL/gl.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace {

// Ticker blocks and the lap box, in text rows of their 40-row frames.
const float TICKER_ROWS = 40.0f;
const float BLOCK = 21.5f;
const float LAP_BOX = 5.0f;
// The name the race server gave the rider of a slot, or null.
const char* network_name(int slot)
{
    if (slot < 0 || slot >= NET_SLOTS)
        return nullptr;
    const char* name = net_rider_info[slot].name;
    return name && *name ? name : nullptr;
}
// The riders the ticker lists, in order: the results once they are final,
// else the running order, without the local riders while an online race is
// in its warm-up.
std::vector<order_entry> ticker_entries()
{
    std::vector<order_entry> out;
    const bool warm_up = net_socket != -1 && net_own_gate == 160;
    const bool final_results = g_race.results_final != 0;
    const order_entry* order = final_results ? g_race.results_order : g_race.running_order;
    const int n = std::clamp(final_results ? g_race.results_order_count : g_race.running_order_count, 0, RIDER_SLOTS);
    for (int i = 0; i < n; i++) {
        const order_entry& e = order[i];
        if (e.slot < 0 || e.slot >= RIDER_SLOTS || !g_race.rider_table[e.slot].r)
            continue;
        if (warm_up && g_race.rider_table[e.slot].kind == RIDER_LOCAL)
            continue;
        out.push_back(e);
    }
    return out;
}

// Seconds behind the leader, or 0 when there is nothing to compare: at the
// same gate count the ticks of the last gates, else the ticks at the last
// gate both have passed.
float gap_to_leader(const order_entry& entry, const order_entry& leader)
{
    int32_t mine, theirs;
    if (entry.gates == leader.gates) {
        mine = entry.last_tick;
        theirs = leader.last_tick;
    } else {
        const int32_t g = std::min(entry.gates, leader.gates);
        mine = rider_get_gate_tick(g_race.rider_table[entry.slot].r, g - 1);
        theirs = rider_get_gate_tick(g_race.rider_table[leader.slot].r, g - 1);
    }
    if (mine <= 0 || theirs <= 0)
        return 0.0f;
    return float((mine - theirs) * g_settings.step_length);
}

void ticker_block(const std::vector<order_entry>& entries, int e)
{
    ui_fill_rect(0, 0, 0, 1, 0, 2, BLOCK, -1);
    if (e == int(entries.size()))
        return;
    const order_entry& entry = entries[e];
    const rider* r = g_race.rider_table[entry.slot].r;
    char text[32];
    std::snprintf(text, sizeof text, "%d", e + 1);
    text_draw_centered(1, 1, 1, 1, 0, 3, text);
    ui_fill_rect(1, 1, 1, 1, 3, 1, 6, 0);
    std::snprintf(text, sizeof text, "%3s", rider_get_plate_text(r));
    text_draw_centered(0, 0, 0, 1, 3, 6, text);
    ui_fill_rect(0, 0, 0, 1, 6, 1, 6.5f, 0);
    ui_fill_rect(1, 1, 1, 1, 6.5f, 1, BLOCK, 0);
    if (const char* name = network_name(entry.slot)) {
        glPushMatrix();
        glTranslatef(6.75f, 0, 0);
        text_draw_color(0, 0, 0, 1, name);
        glPopMatrix();
    }
    if (entries.size() > 1 && e != 0) {
        const float gap = gap_to_leader(entry, entries[0]);
        if (gap > 0.0f) {
            std::snprintf(text, sizeof text, "%7.3f", gap);
            glPushMatrix();
            glTranslatef(0, -1, 0);
            text_draw_centered(1, 1, 1, 1, 6.5f, BLOCK, text);
            glPopMatrix();
        }
    }
}

// The running order scrolling left along the top, the entries wrapping
// round after one empty block.
void draw_ticker(const std::vector<order_entry>& entries, float width)
{
    const int n = int(entries.size());
    ui_text_frame_begin(TICKER_ROWS);
    const double o = game_time * 0.5;
    const double whole = std::floor(o);
    float x = float((whole - o) * BLOCK);
    glTranslatef(x, -0.25f, 0);
    int e = int(std::fmod(whole, double(n + 1)));
    if (e < 0)
        e += n + 1;
    while (x <= width) {
        ticker_block(entries, e);
        e = e == n ? 0 : e + 1;
        glTranslatef(BLOCK, 0, 0);
        x += BLOCK;
    }
    ui_panel_end();
}

// The leader's lap at the right end of the ticker, chequered once he has
// finished. An empty order has no leader and shows nothing.
void draw_lap_box(const std::vector<order_entry>& entries, float width)
{
    if (entries.empty())
        return;
    const int lap = game_laps_completed(entries[0].gates, lap_first_count, lap_normal_count);
    ui_text_frame_begin(TICKER_ROWS);
    glTranslatef(width - LAP_BOX, -1.25f, 0);
    if (lap < g_race.finish_lap) {
        if (lap == g_race.finish_lap - 1)
            ui_fill_rect(1, 1, 1, 1, 0, 1, LAP_BOX, 0);
        else
            ui_fill_rect(0, 1, 0, 1, 0, 1, LAP_BOX, 0);
        char text[32];
        std::snprintf(text, sizeof text, "Lap %d", lap + 1);
        text_draw_centered(0, 0, 0, 1, 0, LAP_BOX, text);
    } else {
        ui_fill_rect(1, 1, 1, 1, 0, 1, LAP_BOX, 0);
        const float q = LAP_BOX / 4.0f;
        ui_fill_rect(0, 0, 0, 1, 0, 1, q, 0.5f);
        ui_fill_rect(0, 0, 0, 1, q, 0.5f, 2 * q, 0);
        ui_fill_rect(0, 0, 0, 1, 2 * q, 1, 3 * q, 0.5f);
        ui_fill_rect(0, 0, 0, 1, 3 * q, 0.5f, LAP_BOX, 0);
    }
    ui_panel_end();
}

// Online, the name of the rider an automatic camera follows, near the
// bottom.
void draw_name_tag()
{
    if (!trackside_auto || net_socket == -1 || uint32_t(viewed_slot) == net_own_slot)
        return;
    const char* name = network_name(viewed_slot);
    if (!name)
        return;
    const float rows = 30.0f;
    ui_text_frame_begin(rows);
    glTranslatef(0, -28, 0);
    text_draw_centered_shadow(1, 1, 1, 1, 0, rows * screen_state.half_width / screen_state.half_height, name);
    ui_panel_end();
}

void overlay_state()
{
    glDisable(GL_LIGHTING);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glDisable(GL_FOG);
}

void draw_trackside_overlays()
{
    const std::vector<order_entry> entries = ticker_entries();
    const float width = TICKER_ROWS * screen_state.half_width / screen_state.half_height;
    draw_ticker(entries, width);
    draw_lap_box(entries, width);
}

}  // namespace

void camera_draw_overlays()
{
    overlay_state();
    draw_name_tag();
    if (trackside_camera >= 0)
        draw_trackside_overlays();
}
