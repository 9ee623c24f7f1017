#include "game/view/scene.h"

#include "bike/race_session.h"
#include "bike/rider.h"
#include "bike/rider_controls.h"
#include "bike/rider_draw.h"
#include "bike/rider_gates.h"
#include "core/game_globals.h"
#include "core/gl_caps.h"
#include "core/model.h"
#include "core/model_draw.h"
#include "core/shader.h"
#include "core/tex_manager.h"
#include "core/text.h"
#include "game/net/net_client.h"
#include "game/race/engine_sound.h"
#include "game/race/race.h"
#include "game/race/race_hooks.h"
#include "game/race/race_results.h"
#include "game/settings/config.h"
#include "game/view/camera.h"
#include "game/view/hud.h"
#include "game/view/ui_frame.h"
#include "platform/truv_log.h"
#include "platform/truv_window.h"
#include "track/ground_update.h"
#include "track/line_store.h"
#include "track/terrain_draw.h"
#include "track/terrain_query.h"
#include "track/timing_gates.h"
#include "track/track_globals.h"
#include "track/track_hooks.h"
#include "track/track_lighting.h"
#include "track/track_objects.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstring>

float listener_position[3] = {0.0f, 0.0f, 0.0f};
float listener_orientation[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
int scene_billboards_drawn = 0;

namespace {

const char* const BUILD_LABEL = "2014-02-04-1220 snapshot";

// Half the sky box's side: its corners stay inside the default far plane.
const float SKY_BOX = 2886.0f;

// Faces north, east, south, west, up: corners in box units, each drawn with
// the texture corners below (a texel in from the edge, so neighbouring
// faces meet without a seam of the clamped border).
const float SKY_FACES[5][4][3] = {
    {{-1, 1, -1}, {-1, -1, -1}, {1, -1, -1}, {1, 1, -1}}, {{1, 1, -1}, {1, -1, -1}, {1, -1, 1}, {1, 1, 1}},
    {{1, 1, 1}, {1, -1, 1}, {-1, -1, 1}, {-1, 1, 1}},     {{-1, 1, 1}, {-1, -1, 1}, {-1, -1, -1}, {-1, 1, -1}},
    {{-1, 1, 1}, {-1, 1, -1}, {1, 1, -1}, {1, 1, 1}},
};
const float SKY_TEX[4][2] = {
    {1.0f / 128, 1.0f / 128}, {1.0f / 128, 127.0f / 128}, {127.0f / 128, 127.0f / 128}, {127.0f / 128, 1.0f / 128}};

// The billboard depth key: an offset keeps keys of a track's size positive.
const double KEY_SCALE = 1024.0;
const double KEY_OFFSET = 16777216.0;

float dot3(const float* a, const float* b)
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

float distance3(const float* a, const float* b)
{
    float d[3] = {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
    return std::sqrt(dot3(d, d));
}

// Row-major 3 x 3 as the GL matrix of the same rotation.
void gl_rotation(const float m[9], float out[16])
{
    const float g[16] = {m[0], m[3], m[6], 0, m[1], m[4], m[7], 0, m[2], m[5], m[8], 0, 0, 0, 0, 1};
    std::memcpy(out, g, sizeof g);
}

bool billboard_valid(int i)
{
    return i >= 0 && i < track_billboards.count;
}

// The size of sprite i on screen. A placed billboard shows the width and
// height its file gives. A dirt particle keeps its size in `width`, which
// it grows, and its `height` (1 as reserved) is a width factor, so it
// shows size x factor wide and size tall.
void sprite_size(int i, const billboard* b, float* width, float* height)
{
    if (i < PARTICLE_BILLBOARD_COUNT) {
        *width = b->width * b->height;
        *height = b->width;
    } else {
        *width = b->width;
        *height = b->height;
    }
}

void active_unit(int unit)
{
    if (g_gl_caps.multitexture && gl_ext.glActiveTextureARB)
        gl_ext.glActiveTextureARB(GL_TEXTURE0_ARB + unit);
}

// Binds `texture` on a unit other than 0, switching its texturing on or
// off with it; unit 0 is active again afterwards.
void bind_unit(int unit, texture_id texture)
{
    if (!g_gl_caps.multitexture || !gl_ext.glActiveTextureARB || unit >= gl_texture_units)
        return;
    active_unit(unit);
    if (texture) {
        glEnable(GL_TEXTURE_2D);
        glBindTexture(GL_TEXTURE_2D, texture);
    } else {
        glBindTexture(GL_TEXTURE_2D, 0);
        glDisable(GL_TEXTURE_2D);
    }
    active_unit(0);
}

// A texture change of a flagger's billboard restarts the new texture's
// animation at the race tick.
void flagger_texture(int index, texture_id texture)
{
    billboard* b = track_billboard_at(index);
    if (b->texture == texture)
        return;
    tex_anim_stop(b->texture);
    b->texture = texture;
    tex_anim_start(texture, g_race.tick);
}

void update_starter()
{
    const starter& s = track_starter;
    if (!billboard_valid(s.billboard_index))
        return;
    double dt = g_settings.step_length;
    double start = std::floor(g_race.starter_tick * dt), now = g_race.tick * dt;
    // A walk of no time is a step from one place to the other.
    double f = s.walk_time > 0.0f ? std::clamp((now - (start + 1.0)) / s.walk_time, 0.0, 1.0)
                                  : (now >= start + 1.0 ? 1.0 : 0.0);
    billboard* b = track_billboard_at(s.billboard_index);
    float p[3];
    for (int k = 0; k < 3; k++)
        p[k] = s.walk_from[k] + (s.walk_to[k] - s.walk_from[k]) * float(f);
    b->x = p[0];
    b->y = p[1] + terrain_height_at(track_terrain, p[0], p[2]);
    b->z = p[2];
    int t = 4;
    if (now < start + 0.1)
        t = 0;
    else if (now < start + 0.4)
        t = 1;
    else if (now < start + 1.0)
        t = 2;
    else if (now < start + s.walk_time + 1.0)
        t = 3;
    flagger_texture(s.billboard_index, s.textures[t]);
}

void update_lap_board()
{
    const lap_board& board = track_lap_board;
    // With nobody in the running order there is no leader to show.
    if (!billboard_valid(board.billboard_index) || g_race.running_order_count < 1)
        return;
    int laps = game_laps_completed(g_race.running_order[0].gates + 1, lap_first_count, lap_normal_count);
    int t = 0;
    if (laps >= g_race.finish_lap)
        t = 3;
    else if (laps == g_race.finish_lap - 1)
        t = 2;
    else if (laps == g_race.halfway_lap)
        t = 1;
    flagger_texture(board.billboard_index, board.textures[t]);
}

bool slot_is_stale(int slot)
{
    return (g_race.tick - int32_t(net_last_tick[slot])) * g_settings.step_length >= 1.0;
}

// Stalled at any of the gates max(n - 3, 1) .. n.
bool stalled_lately(rider* r)
{
    int n = r->gates_passed;
    for (int g = std::max(n - 3, 1); g <= n; g++)
        if (race_is_stalled(r, g))
            return true;
    return false;
}

// The view mode `rider_draw` gets for the slot.
int view_mode(int slot, int highlighted)
{
    if (slot != highlighted)
        return 0;
    return cfg_hide_rider.value == CFG_YES ? 1 : 2;
}

void draw_sky()
{
    // The box has no floor: where the ground ends (past the world's edge,
    // seen from above) the clear colour shows, not what the last frame or
    // the menu left there.
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    if (g_settings.flat_shading)
        return;
    glDepthMask(GL_FALSE);
    glDisable(GL_BLEND);
    glDisable(GL_LIGHTING);
    glDisable(GL_ALPHA_TEST);
    glEnable(GL_TEXTURE_2D);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_DECAL);
    glColor4f(1, 1, 1, 1);
    glPushMatrix();
    glScalef(SKY_BOX, SKY_BOX, SKY_BOX);
    for (int f = 0; f < 5; f++) {
        glBindTexture(GL_TEXTURE_2D, sky_tex[f]);
        g_gl_caps.texture_changes++;
        glBegin(GL_QUADS);
        for (int k = 0; k < 4; k++) {
            glTexCoord2fv(SKY_TEX[k]);
            glVertex3fv(SKY_FACES[f][k]);
        }
        glEnd();
    }
    glPopMatrix();
    glDepthMask(GL_TRUE);
}

void set_light()
{
    const track_lighting_record& l = track_lighting;
    glEnable(GL_LIGHT0);
    glLightModeli(GL_LIGHT_MODEL_LOCAL_VIEWER, 1);
    const float global[4] = {l.global_ambient[0], l.global_ambient[1], l.global_ambient[2], 1.0f};
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, global);
    const float position[4] = {l.sun_vector[0], l.sun_vector[1], l.sun_vector[2], 0.0f};
    glLightfv(GL_LIGHT0, GL_POSITION, position);
    const float ambient[4] = {l.ambient[0], l.ambient[1], l.ambient[2], 1.0f};
    glLightfv(GL_LIGHT0, GL_AMBIENT, ambient);
    const float sun[4] = {l.sun_color[0], l.sun_color[1], l.sun_color[2], 1.0f};
    glLightfv(GL_LIGHT0, GL_DIFFUSE, sun);
    glLightfv(GL_LIGHT0, GL_SPECULAR, sun);
}

// A rider wholly outside the view is not sent through the drawing at all,
// unless the racing-line markers, which lie along the whole track, are
// drawn with him.
void draw_rider(int slot, int highlighted, const float eye[3], const float m[9])
{
    rider* r = g_race.rider_table[slot].r;
    if (g_settings.verbose == 2 || scene_rider_in_view(r, eye, m))
        rider_draw(r, view_mode(slot, highlighted), eye);
}

// The sprite's base segment across the view, ends relative to the eye, in
// the ground plane.
void sprite_ends(int i, const float eye[3], const float right[3], float left_end[2], float right_end[2])
{
    const billboard* b = track_billboard_at(i);
    float w, h;
    sprite_size(i, b, &w, &h);
    float half = w * 0.5f;
    left_end[0] = b->x - half * right[0] - eye[0];
    left_end[1] = b->z - half * right[2] - eye[2];
    right_end[0] = b->x + half * right[0] - eye[0];
    right_end[1] = b->z + half * right[2] - eye[2];
}

float cross_xz(const float u[2], const float v[2])
{
    return u[0] * v[1] - u[1] * v[0];
}

// Seen from the eye, the two sprites' angular extents do not overlap, so
// either may be drawn first.
bool separable(int g, int s, const float eye[3], const float right[3])
{
    float gl[2], gr[2], sl[2], sr[2];
    sprite_ends(g, eye, right, gl, gr);
    sprite_ends(s, eye, right, sl, sr);
    return cross_xz(sr, gl) >= 0.0f || cross_xz(gr, sl) >= 0.0f;
}

// The horizontal right vector of the view (zero when looking straight up
// or down).
void view_right(const float m[9], float r[3])
{
    r[0] = m[8];
    r[1] = 0.0f;
    r[2] = -m[2];
    float n = std::sqrt(r[0] * r[0] + r[2] * r[2]);
    if (n > 0.0f) {
        r[0] /= n;
        r[2] /= n;
    }
}

// Pulls same-texture sprites within the lookahead next to each other where
// no sprite between overlaps them on screen.
void regroup(int* list, int count, const float eye[3], const float right[3], int lookahead)
{
    for (int i = 0; i < count; i++) {
        texture_id t = track_billboard_at(list[i])->texture;
        int k = 1;
        while (k < lookahead && i + k < count && track_billboard_at(list[i + k])->texture != t)
            k++;
        if (k >= lookahead || i + k >= count || k == 1)
            continue;
        bool free_path = true;
        for (int j = i + 1; j < i + k && free_path; j++)
            free_path = separable(list[i + k], list[j], eye, right);
        if (!free_path)
            continue;
        int moved = list[i + k];
        std::memmove(list + i + 2, list + i + 1, sizeof(int) * (k - 1));
        list[i + 1] = moved;
    }
}

void draw_billboards(const float m[9])
{
    float r[3];
    view_right(m, r);
    glDisable(GL_CULL_FACE);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glEnable(GL_TEXTURE_2D);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glDepthMask(GL_FALSE);
    const int* order = static_cast<const int*>(billboard_order.data);
    texture_id bound = 0;
    bool open = false;
    for (int k = 0; order[k] != -1; k++) {
        const billboard* b = track_billboard_at(order[k]);
        if (!open || b->texture != bound) {
            if (open)
                glEnd();
            glBindTexture(GL_TEXTURE_2D, b->texture);
            bound = b->texture;
            g_gl_caps.texture_changes++;
            glBegin(GL_QUADS);
            open = true;
        }
        glColor4ub(b->r, b->g, b->b, b->a);
        float width, height;
        sprite_size(order[k], b, &width, &height);
        float w[3] = {r[0] * width * 0.5f, 0.0f, r[2] * width * 0.5f};
        glTexCoord2f(0, 1);
        glVertex3f(b->x - w[0], b->y, b->z - w[2]);
        glTexCoord2f(1, 1);
        glVertex3f(b->x + w[0], b->y, b->z + w[2]);
        glTexCoord2f(1, 0);
        glVertex3f(b->x + w[0], b->y + height, b->z + w[2]);
        glTexCoord2f(0, 0);
        glVertex3f(b->x - w[0], b->y + height, b->z - w[2]);
        scene_billboards_drawn++;
    }
    if (open)
        glEnd();
    glDepthMask(GL_TRUE);
    glEnable(GL_CULL_FACE);
}

void draw_racing_lines(const float eye[3])
{
    if (!line_store)
        return;
    glDisable(GL_TEXTURE_2D);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glDepthMask(GL_FALSE);
    for (int k = 0; k < line_store_rows * LINE_SLOTS; k++) {
        const line_slot& s = line_store[k];
        if (s.point_count < 1 || !s.points)
            continue;
        glBegin(GL_LINE_STRIP);
        for (int i = 0; i < s.point_count; i++) {
            const line_point& p = s.points[i];
            float d[3] = {p.x - eye[0], p.y - eye[1], p.z - eye[2]};
            glColor4f(1, 1, 1, std::clamp(1.0f - 0.001f * dot3(d, d), 0.0625f, 1.0f));
            glVertex3f(p.x, p.y, p.z);
        }
        glEnd();
    }
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
}

// Fades a flare out over the last e of the screen at either edge.
float edge_fade(float s, float h, float e)
{
    if (s >= -h + e && s <= h - e)
        return 1.0f;
    if (s < -h + e)
        return std::clamp((s + h) / e, 0.0f, 1.0f);
    return std::clamp((h - s) / e, 0.0f, 1.0f);
}

}  // namespace

