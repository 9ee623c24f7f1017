/*
 * Draws the viewed rider's instruments, the track map and the start banner straight onto the plane
 * z = -1. Pieces that belong in a corner move there by the screen's half extents, then scale by a
 * share of the half height, so they keep their shape at any aspect ratio. hud_draw_gauges sets the
 * order and skips the rider's own pieces when the slot has none. The caller must have made the
 * modelview matrix current and turned depth testing off, since later shapes are meant to cover
 * earlier ones.
 */
#include "game/view/hud_gauges.h"

#include "bike/race_session.h"
#include "bike/rider.h"
#include "bike/rider_controls.h"
#include "bike/rider_engine.h"
#include "bike/rider_gates.h"
#include "core/game_globals.h"
#include "core/text.h"
#include "game/net/net_client.h"
#include "game/race/race.h"
#include "game/race/race_results.h"
#include "game/race/series.h"
#include "game/settings/bike_setup.h"
#include "game/settings/config.h"
#include "game/settings/option_values.h"
#include "game/view/hud.h"
#include "game/view/hud_order.h"
#include "game/view/ui_frame.h"
#include "track/terrain_query.h"
#include "track/track_globals.h"

#include <GL/gl.h>
#include <ode/ode.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>

namespace {

const double LEAN_WARNING = 0.6283185307179586;  // 36 degrees
// The scales are multiples of the screen's half height. MAP_SCALE is twice TACH_SCALE because the
// map is one unit wide and the dial two, so both come out equally wide.
const double TACH_SCALE = 0.23340251273656992;
const double PITBOARD_SCALE = 0.6227179039811686;
const double MAP_SCALE = 0.46680502547313985;
const double LEAN_SCALE = 0.9336100509462797;
const int WARNING_CHARS = 1024;

double dt()
{
    return g_settings.step_length;
}

// Emits vertices only, so it must be called between glBegin and glEnd.
void triangle(float ax, float ay, float bx, float by, float cx, float cy)
{
    glVertex2f(ax, ay);
    glVertex2f(bx, by);
    glVertex2f(cx, cy);
}

void draw_tachometer(const rider* r)
{
    const float X = screen_state.half_width, Y = screen_state.half_height;
    glPushMatrix();
    glTranslatef(X, -Y, 0.0f);
    float s = float(TACH_SCALE * Y);
    glScalef(s, s, s);
    // The dial spans -1 to 1, so one unit left and up sets it flush in the bottom right corner.
    glTranslatef(-1.0f, 1.0f, 0.0f);
    ui_texture_rect(hud_textures[HUD_TACH], -1, -1, 1, 1, 0, 0, 1, 1, true);

    glPushMatrix();
    // The needle is modelled pointing up and turns clockwise, 16.875 degrees per 1000 rpm. At 0
    // rpm it stands at -135 degrees, at 8000 upright and at 12000 at 67.5.
    glRotatef(float((rider_get_rpm(r) * 0.000046875 - 0.375) * 360.0), 0.0f, 0.0f, -1.0f);
    glDisable(GL_TEXTURE_2D);
    glColor4f(0.75f, 0.0f, 0.0f, 1.0f);
    glBegin(GL_TRIANGLES);
    triangle(0.0f, 0.75f, -0.1f, 0.25f, 0.1f, 0.25f);
    glEnd();
    glPopMatrix();

    // Gears index a 3 x 3 sheet of pictures, row by row: gear 4 gives column 1, row 1, so s0 and
    // t0 are both 1/3. The clamp keeps a negative gear from giving negative texture coordinates.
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
    // From here the moves add up in text units, each line placed relative to the one before, so
    // changing one offset shifts everything below it.
    glScalef(0.0703125f, 0.0703125f, 0.0703125f);
    char text[128];
    text_draw_color(0, 0, 0, 1, rider_get_plate_text(r));

    // Counted from 0, hence the + 1 when printed. It can lie outside the running order, which is
    // why the gap is looked up only after a check against the count.
    int position = hud_position(slot);
    glTranslatef(0.0f, -2.0f, 0.0f);
    glScalef(1.25f, 1.25f, 1.25f);
    if (time_trial)
        std::snprintf(text, sizeof text, "P%d", position + 1);
    else
        std::snprintf(text, sizeof text, "L%d P%d", rider_get_laps_completed(r) + 1, position + 1);
    text_draw_color(0, 0, 0, 1, text);

    glTranslatef(0.0f, -1.0f, 0.0f);
    double gap =
        position < hud_order_count() ? hud_gap_ticks(g_race.running_order, hud_order_count(), position) * dt() : 0.0;
    std::snprintf(text, sizeof text, "%+.1f ", gap);
    text_draw_color(0, 0, 0, 1, text);

    glTranslatef(-2.0f, -1.0f, 0.0f);
    double last = 0.0, best = 0.0;
    // Time trial laps are kept in ticks and need dt(), while rider_get_lap_time already gives
    // seconds. A time left at 0 means none yet and its line is left out, with Best moving up into
    // the place of Last.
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
    // One row is a thirtieth of the screen height, so the width in rows is 30 * X / Y, about 53.3
    // at 16:9. The band fills the bottom row from edge to edge.
    float h = Y / 15.0f;
    glScalef(h, h, h);
    float width = 2.0f * X / h;
    ui_fill_rect(0.0f, 0.5f, 1.0f, 0.5f, 0.0f, 0.0f, width, 1.0f);
    text_draw_centered(1, 1, 1, 1, 0.0f, width, text);
    glPopMatrix();
}

void draw_name_tag(int slot)
{
    // Only online and only for somebody else's rider. The range check must come before the slot
    // indexes net_rider_info.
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

// Centre and half side are fractions of the map's width. Like triangle, it needs an open glBegin,
// here of GL_QUADS.
void map_square(float x, float z, float half)
{
    glVertex3f(x - half, 0.0f, z - half);
    glVertex3f(x - half, 0.0f, z + half);
    glVertex3f(x + half, 0.0f, z + half);
    glVertex3f(x + half, 0.0f, z - half);
}

void draw_map(int slot)
{
    // Positions are divided by the world size below, so a size of 0 must not get past this point.
    if (!track_map_tex || !track_terrain || track_terrain->world_size <= 0)
        return;
    const float X = screen_state.half_width, Y = screen_state.half_height;
    const float W = track_terrain->world_size;
    glPushMatrix();
    glTranslatef(X, Y, 0.0f);
    float s = float(MAP_SCALE * Y);
    glScalef(s, s, s);
    glTranslatef(-1.0f, 0.0f, 0.0f);
    // Tips the x-z plane onto the screen: x still runs right and z runs down from the top edge.
    // World coordinates divided by the world size then land directly on the unit square in the top
    // right corner.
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
    // The markers that follow are plain colours and would otherwise be tinted by the map texture.
    glDisable(GL_TEXTURE_2D);

    auto where = [&](const rider* r, float* x, float* z) {
        const dReal* p = dBodyGetPosition(rider_get_frame_body(r));
        *x = float(p[0]) / W;
        *z = float(p[2]) / W;
    };
    float x, z;
    // Black squares for all riders come first and the half-size coloured ones after them, which
    // leaves each a dark border and keeps any border from hiding a neighbour's colour.
    glColor4f(0, 0, 0, 1);
    glBegin(GL_QUADS);
    for (int i = 0; i < RIDER_SLOTS; i++)
        if (rider* r = g_race.rider_table[i].r) {
            where(r, &x, &z);
            map_square(x, z, 1.0f / 64);
        }
    glEnd();
    glBegin(GL_QUADS);
    // Runs from last place to first so that the leader's square ends on top where riders bunch up.
    for (int k = hud_order_count() - 1; k >= 0; k--) {
        rider* r = hud_slot_rider(g_race.running_order[k].slot);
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

    if (rider* r = hud_slot_rider(slot)) {
        where(r, &x, &z);
        // ODE stores rotations as rows of four, so the third column is at indexes 2, 6 and 10.
        const dReal* m = dBodyGetRotation(rider_get_frame_body(r));
        // The bike faces -z at rest: its forward is minus the third column.
        double fx = -m[2], fz = -m[10];
        // The arrow is modelled pointing along -z, so facing -z gives 0. Facing +x gives -90
        // degrees, which turns the arrow's tip from -z to +x.
        double heading = std::atan2(-fx, -fz);
        glPushMatrix();
        glTranslatef(x, 0.0f, z);
        glRotatef(float(heading * 180.0 / M_PI), 0.0f, 1.0f, 0.0f);
        auto tri = [](float ax, float az, float bx, float bz, float cx, float cz) {
            glVertex3f(ax, 0.0f, az);
            glVertex3f(bx, 0.0f, bz);
            glVertex3f(cx, 0.0f, cz);
        };
        // Each arrow is two triangles sharing a tip, one wide and one long. The larger black pair
        // goes first and outlines the red one.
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

// Null unless both the series and the event index are in range; the banner then falls back to the
// track's name and race length.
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
    // Fully opaque up to 2 seconds, then fading out by 3: at 2.5 seconds alpha is 0.5.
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

}  // namespace

// The limit applies to either side, and exactly 36 degrees does not warn yet.
int hud_lean_warns(double angle)
{
    return std::fabs(angle) > LEAN_WARNING;
}

// Turns the ground's normal into the bike's own axes and measures its sideways tilt from the
// bike's up axis. A bike square to a side slope therefore reads 0, and the fore and aft part is
// ignored. Positive means leaning left. It reads track_terrain without a check, so callers make
// sure that it is loaded.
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

// Angles are in radians clockwise from straight up. The strip gets n + 1 segments, 32 for a half
// turn and 10 for 1 radian; a zero-length arc still has one, so the division by n + 1 is always
// valid. Colours blend from the inner to the outer radius.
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
    // The wedge starts at the horizontal on the side of the lean and opens upward by the lean
    // angle: on the left for a positive angle, on the right for a negative one. Both calls pass
    // the smaller angle first.
    if (a >= 0)
        hud_draw_arc(float(a - M_PI / 2), float(-M_PI / 2), 0.5f, 1.0f, warn ? RED_IN : BLACK_IN,
                     warn ? RED_OUT : BLACK_OUT);
    else
        hud_draw_arc(float(M_PI / 2), float(a + M_PI / 2), 0.5f, 1.0f, warn ? RED_IN : BLACK_IN,
                     warn ? RED_OUT : BLACK_OUT);
    glPopMatrix();
}

void hud_draw_gauges(int slot)
{
    if (rider* r = hud_slot_rider(slot)) {
        draw_tachometer(r);
        draw_pit_board(slot, r);
        draw_lapping_warning(slot);
        draw_name_tag(slot);
        if (cfg_lean_indicator.value == CFG_YES)
            hud_draw_lean(r);
    }
    // Neither needs a rider in the slot, so the map and banner also show when it is empty.
    draw_map(slot);
    draw_start_banner();
}
