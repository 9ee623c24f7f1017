#include "game/view/hud.h"

#include "bike/race_session.h"
#include "bike/rider.h"
#include "bike/rider_controls.h"
#include "bike/rider_engine.h"
#include "bike/rider_gates.h"
#include "core/game_globals.h"
#include "core/gl_caps.h"
#include "core/model_draw.h"
#include "core/msg.h"
#include "core/text.h"
#include "game/net/net_client.h"
#include "game/race/game_clock.h"
#include "game/race/race.h"
#include "game/race/race_results.h"
#include "game/race/series.h"
#include "game/settings/bike_setup.h"
#include "game/settings/config.h"
#include "game/settings/option_values.h"
#include "game/view/scene_billboards.h"
#include "game/view/ui_frame.h"
#include "track/terrain_query.h"
#include "track/timing_gates.h"
#include "track/track_globals.h"

#include <GL/gl.h>
#include <ode/ode.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

texture_id hud_textures[HUD_TEXTURES] = {};
int render_decals_drawn = 0;
int hud_render_max[HUD_RENDER_STATS] = {};

namespace {

const double LEAN_WARNING = 0.6283185307179586;  // 36 degrees
const double TACH_SCALE = 0.23340251273656992;
const double PITBOARD_SCALE = 0.6227179039811686;
const double MAP_SCALE = 0.46680502547313985;
const double LEAN_SCALE = 0.9336100509462797;
const double LAPPING_WINDOW = 3.0;     // seconds behind on the track
const double LAPPING_LOOKBACK = 15.0;  // seconds since the viewed rider passed that gate
const int WARNING_CHARS = 1024;

double dt()
{
    return g_settings.step_length;
}

rider* slot_rider(int slot)
{
    return slot >= 0 && slot < RIDER_SLOTS ? g_race.rider_table[slot].r : nullptr;
}

int order_count()
{
    return std::clamp(g_race.running_order_count, 0, RIDER_SLOTS);
}

bool course_has_gates()
{
    return track_gate_count > 0 && lap_first_count > 0 && lap_normal_count > 0;
}

// Laps completed with c gates passed.
int32_t laps_of(int32_t c)
{
    if (!course_has_gates() || c < lap_first_count)
        return 0;
    return (c - lap_first_count) / lap_normal_count + 1;
}

// The board's order: the results once final, else the running order.
const order_entry* board_order()
{
    return g_race.results_final ? g_race.results_order : g_race.running_order;
}

void screen_frame_begin()
{
    glPushMatrix();
    glLoadIdentity();
    glTranslatef(0.0f, 0.0f, -1.0f);
}

void triangle(float ax, float ay, float bx, float by, float cx, float cy)
{
    glVertex2f(ax, ay);
    glVertex2f(bx, by);
    glVertex2f(cx, cy);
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

void text_right(float x, float y, float r, float g, float b, float a, const char* text)
{
    text_at(x - text_width(text), y, 1.0f, r, g, b, a, text);
}

void draw_tachometer(const rider* r)
{
    const float X = screen_state.half_width, Y = screen_state.half_height;
    glPushMatrix();
    glTranslatef(X, -Y, 0.0f);
    float s = float(TACH_SCALE * Y);
    glScalef(s, s, s);
    glTranslatef(-1.0f, 1.0f, 0.0f);
    ui_texture_rect(hud_textures[HUD_TACH], -1, -1, 1, 1, 0, 0, 1, 1, true);

    glPushMatrix();
    glRotatef(float((rider_get_rpm(r) * 0.000046875 - 0.375) * 360.0), 0.0f, 0.0f, -1.0f);
    glDisable(GL_TEXTURE_2D);
    glColor4f(0.75f, 0.0f, 0.0f, 1.0f);
    glBegin(GL_TRIANGLES);
    triangle(0.0f, 0.75f, -0.1f, 0.25f, 0.1f, 0.25f);
    glEnd();
    glPopMatrix();

    int g = std::max(rider_get_gear(r), 0);
    float s0 = float(g % 3) / 3.0f, t0 = float((g / 3) % 3) / 3.0f;
    ui_texture_rect(hud_textures[HUD_SHIFTER], -1.0f / 3, -1.0f / 3, 1.0f / 3, 1.0f / 3, s0, t0, s0 + 1.0f / 3,
                    t0 + 1.0f / 3, true);
    glPopMatrix();
}

void draw_pit_board(int slot, const rider* r)
{
    const float X = screen_state.half_width, Y = screen_state.half_height;
    glPushMatrix();
    glTranslatef(-X, -Y, 0.0f);
    float s = float(PITBOARD_SCALE * Y);
    glScalef(s, s, s);
    ui_texture_rect(hud_textures[HUD_PITBOARD], 0.0f, 0.125f, 1.0f, 0.8125f, 0.0f, 0.1875f, 1.0f, 0.875f, true);

    glTranslatef(0.37109375f, 0.6796875f, 0.0f);
    glScalef(0.0703125f, 0.0703125f, 0.0703125f);
    char text[128];
    text_draw_color(0, 0, 0, 1, rider_get_plate_text(r));

    int position = hud_position(slot);
    glTranslatef(0.0f, -2.0f, 0.0f);
    glScalef(1.25f, 1.25f, 1.25f);
    if (time_trial)
        std::snprintf(text, sizeof text, "P%d", position + 1);
    else
        std::snprintf(text, sizeof text, "L%d P%d", rider_get_laps_completed(r) + 1, position + 1);
    text_draw_color(0, 0, 0, 1, text);

    glTranslatef(0.0f, -1.0f, 0.0f);
    double gap = position < order_count() ? hud_gap_ticks(g_race.running_order, order_count(), position) * dt() : 0.0;
    std::snprintf(text, sizeof text, "%+.1f ", gap);
    text_draw_color(0, 0, 0, 1, text);

    glTranslatef(-2.0f, -1.0f, 0.0f);
    double last = 0.0, best = 0.0;
    if (time_trial) {
        last = g_race.tt_last_lap * dt();
        best = g_race.tt_best_lap * dt();
    } else {
        if (rider_get_laps_completed(r) >= 2)
            last = rider_get_lap_time(r, -1);
        int32_t b = hud_best_lap(r);
        best = b > 0 ? rider_get_lap_time(r, b) : 0.0;
    }
    if (last > 0) {
        hud_time t = hud_split_time(last);
        std::snprintf(text, sizeof text, "Last - %d:%02d.%d ", t.minutes, t.seconds, t.tenths);
        text_draw_color(0, 0, 0, 1, text);
        glTranslatef(0.0f, -1.0f, 0.0f);
    }
    if (best > 0) {
        hud_time t = hud_split_time(best);
        std::snprintf(text, sizeof text, "Best - %d:%02d.%d", t.minutes, t.seconds, t.tenths);
        text_draw_color(0, 0, 0, 1, text);
    }
    glPopMatrix();
}

void draw_lapping_warning(int slot)
{
    char text[WARNING_CHARS + 1];
    hud_lapping_warning(slot, text, sizeof text);
    if (!text[0])
        return;
    const float X = screen_state.half_width, Y = screen_state.half_height;
    glPushMatrix();
    glTranslatef(-X, -Y, 0.0f);
    float h = Y / 15.0f;
    glScalef(h, h, h);
    float width = 2.0f * X / h;
    ui_fill_rect(0.0f, 0.5f, 1.0f, 0.5f, 0.0f, 0.0f, width, 1.0f);
    text_draw_centered(1, 1, 1, 1, 0.0f, width, text);
    glPopMatrix();
}

void draw_name_tag(int slot)
{
    if (net_socket == -1 || slot < 0 || slot >= NET_SLOTS || uint32_t(slot) == net_own_slot)
        return;
    const char* name = net_rider_info[slot].name;
    if (!name || !name[0])
        return;
    ui_text_frame_begin(30.0f);
    float width = 30.0f * screen_state.half_width / screen_state.half_height;
    glTranslatef(0.0f, -28.0f, 0.0f);
    text_draw_centered_shadow(1, 1, 1, 1, 0.0f, width, name);
    ui_panel_end();
}

void map_square(float x, float z, float half)
{
    glVertex3f(x - half, 0.0f, z - half);
    glVertex3f(x - half, 0.0f, z + half);
    glVertex3f(x + half, 0.0f, z + half);
    glVertex3f(x + half, 0.0f, z - half);
}

void draw_map(int slot)
{
    if (!track_map_tex || !track_terrain || track_terrain->world_size <= 0)
        return;
    const float X = screen_state.half_width, Y = screen_state.half_height;
    const float W = track_terrain->world_size;
    glPushMatrix();
    glTranslatef(X, Y, 0.0f);
    float s = float(MAP_SCALE * Y);
    glScalef(s, s, s);
    glTranslatef(-1.0f, 0.0f, 0.0f);
    glRotatef(90.0f, 1.0f, 0.0f, 0.0f);

    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, track_map_tex);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glColor4f(1, 1, 1, 1);
    glBegin(GL_QUADS);
    glTexCoord2f(0, 0);
    glVertex3f(0, 0, 0);
    glTexCoord2f(0, 1);
    glVertex3f(0, 0, 1);
    glTexCoord2f(1, 1);
    glVertex3f(1, 0, 1);
    glTexCoord2f(1, 0);
    glVertex3f(1, 0, 0);
    glEnd();
    glDisable(GL_TEXTURE_2D);

    auto where = [&](const rider* r, float* x, float* z) {
        const dReal* p = dBodyGetPosition(rider_get_frame_body(r));
        *x = float(p[0]) / W;
        *z = float(p[2]) / W;
    };
    float x, z;
    glColor4f(0, 0, 0, 1);
    glBegin(GL_QUADS);
    for (int i = 0; i < RIDER_SLOTS; i++)
        if (rider* r = g_race.rider_table[i].r) {
            where(r, &x, &z);
            map_square(x, z, 1.0f / 64);
        }
    glEnd();
    glBegin(GL_QUADS);
    for (int k = order_count() - 1; k >= 0; k--) {
        rider* r = slot_rider(g_race.running_order[k].slot);
        if (!r)
            continue;
        if (rider_is_finished(r))
            glColor4f(0.25f, 0.25f, 0.25f, 1);
        else if (k == 0)
            glColor4f(0, 1, 0, 1);
        else
            glColor4f(1, 1, 1, 1);
        where(r, &x, &z);
        map_square(x, z, 1.0f / 128);
    }
    glEnd();

    if (rider* r = slot_rider(slot)) {
        where(r, &x, &z);
        const dReal* m = dBodyGetRotation(rider_get_frame_body(r));
        // The bike faces -z at rest: its forward is minus the third column.
        double fx = -m[2], fz = -m[10];
        double heading = std::atan2(-fx, -fz);
        glPushMatrix();
        glTranslatef(x, 0.0f, z);
        glRotatef(float(heading * 180.0 / M_PI), 0.0f, 1.0f, 0.0f);
        auto tri = [](float ax, float az, float bx, float bz, float cx, float cz) {
            glVertex3f(ax, 0.0f, az);
            glVertex3f(bx, 0.0f, bz);
            glVertex3f(cx, 0.0f, cz);
        };
        glBegin(GL_TRIANGLES);
        glColor4f(0, 0, 0, 1);
        tri(0, -0.03515625f, -0.03515625f, 0.03515625f, 0.03515625f, 0.03515625f);
        tri(0, -0.03515625f, -0.0234375f, 0.05859375f, 0.0234375f, 0.05859375f);
        glColor4f(1, 0, 0, 1);
        tri(0, -0.0234375f, -0.0234375f, 0.0234375f, 0.0234375f, 0.0234375f);
        tri(0, -0.0234375f, -0.01171875f, 0.046875f, 0.01171875f, 0.046875f);
        glEnd();
        glPopMatrix();
    }
    glPopMatrix();
}

const series_event* running_event()
{
    if (series_running < 0 || series_running >= series_count)
        return nullptr;
    const series& s = series_list[series_running];
    if (series_started_event < 0 || series_started_event >= s.event_count)
        return nullptr;
    return &s.events[series_started_event];
}

void draw_start_banner()
{
    double t = g_race.tick * dt();
    if (time_trial || t >= 3.0)
        return;
    float alpha = float(std::clamp(3.0 - t, 0.0, 1.0));
    glPushMatrix();
    glScalef(0.1f, 0.1f, 0.1f);
    if (const series_event* e = running_event()) {
        text_draw_centered_shadow(1, 1, 1, alpha, -10.0f, 10.0f, e->name);
    } else {
        text_draw_centered_shadow(1, 1, 1, alpha, -10.0f, 10.0f, track_long_name ? track_long_name : "");
        char length[64];
        race_format_length(length, sizeof length);
        glTranslatef(0.0f, -1.0f, 0.0f);
        text_draw_centered_shadow(1, 1, 1, alpha, -10.0f, 10.0f, length);
    }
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

// The results board; false when it is not shown.
bool draw_results_board(int slot)
{
    const int count = order_count();
    if (count == 0)
        return false;
    const order_entry* order = board_order();
    rider* first = slot_rider(order[0].slot);
    if (!first || !rider_is_finished(first))
        return false;
    const bool final = g_race.results_final != 0;
    char text[160];

    glPushMatrix();
    glTranslatef(0.25f, -0.25f, 0.0f);
    ui_fill_rect(0, 0, 0, 0.25f, 0.0f, 1.0f, 19.0f, -0.5f);
    text_draw_centered(1, 1, 1, 1, 0.0f, 19.0f, final ? "Final Results" : "Unofficial Results");

    glPushMatrix();
    glTranslatef(0.0f, -0.5f, 0.0f);
    glScalef(0.5f, 0.5f, 0.5f);
    static const struct {
        const char* text;
        float x0, x1;
    } HEADINGS[] = {{"Pos.", 0, 4},       {"No.", 4, 8},          {"Lap", 8, 12.5f},
                    {"Gap", 12.5f, 23},   {"Best Time", 23, 33},  {"BLap", 33, 38}};
    for (const auto& h : HEADINGS)
        text_draw_centered(1, 1, 1, 1, h.x0, h.x1, h.text);
    glPopMatrix();

    float y = -1.5f;
    int drawn = 0;
    for (int k = 0; k < count; k++) {
        rider* r = slot_rider(order[k].slot);
        if (!r || !(final || rider_is_finished(r)))
            continue;
        if (drawn % 2 == 1)
            ui_fill_rect(1, 1, 1, 0.25f, 0.0f, y, 19.0f, y + 1.0f);
        float c = order[k].slot == slot ? 1.0f : 0.75f;
        std::snprintf(text, sizeof text, "%d", k + 1);
        text_right(1.5f, y, c, c, c, 1, text);
        std::snprintf(text, sizeof text, "%3s", rider_get_plate_text(r));
        text_right(4.0f, y, c, c, c, 1, text);
        std::snprintf(text, sizeof text, "L%d", laps_of(order[k].gates));
        text_right(6.25f, y, c, c, c, 1, text);
        int32_t gap = k == 0 ? 0 : hud_gap_ticks(order, count, k);
        std::snprintf(text, sizeof text, "%7.3f", gap < 0 ? -gap * dt() : 0.0);
        text_right(11.0f, y, c, c, c, 1, text);
        int32_t best = hud_best_lap(r);
        hud_time t = hud_split_time(best > 0 ? rider_get_lap_time(r, best) : 0.0);
        std::snprintf(text, sizeof text, "%d:%02d.%03d", t.minutes, t.seconds, t.thousandths);
        text_right(16.5f, y, c, c, c, 1, text);
        std::snprintf(text, sizeof text, "(%d)", best);
        text_right(19.0f, y, c, c, c, 1, text);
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

}  // namespace

int hud_penalty_text(const order_entry* e, char* out, int size)
{
    if (size <= 0)
        return 0;
    out[0] = 0;
    const rider* r = slot_rider(e->slot);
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

int hud_position(int slot)
{
    const int count = order_count();
    for (int k = 0; k < count; k++)
        if (g_race.running_order[k].slot == slot)
            return k;
    return count;
}

int32_t hud_best_lap(const rider* r)
{
    int32_t done = rider_get_laps_completed(r);
    if (done <= 1)
        return 0;
    int32_t best = 2;
    float best_time = rider_get_lap_time(r, 2);
    for (int32_t lap = 3; lap <= done; lap++) {
        float t = rider_get_lap_time(r, lap);
        if (best_time == 0.0f || (t != 0.0f && t < best_time)) {
            best = lap;
            best_time = t;
        }
    }
    return best;
}

int32_t hud_gap_ticks(const order_entry* order, int count, int i)
{
    if (i < 0 || i >= count)
        return 0;
    int j = i == 0 ? 1 : i - 1;
    if (j >= count)
        return 0;
    const order_entry& me = order[i];
    const order_entry& other = order[j];
    int64_t a, b;
    if (me.gates == other.gates) {
        a = me.last_tick;
        b = other.last_tick;
    } else {
        const rider* ra = slot_rider(me.slot);
        const rider* rb = slot_rider(other.slot);
        int32_t m = std::min(me.gates, other.gates) - 1;
        // Without a gate passed there is nothing to compare.
        if (!ra || !rb || m < 0)
            return 0;
        a = rider_gate_tick(ra, m);
        b = rider_gate_tick(rb, m);
    }
    if (a < 1 || b < 1)
        return 0;
    return int32_t(std::clamp<int64_t>(b - a, INT32_MIN, INT32_MAX));
}

void hud_lapping_warning(int slot, char* out, int size)
{
    if (size <= 0)
        return;
    out[0] = 0;
    const int count = order_count();
    const int64_t F = lap_first_count, N = lap_normal_count;
    // A course without a normal lap cannot be lapped on.
    if (count < 2 || !course_has_gates() || N <= 0)
        return;
    const int pv = hud_position(slot);
    const rider* v = slot_rider(slot);
    if (!v || pv >= count)
        return;
    const order_entry& ve = g_race.running_order[pv];
    int used = 0;
    for (int k = 0; k < pv; k++) {
        const order_entry& ae = g_race.running_order[k];
        const rider* a = slot_rider(ae.slot);
        if (!a || ve.gates < F || ve.gates >= ae.gates)
            continue;
        int64_t laps_back = (int64_t(ae.gates) - ve.gates - 1) / N + 1;
        int64_t gate = int64_t(ae.gates) - 1 - N * laps_back;
        if (gate < 0)
            continue;
        int32_t tv = rider_gate_tick(v, gate);
        if (tv < 0 || ae.last_tick < tv || (int64_t(ve.last_tick) - tv) * dt() > LAPPING_LOOKBACK)
            continue;
        double behind = (int64_t(ae.last_tick) - tv) * dt();
        if (!(behind > 0.0 && behind <= LAPPING_WINDOW))
            continue;
        char item[64];
        int n = std::snprintf(item, sizeof item, " %.5s (%.1f) ", rider_get_plate_text(a), behind);
        if (n <= 0 || used + n > size - 1)
            break;
        std::memcpy(out + used, item, size_t(n) + 1);
        used += n;
    }
}

int hud_lean_warns(double angle)
{
    return std::fabs(angle) > LEAN_WARNING;
}

double hud_lean_angle(const rider* r)
{
    dBodyID frame = rider_get_frame_body(r);
    const dReal* p = dBodyGetPosition(frame);
    float n[3];
    terrain_normal_at(track_terrain, float(p[0]), float(p[2]), n);
    dVector3 local;
    dBodyVectorFromWorld(frame, n[0], n[1], n[2], local);
    return std::atan2(double(local[0]), double(local[1]));
}

hud_time hud_split_time(double seconds)
{
    double ms_real = seconds * 1000.0;
    int ms = ms_real >= double(INT32_MAX) ? INT32_MAX : (ms_real <= double(INT32_MIN) ? INT32_MIN : int(ms_real));
    hud_time t;
    t.minutes = ms / 60000;
    t.seconds = ms / 1000 - 60 * t.minutes;
    t.tenths = (ms % 1000) / 100;
    t.thousandths = ms % 1000;
    return t;
}

void hud_draw_arc(float a0, float a1, float r_in, float r_out, const float c_in[4], const float c_out[4])
{
    int n = int(std::fabs(a0 - a1) * 31.0 / M_PI);
    glBegin(GL_QUAD_STRIP);
    for (int i = 0; i <= n + 1; i++) {
        double a = a0 + (a1 - a0) * double(i) / (n + 1);
        float s = float(std::sin(a)), c = float(std::cos(a));
        glColor4fv(c_in);
        glVertex2f(r_in * s, r_in * c);
        glColor4fv(c_out);
        glVertex2f(r_out * s, r_out * c);
    }
    glEnd();
}

void hud_draw_lean(const rider* r)
{
    if (!r || !track_terrain || !track_terrain->heights)
        return;
    double a = hud_lean_angle(r);
    static const float RED_IN[4] = {1, 0, 0, 0}, RED_OUT[4] = {1, 0, 0, 0.25f};
    static const float BLACK_IN[4] = {0, 0, 0, 0}, BLACK_OUT[4] = {0, 0, 0, 0.25f};
    const bool warn = hud_lean_warns(a);
    glPushMatrix();
    float s = float(LEAN_SCALE * screen_state.half_height);
    glScalef(s, s, s);
    glDisable(GL_TEXTURE_2D);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    if (a >= 0)
        hud_draw_arc(float(a - M_PI / 2), float(-M_PI / 2), 0.5f, 1.0f, warn ? RED_IN : BLACK_IN,
                     warn ? RED_OUT : BLACK_OUT);
    else
        hud_draw_arc(float(M_PI / 2), float(a + M_PI / 2), 0.5f, 1.0f, warn ? RED_IN : BLACK_IN,
                     warn ? RED_OUT : BLACK_OUT);
    glPopMatrix();
}

void hud_draw_race(int slot)
{
    glPushAttrib(GL_ENABLE_BIT | GL_CURRENT_BIT | GL_COLOR_BUFFER_BIT | GL_TEXTURE_BIT | GL_DEPTH_BUFFER_BIT);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_LIGHTING);
    glDisable(GL_CULL_FACE);
    glDisable(GL_FOG);
    glDisable(GL_ALPHA_TEST);
    glMatrixMode(GL_MODELVIEW);
    screen_frame_begin();
    if (rider* r = slot_rider(slot)) {
        draw_tachometer(r);
        draw_pit_board(slot, r);
        draw_lapping_warning(slot);
        draw_name_tag(slot);
        if (cfg_lean_indicator.value == CFG_YES)
            hud_draw_lean(r);
    }
    draw_map(slot);
    draw_start_banner();
    glPopMatrix();
    glPopAttrib();
}

void hud_draw_overlay(int slot)
{
    glPushAttrib(GL_ENABLE_BIT | GL_CURRENT_BIT | GL_COLOR_BUFFER_BIT | GL_TEXTURE_BIT | GL_DEPTH_BUFFER_BIT);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_LIGHTING);
    glDisable(GL_CULL_FACE);
    glDisable(GL_FOG);
    glDisable(GL_ALPHA_TEST);
    glMatrixMode(GL_MODELVIEW);
    ui_text_frame_begin(50.0f);
    if (draw_results_board(slot))
        glTranslatef(19.5f, 0.0f, 0.0f);

    char text[160];
    auto line = [&](const char* s) {
        text_draw_shadow(1, 1, 1, 1, s);
        glTranslatef(0.0f, -1.0f, 0.0f);
    };
    if (cfg_draw_fps) {
        double longest = game_clock.max_frame_time;
        // Before any frame was timed there is no rate to show.
        int fps = longest > 0.0 ? int(std::min(1.0 / longest, double(INT32_MAX))) : 0;
        std::snprintf(text, sizeof text, "FPS - %d", fps);
        line(text);
    }
    game_clock.min_frame_time = 1.0;
    game_clock.max_frame_time = 0.0;
    if (cfg_draw_time) {
        double since = std::max(0.0, (int64_t(g_race.tick) - g_race.start_tick) * dt());
        hud_time t = hud_split_time(since);
        std::snprintf(text, sizeof text, "Time - %d:%02d.%d ", t.minutes, t.seconds, t.tenths);
        line(text);
    }
    if (cfg_draw_ping && net_socket != -1 && net_own_slot < uint32_t(NET_SLOTS)) {
        std::snprintf(text, sizeof text, "Ping - %dms (%dms offset)", int(net_ping[net_own_slot] * dt() * 1000),
                      int((int64_t(net_tick_estimate) - g_race.tick) * dt() * 1000));
        line(text);
    }
    if (draw_render_stats) {
        int values[HUD_RENDER_STATS] = {track_terrain ? track_terrain->ground_polys : 0,
                                        model_triangles_drawn,
                                        model_vertices_drawn,
                                        scene_billboards_drawn,
                                        render_decals_drawn,
                                        g_gl_caps.texture_changes,
                                        g_gl_caps.shader_changes};
        for (int i = 0; i < HUD_RENDER_STATS; i++)
            hud_render_max[i] = std::max(hud_render_max[i], values[i]);
        static const struct {
            const char* format;
            int index;
        } LINES[] = {{"Ground polygons - %d max=%d", 0}, {"Model polygons - %d max=%d", 1},
                     {"Billboards - %d max=%d", 3},      {"Decals - %d max=%d", 4},
                     {"Texture Changes - %d max=%d", 5}, {"Shader Changes - %d max=%d", 6}};
        for (const auto& l : LINES) {
            std::snprintf(text, sizeof text, l.format, values[l.index], hud_render_max[l.index]);
            line(text);
        }
    }
    int visible = std::clamp(msg_ring.visible, 0, MSG_RING_LINES);
    for (int v = visible; v >= 1; v--) {
        int at = ((msg_ring.next - v) % MSG_RING_LINES + MSG_RING_LINES) % MSG_RING_LINES;
        line(msg_ring.lines[at]);
    }
    ui_panel_end();
    glPopAttrib();
}