void scene_draw_screen_quad(texture_id texture, float x0, float y0, float x1, float y1)
{
    glDisable(GL_BLEND);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_DECAL);
    glColor4f(1, 1, 1, 1);
    glBegin(GL_QUADS);
    glTexCoord2f(0, 0);
    glVertex3f(x0, y0, 0);
    glTexCoord2f(0, 1);
    glVertex3f(x0, y1, 0);
    glTexCoord2f(1, 1);
    glVertex3f(x1, y1, 0);
    glTexCoord2f(1, 0);
    glVertex3f(x1, y0, 0);
    glEnd();
    glBindTexture(GL_TEXTURE_2D, 0);
    glDisable(GL_TEXTURE_2D);
}

void scene_draw_loading(const char* message)
{
    float hx = screen_state.half_width, hy = screen_state.half_height;
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_ALPHA_TEST);
    glDisable(GL_LIGHTING);
    glDisable(GL_FOG);
    glPushMatrix();
    glTranslatef(0, 0, -1);
    ui_fill_rect(0, 0, 0, 1, -hx, hy, hx, -hy);
    // The 2:1 title fills the height, or the width of a window wider
    // than that.
    if (!hud_textures[HUD_TITLE]) {
        // Without its picture the screen stays black.
    } else if (hx <= 2.0f * hy)
        scene_draw_screen_quad(hud_textures[HUD_TITLE], -2.0f * hy, hy, 2.0f * hy, -hy);
    else
        scene_draw_screen_quad(hud_textures[HUD_TITLE], -hx, hx * 0.5f, hx, -hx * 0.5f);
    glPopMatrix();
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    if (message && *message) {
        truv_log("%s\n", message);
        ui_text_frame_begin(25);
        text_draw_color(1, 1, 1, 1, message);
        ui_panel_end();
    }
    glPushMatrix();
    glTranslatef(hx, -hy, -1);
    glScalef(hy / 16.0f, hy / 16.0f, 1);
    text_draw_right_shadow(0.75f, 0.75f, 0.75f, 1, 0, BUILD_LABEL);
    glPopMatrix();
    glDisable(GL_BLEND);
}

bool scene_rider_in_view(const rider* r, const float eye[3], const float m[9])
{
    // A sphere round the frame body that holds every body and the parts
    // drawn on them.
    const dReal* f = dBodyGetPosition(r->body[RIDER_BODY_FRAME]);
    const float centre[3] = {float(f[0]), float(f[1]), float(f[2])};
    float radius = 0.0f;
    for (dBodyID body : r->body) {
        const dReal* p = dBodyGetPosition(body);
        const float q[3] = {float(p[0]), float(p[1]), float(p[2])};
        radius = std::max(radius, distance3(q, centre));
    }
    radius += SCENE_RIDER_REACH;
    // In the camera's own axes; it looks along -z.
    const float d[3] = {centre[0] - eye[0], centre[1] - eye[1], centre[2] - eye[2]};
    const float x = d[0] * m[0] + d[1] * m[3] + d[2] * m[6];
    const float y = d[0] * m[1] + d[1] * m[4] + d[2] * m[7];
    const float z = d[0] * m[2] + d[1] * m[5] + d[2] * m[8];
    if (z > radius)
        return false;
    // Beyond a side plane of the view (through the eye, outward normal
    // (±1, 0, h) / |(1, 0, h)| and the like).
    const float hx = screen_state.half_width, hy = screen_state.half_height;
    const float nx = std::sqrt(1.0f + hx * hx), ny = std::sqrt(1.0f + hy * hy);
    return std::fabs(x) + hx * z <= radius * nx && std::fabs(y) + hy * z <= radius * ny;
}

float scene_linearize_depth(float d)
{
    float n = track_lighting.near_plane, f = track_lighting.far_plane;
    return ((-f * n) / ((f - n) * d - f) - n) / (f - n);
}

float scene_ghost_alpha(float d, float g)
{
    // No fade distance: ghosts are simply drawn.
    if (!(g > 0.0f))
        return 1.0f;
    return std::clamp((d - g * 0.5f) / (g - g * 0.5f), 0.0f, 1.0f);
}

float scene_rider_alpha(int slot, int local_slot)
{
    const rider_slot& s = g_race.rider_table[slot];
    if (!s.r)
        return 0.0f;
    if (net_socket == -1) {
        if (local_slot < 0 || s.kind != RIDER_REMOTE || !g_race.rider_table[local_slot].r)
            return 1.0f;
        const dReal* a = dBodyGetPosition(rider_get_frame_body(s.r));
        const dReal* b = dBodyGetPosition(rider_get_frame_body(g_race.rider_table[local_slot].r));
        float pa[3] = {float(a[0]), float(a[1]), float(a[2])}, pb[3] = {float(b[0]), float(b[1]), float(b[2])};
        return scene_ghost_alpha(distance3(pa, pb), float(cfg_ghost_fade_distance.value));
    }
    if (net_own_gate == 160 && s.kind == RIDER_LOCAL)
        return slot == viewed_slot ? 1.0f : 0.0f;
    if (s.kind != RIDER_REMOTE)
        return 1.0f;
    int own = int(net_own_slot);
    if (net_own_slot >= uint32_t(RIDER_SLOTS) || !g_race.rider_table[own].r)
        return 1.0f;
    if (slot != own && slot_is_stale(slot))
        return 0.0f;
    if (g_race.running_order_count > 1 &&
        (g_race.tick - g_race.start_tick) * g_settings.step_length >= off_course_bias) {
        rider* me = g_race.rider_table[own].r;
        bool racing = !rider_is_finished(me) && me->gates_passed >= 1 && !stalled_lately(me);
        if (racing && (rider_is_finished(s.r) || s.r->gates_passed < 1 || stalled_lately(s.r)))
            return 0.0f;
    }
    return 1.0f;
}

void scene_update_marshals()
{
    for (int k = 0; k < track_gate_count; k++)
        track_gates[k].flagged = 0;
    int first = lap_first_count, normal = lap_normal_count;
    for (int e = 0; e < g_race.running_order_count; e++) {
        int slot = g_race.running_order[e].slot;
        if (slot < 0 || slot >= RIDER_SLOTS)
            continue;
        const rider_slot& s = g_race.rider_table[slot];
        if (!s.r)
            continue;
        if (net_socket != -1 && s.kind == RIDER_REMOTE && uint32_t(slot) != net_own_slot && slot_is_stale(slot))
            continue;
        if (!rider_is_down(s.r))
            continue;
        int c = s.r->gates_passed, i;
        if (c < first)
            i = c;
        else if (normal > 0)
            i = first + (c - first) % normal;
        else
            continue;
        if (i < 0 || !lap_gates)
            continue;
        int k = lap_gates[i];
        if (k >= LAP_GATE_NO_SWITCH)
            k -= LAP_GATE_NO_SWITCH;
        if (k >= 0 && k < track_gate_count)
            track_gates[k].flagged = 1;
    }
    for (int m = 0; m < track_flaggers.count; m++) {
        const flagger* f = static_cast<const flagger*>(truv_array_at(&track_flaggers, m));
        if (!billboard_valid(f->billboard_index))
            continue;
        bool alert = false;
        for (int g : f->watched_gates)
            alert = alert || (g >= 0 && g < track_gate_count && track_gates[g].flagged);
        track_billboard_at(f->billboard_index)->texture = alert ? f->alert_texture : f->normal_texture;
    }
}

void scene_radix_sort(int* list, int* scratch, int count)
{
    int* from = list;
    int* to = scratch;
    for (int shift = 0; shift < 32; shift += 8) {
        int buckets[257] = {0};
        for (int i = 0; i < count; i++)
            buckets[((uint32_t(track_billboard_at(from[i])->sort_key) >> shift) & 255) + 1]++;
        for (int b = 0; b < 256; b++)
            buckets[b + 1] += buckets[b];
        for (int i = 0; i < count; i++)
            to[buckets[(uint32_t(track_billboard_at(from[i])->sort_key) >> shift) & 255]++] = from[i];
        std::swap(from, to);
    }
    // Four passes end where they began, in `list`.
}

int scene_order_billboards(const float eye[3], const float orientation[9], int lookahead)
{
    int n = track_billboards.count;
    // Two entries per billboard: the list (with its -1) and the sort's room.
    int zero = 0;
    while (billboard_order.count < 2 * n + 1)
        if (!truv_array_append(&billboard_order, &zero))
            return 0;
    int* order = static_cast<int*>(billboard_order.data);
    const float back[3] = {orientation[2], orientation[5], orientation[8]};
    long long camera_key = (long long)std::floor(double(dot3(back, eye)) * KEY_SCALE + KEY_OFFSET);
    int count = 0;
    for (int i = 0; i < n; i++) {
        billboard* b = track_billboard_at(i);
        if (!b->texture || !b->a)
            continue;
        const float p[3] = {b->x, b->y, b->z};
        // A particle's key moves it by its width toward the eye, so dirt
        // in front of a board it hits is drawn after it.
        float w, h;
        sprite_size(i, b, &w, &h);
        double e = i < PARTICLE_BILLBOARD_COUNT ? w : 0.0;
        long long key = (long long)std::floor((double(dot3(back, p)) + e) * KEY_SCALE + KEY_OFFSET);
        b->sort_key = int(key);
        if (key < camera_key)
            order[count++] = i;
    }
    scene_radix_sort(order, order + n + 1, count);
    order[count] = -1;
    float right[3];
    view_right(orientation, right);
    if (lookahead > 1 && (right[0] != 0.0f || right[2] != 0.0f))
        regroup(order, count, eye, right, lookahead);
    return count;
}

void scene_draw_object(statue* s, const float eye[3], int pass)
{
    const float position[3] = {s->x, s->y, s->z};
    float v = float(cfg_model_detail.value);
    float d = distance3(eye, position);
    if (v <= 10.0f && d > 20.0f * v * v)
        return;
    glPushMatrix();
    glTranslatef(s->x, s->y, s->z);
    float f = s->spin;
    float bias = f - g_settings.lod_bias;
    if (f != 0.0f && bias * bias < g_settings.lod_scale * g_settings.lod_scale * d * d) {
        // Far away it is a picture turned toward the camera. The rider
        // contacts take such statues as they stand, so physics never sees
        // this turn.
        float dx = eye[0] - s->x, dz = eye[2] - s->z;
        float n = std::sqrt(dx * dx + dz * dz);
        if (n > 0.0f) {
            float rx = dz / n, rz = -dx / n, bx = dx / n, bz = dz / n;
            const float m[9] = {rx, 0, bx, 0, 1, 0, rz, 0, bz};
            std::memcpy(s->orientation, m, sizeof m);
        }
    }
    float gl[16];
    gl_rotation(s->orientation, gl);
    glMultMatrixf(gl);
    glColor4f(1, 1, 1, 1);
    if (pass == 0)
        model_draw(s->model, eye, position, s->orientation);
    else
        model_draw_env(s->model, eye, position, s->orientation);
    glPopMatrix();
}

void scene_draw_track_objects(const float eye[3])
{
    const bool shaders = g_settings.shaders_on != 0;
    const float material[4] = {1, 1, 1, rider_draw_alpha};
    glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, material);
    glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, material);
    if (shaders)
        shader_use(SHADER_LIT);
    glEnable(GL_LIGHTING);
    glEnable(GL_LIGHT0);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glEnable(GL_TEXTURE_2D);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);

    texture_id bound = 0, normal = 0, spec = 0;
    bool units_used = false;
    for (int k = 0; k < track_statues.count; k++) {
        statue* s = track_statue_at(k);
        if (!s->model || !s->texture)
            continue;
        if (s->texture != bound) {
            glBindTexture(GL_TEXTURE_2D, s->texture);
            bound = s->texture;
            g_gl_caps.texture_changes++;
        }
        if (shaders) {
            bool changed = false;
            if (s->normal_texture != normal) {
                bind_unit(1, s->normal_texture);
                normal = s->normal_texture;
                changed = units_used = true;
            }
            if (s->spec_texture != spec) {
                bind_unit(2, s->spec_texture);
                spec = s->spec_texture;
                changed = units_used = true;
            }
            // Without a normal map bound, the plain lit program: a normal
            // map program would read a unit that holds nothing.
            if (changed)
                shader_use(normal ? (spec ? SHADER_NORM_SPEC_LIT : SHADER_NORM_LIT) : SHADER_LIT);
        }
        scene_draw_object(s, eye, 0);
    }
    if (units_used) {
        bind_unit(2, 0);
        bind_unit(1, 0);
    }

    if (shaders)
        shader_use(SHADER_ENV);
    glDisable(GL_LIGHTING);
    glBlendFunc(GL_ONE, GL_ONE);
    glBindTexture(GL_TEXTURE_2D, sky_env_tex);
    g_gl_caps.texture_changes++;
    normal = 0;
    units_used = false;
    for (int k = 0; k < track_statues.count; k++) {
        statue* s = track_statue_at(k);
        if (!s->model || !s->texture || !model_has_env_pass(s->model))
            continue;
        if (shaders && s->normal_texture != normal) {
            bind_unit(1, s->normal_texture);
            normal = s->normal_texture;
            units_used = true;
            shader_use(normal ? SHADER_NORM_ENV : SHADER_ENV);
        }
        scene_draw_object(s, eye, 1);
    }
    if (units_used)
        bind_unit(1, 0);
    glDisable(GL_BLEND);
    if (shaders)
        shader_use(SHADER_FIXED);
}

void scene_test_glare(const float eye[3], const float m[9])
{
    if (cfg_lens_flare.value != CFG_YES || track_flares.count < 1)
        return;
    float hx = screen_state.half_width, hy = screen_state.half_height;
    int width = screen_state.width, height = screen_state.height;
    for (int k = 0; k < track_flares.count; k++) {
        flare* f = static_cast<flare*>(truv_array_at(&track_flares, k));
        f->visibility = 0.0f;
        float v[3];
        for (int i = 0; i < 3; i++)
            v[i] = f->kind == 1 ? f->position[i] : f->position[i] - eye[i];
        const float c[3] = {m[0] * v[0] + m[3] * v[1] + m[6] * v[2], m[1] * v[0] + m[4] * v[1] + m[7] * v[2],
                            m[2] * v[0] + m[5] * v[1] + m[8] * v[2]};
        if (c[0] - hx * c[2] < 0 || -c[0] - hx * c[2] < 0 || c[1] - hy * c[2] < 0 || -c[1] - hy * c[2] < 0)
            continue;
        if (!(c[2] < 0.0f))
            continue;  // on the eye's plane the tests above hold for a point straight at it
        float sx = c[0] / -c[2], sy = c[1] / -c[2];
        f->screen[0] = sx;
        f->screen[1] = sy;
        int px = int(width * std::clamp((sx + hx) / (2 * hx), 0.0f, 1.0f));
        int py = int(height * std::clamp((sy + hy) / (2 * hy), 0.0f, 1.0f));
        if (px < 0 || py < 0 || px >= width || py >= height)
            continue;
        unsigned char rgb[3] = {0, 0, 0};
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(px, py, 1, 1, GL_RGB, GL_UNSIGNED_BYTE, rgb);
        if (rgb[0] <= 223 || rgb[1] <= 223 || rgb[2] <= 223)
            continue;
        float depth = 0.0f;
        glReadPixels(px, py, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &depth);
        float needed = f->kind == 1 ? 0.4f : std::clamp((-c[2] - 0.25f) * 0.00020001f, 0.0f, 1.0f);
        if (scene_linearize_depth(depth) < needed)
            continue;
        float e = std::min(hx, hy) / 32.0f;
        f->visibility = std::min(edge_fade(sx, hx, e), edge_fade(sy, hy, e));
    }

    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    glEnable(GL_TEXTURE_2D);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    for (int k = 0; k < track_flares.count; k++) {
        const flare* f = static_cast<const flare*>(truv_array_at(&track_flares, k));
        if (f->visibility == 0.0f)
            continue;
        float sx = f->screen[0], sy = f->screen[1];
        for (int i = 0; i < f->element_count; i++) {
            glBindTexture(GL_TEXTURE_2D, f->element_texture[i]);
            g_gl_caps.texture_changes++;
            const float* col = f->element_color[i];
            glColor4f(f->visibility * col[0], f->visibility * col[1], f->visibility * col[2], 1.0f);
            float p = f->element_shape[i][0], q = f->element_shape[i][1], size = f->element_scale[i];
            float X = p * sy + q * sx, Y = -p * sx + q * sy;
            glBegin(GL_QUADS);
            glTexCoord2f(0, 1);
            glVertex3f(X - size, Y + size, -1);
            glTexCoord2f(0, 0);
            glVertex3f(X - size, Y - size, -1);
            glTexCoord2f(1, 0);
            glVertex3f(X + size, Y - size, -1);
            glTexCoord2f(1, 1);
            glVertex3f(X + size, Y + size, -1);
            glEnd();
        }
    }
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_BLEND);
}

void scene_render(const float P[3], const float M[9], double field_of_view, int highlighted)
{
    model_vertices_drawn = 0;
    model_triangles_drawn = 0;
    scene_billboards_drawn = 0;
    g_gl_caps.texture_changes = 0;
    g_gl_caps.shader_changes = 0;

    std::memcpy(listener_position, P, sizeof listener_position);
    std::memcpy(listener_orientation, M, sizeof listener_orientation);
    std::memcpy(scene_eye, P, sizeof scene_eye);
    engine_sound_set_listener(P, M);
    // A minimised window has nothing to draw into.
    if (screen_state.width <= 0 || screen_state.height <= 0)
        return;

    if (lap_first_count + lap_normal_count != 0) {
        update_starter();
        update_lap_board();
        scene_update_marshals();
    }
    tex_anim_update(g_race.tick);

    terrain* t = track_terrain;
    for (int k = 0; k < 3; k++) {
        t->viewer[k] = P[k];
        t->view_dir[k] = -M[k * 3 + 2];
    }
    if (t->heights)
        ground_update(t);
    scene_set_projection(screen_state.width, screen_state.height, field_of_view);

    float gl[16] = {M[0], M[1], M[2], 0, M[3], M[4], M[5], 0, M[6], M[7], M[8], 0, 0, 0, 0, 1};
    glLoadIdentity();
    glMultMatrixf(gl);
    if (g_settings.shaders_on)
        shader_set_env_matrix(M);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_ALWAYS);
    draw_sky();
    bool fog = fog_density > 0.0f;
    if (fog)
        glEnable(GL_FOG);
    glTranslatef(-P[0], -P[1], -P[2]);
    set_light();
    if (t->heights)
        terrain_draw(t);

    glDepthFunc(GL_LEQUAL);
    glEnable(GL_ALPHA_TEST);
    glAlphaFunc(GL_GEQUAL, 0.75f);
    // Composing a ground texture turns face culling off for its own quads,
    // in any frame the ground update makes one: the riders' closed models
    // draw their back faces only to hide them, so culling is put back on
    // as start-up left it.
    glEnable(GL_CULL_FACE);
    int local = -1;
    for (int s = 0; s < RIDER_SLOTS && local < 0; s++)
        if (g_race.rider_table[s].r && g_race.rider_table[s].kind == RIDER_LOCAL)
            local = s;
    float alpha[RIDER_SLOTS];
    for (int s = 0; s < RIDER_SLOTS; s++) {
        alpha[s] = scene_rider_alpha(s, local);
        if (g_race.rider_table[s].r && alpha[s] >= 1.0f)
            draw_rider(s, highlighted, P, M);
    }
    scene_draw_track_objects(P);
    glDisable(GL_ALPHA_TEST);

    if (track_billboards.count > 0 && scene_order_billboards(P, M, cfg_billboard_optimize_lookahead) > 0)
        draw_billboards(M);

    for (int s = 0; s < RIDER_SLOTS; s++) {
        if (!g_race.rider_table[s].r || alpha[s] >= 1.0f || alpha[s] <= 0.0f)
            continue;
        rider_draw_alpha = alpha[s];
        draw_rider(s, highlighted, P, M);
        rider_draw_alpha = 1.0f;
    }
    if (g_settings.shaders_on)
        shader_use(SHADER_FIXED);
    if (g_settings.verbose == 2)
        draw_racing_lines(P);
    if (fog)
        glDisable(GL_FOG);
    glLoadIdentity();
    glDepthFunc(GL_ALWAYS);
    scene_test_glare(P, M);
}

namespace {

// A loading screen between frames: drawn only when the window gives a frame.
void loading_progress(const char* text)
{
    if (!game_window)
        return;
    if (frame_info* f = truv_frame_begin(game_window)) {
        scene_set_projection(f->width, f->height, cfg_fov.value);
        scene_draw_loading(text);
        truv_frame_end(game_window);
    }
}

// The roaming camera starts above the viewed rider.
void roaming_camera_meets(const float position[3])
{
    roaming_camera.position[0] = position[0];
    roaming_camera.position[1] = position[1] + 5.0f;
    roaming_camera.position[2] = position[2];
}

}  // namespace

void scene_fill_track_hooks()
{
    g_track_hooks.scene_set_projection = scene_set_projection;
    g_track_hooks.scene_draw_loading = scene_draw_loading;
}

void scene_fill_race_hooks()
{
    g_race_hooks.loading_progress = loading_progress;
    g_race_hooks.viewed_rider_placed = roaming_camera_meets;
}
