#include "game/view/camera.h"

#include "bike/rider_controls.h"
#include "bike/rider_frame.h"
#include "core/game_globals.h"
#include "core/text.h"
#include "game/net/net_client.h"
#include "game/race/engine_sound.h"
#include "game/race/race.h"
#include "game/race/race_results.h"
#include "game/settings/config.h"
#include "game/settings/game_controls.h"
#include "game/settings/option_values.h"
#include "game/view/scene.h"
#include "game/view/ui_frame.h"
#include "track/timing_gates.h"
#include "track/track_lighting.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

growable_array camera_keyframes = {nullptr, 0, 0, sizeof(camera_keyframe)};
int32_t keycam_mode = 0;
track_camera roaming_camera = {{0.0f, 0.0f, 0.0f}, 0.0f, 0.0f, 0.0f, 0.0f, 90.0f, 0.0f};
int32_t trackside_camera = -1;
int32_t trackside_auto = 0;

namespace {

const float PI = 3.14159265358979323846f;

// Eye offsets of the rider camera in the rider body's coordinates, from the
// lowest "1st Person Height" to the highest.
const float EYE_LOW[3] = {0.0f, 0.5f, -0.4f};
const float EYE_HIGH[3] = {0.0f, 1.0583830f, -1.1933695f};

// Ticker blocks and the lap box, in text rows of their 40-row frames.
const float TICKER_ROWS = 40.0f;
const float BLOCK = 21.5f;
const float LAP_BOX = 5.0f;

// One correction of a full turn: enough for the difference of two angles
// that are each within -pi..pi.
float wrap(float a)
{
    if (a > PI)
        return a - 2.0f * PI;
    if (a < -PI)
        return a + 2.0f * PI;
    return a;
}

// The rate moved toward its target by at most `step`, never past it.
float approach(float value, float target, float step)
{
    if (value < target)
        return std::min(value + step, target);
    return std::max(value - step, target);
}

bool opposite_signs(float a, float b)
{
    return (a < 0.0f && b > 0.0f) || (a > 0.0f && b < 0.0f);
}

// The name the race server gave the rider of a slot, or null.
const char* network_name(int slot)
{
    if (slot < 0 || slot >= NET_SLOTS)
        return nullptr;
    const char* name = net_rider_info[slot].name;
    return name && *name ? name : nullptr;
}

bool window_has_area()
{
    return screen_state.width > 0 && screen_state.height > 0;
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

void camera_keyframes_init()
{
    if (!camera_keyframes.data)
        truv_array_init(&camera_keyframes, sizeof(camera_keyframe));
}

void camera_add_keyframe()
{
    camera_keyframes_init();
    const float y = roaming_camera.yaw, p = roaming_camera.pitch;
    const float cy = std::cos(y * 0.5f), sy = std::sin(y * 0.5f);
    const float cp = std::cos(p * 0.5f), sp = std::sin(p * 0.5f);
    camera_keyframe k = {{roaming_camera.position[0], roaming_camera.position[1], roaming_camera.position[2]},
                         {cy * sp, sy * cp, -sy * sp, cy * cp},
                         float(cfg_fov.value),
                         g_race.tick};
    int at = 0;
    while (at < camera_keyframes.count &&
           static_cast<const camera_keyframe*>(truv_array_at(&camera_keyframes, at))->tick <= k.tick)
        at++;
    if (!truv_array_append(&camera_keyframes, &k))
        return;
    char* base = static_cast<char*>(truv_array_at(&camera_keyframes, at));
    std::memmove(base + sizeof k, base, size_t(camera_keyframes.count - 1 - at) * sizeof k);
    std::memcpy(base, &k, sizeof k);
}

void camera_delete_keyframe()
{
    growable_array& a = camera_keyframes;
    if (a.count < 2) {
        a.count = 0;
        return;
    }
    const int32_t t = g_race.tick;
    auto tick = [&](int i) { return static_cast<const camera_keyframe*>(truv_array_at(&a, i))->tick; };
    int i = 0;
    while (i < a.count && tick(i) <= t)
        i++;
    if (i == a.count)
        i = a.count - 1;
    else if (i > 0 && int64_t(t) - tick(i - 1) <= int64_t(tick(i)) - t)
        i = i - 1;
    truv_array_remove(&a, i);
}

void scene_set_projection(int width, int height, double field_of_view)
{
    // A window of no area has nothing to project onto (and its aspect would
    // divide by zero): the last projection stays.
    if (width <= 0 || height <= 0)
        return;
    glViewport(0, 0, width, height);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    const double t = std::tan(field_of_view * M_PI / 360.0);
    double hx, hy;
    if (double(width) / height <= 4.0 / 3.0) {
        hx = t;
        hy = t * height / width;
    } else {
        hy = 0.75 * t;
        hx = hy * width / height;
    }
    screen_state.half_width = float(hx);
    screen_state.half_height = float(hy);
    const double n = track_lighting.near_plane, f = track_lighting.far_plane;
    glFrustum(-hx * n, hx * n, -hy * n, hy * n, n, f);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}

void camera_orient_yaw_pitch(float out[9], float pitch, float yaw)
{
    const float right[3] = {-std::cos(yaw), 0.0f, std::sin(yaw)};
    const float back[3] = {-(std::sin(yaw) * std::cos(pitch)), -std::sin(pitch), -(std::cos(yaw) * std::cos(pitch))};
    const float up[3] = {back[1] * right[2] - back[2] * right[1], back[2] * right[0] - back[0] * right[2],
                         back[0] * right[1] - back[1] * right[0]};
    for (int i = 0; i < 3; i++) {
        out[i * 3 + 0] = right[i];
        out[i * 3 + 1] = up[i];
        out[i * 3 + 2] = back[i];
    }
}

int camera_keyframe_pose(const growable_array* keyframes, int32_t tick, float position[3], float orientation[9],
                         float* fov)
{
    const int count = keyframes->count;
    if (count <= 0)
        return 0;
    const camera_keyframe* k = static_cast<const camera_keyframe*>(keyframes->data);
    int i = 0;
    while (i < count && k[i].tick <= tick)
        i++;
    float q[4];
    if (i == 0 || i == count) {
        const camera_keyframe& end = k[i == 0 ? 0 : count - 1];
        std::copy(end.position, end.position + 3, position);
        std::copy(end.rotation, end.rotation + 4, q);
        *fov = end.fov;
    } else {
        const camera_keyframe& a = k[i - 1];
        const camera_keyframe& b = k[i];
        float t = 0.0f;
        if (a.tick != b.tick)
            t = std::clamp(float(double(tick) - a.tick) / float(double(b.tick) - a.tick), 0.0f, 1.0f);
        for (int j = 0; j < 3; j++)
            position[j] = a.position[j] + (b.position[j] - a.position[j]) * t;
        float qa[4];
        std::copy(a.rotation, a.rotation + 4, qa);
        const float d = qa[0] * b.rotation[0] + qa[1] * b.rotation[1] + qa[2] * b.rotation[2] + qa[3] * b.rotation[3];
        if (d < 0.0f)
            for (float& c : qa)
                c = -c;
        for (int j = 0; j < 4; j++)
            q[j] = qa[j] + (b.rotation[j] - qa[j]) * t;
        const float l = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
        if (l > 0.0f)
            for (float& c : q)
                c /= l;
        *fov = a.fov + (b.fov - a.fov) * t;
    }
    // The stored turn is of a camera looking along +z with +x on its right;
    // ours look along minus their back axis with -x on their right.
    frame_quat_to_matrix(orientation, q[3], q[0], q[1], q[2]);
    for (int j = 0; j < 3; j++) {
        orientation[j] = -orientation[j];
        orientation[6 + j] = -orientation[6 + j];
    }
    return 1;
}

void camera_draw_rider(dBodyID body, int highlighted_slot)
{
    if (!body || !window_has_area())
        return;
    const float h = float(cfg_first_person_height.value);
    float o[3];
    for (int k = 0; k < 3; k++)
        o[k] = EYE_LOW[k] + (EYE_HIGH[k] - EYE_LOW[k]) * h;
    dVector3 w;
    dBodyGetRelPointPos(body, o[0], o[1], o[2], w);
    const float E[3] = {float(w[0]), float(w[1]), float(w[2])};
    const dReal* B = dBodyGetRotation(body);
    float R[9];
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++)
            R[i * 3 + j] = float(B[i * 4 + j]);
    if (print_orientation)
        std::printf("t=%f p0=%f p1=%f p2=%f x0=%f x1=%f x2=%f z0=%f z1=%f z2=%f\n",
                    g_race.tick * g_settings.step_length, E[0], E[1], E[2], R[0], R[3], R[6], R[2], R[5], R[8]);
    // Looking a little down from the head, about the camera's right axis.
    const float a = float(cfg_first_person_angle.value * M_PI / 180.0);
    const float ca = std::cos(a), sa = std::sin(a);
    for (int i = 0; i < 3; i++) {
        const float up = R[i * 3 + 1], back = R[i * 3 + 2];
        R[i * 3 + 1] = up * ca - back * sa;
        R[i * 3 + 2] = up * sa + back * ca;
    }
    const dReal* v = dBodyGetLinearVel(body);
    for (int k = 0; k < 3; k++)
        listener_velocity[k] = float(v[k]);
    scene_render(E, R, cfg_fov.value, highlighted_slot);
}

void camera_draw_trackside()
{
    if (!window_has_area())
        return;
    float orientation[9];
    if (keycam_mode) {
        float position[3], fov;
        if (camera_keyframe_pose(&camera_keyframes, g_race.tick, position, orientation, &fov)) {
            scene_render(position, orientation, fov, -1);
            return;
        }
    }
    const track_camera* c = &roaming_camera;
    if (trackside_camera >= 0 && trackside_camera < track_cameras.count)
        c = static_cast<const track_camera*>(truv_array_at(&track_cameras, trackside_camera));
    camera_orient_yaw_pitch(orientation, c->pitch, c->yaw);
    std::fill(listener_velocity, listener_velocity + 3, 0.0f);
    scene_render(c->position, orientation, c->fov, -1);
    overlay_state();
    draw_name_tag();
    if (trackside_camera >= 0)
        draw_trackside_overlays();
}

float camera_ground_height(const terrain* t, float x, float z, float radius)
{
    if (!t || !t->heights || !(t->cell_size > 0.0f) || t->verts_per_side <= 0)
        return 0.0f;
    if (!std::isfinite(x) || !std::isfinite(z) || !std::isfinite(radius))
        return 0.0f;
    const float c = t->cell_size, r = radius;
    const int V = t->verts_per_side;
    // Far outside the grid every vertex clamps to the edge anyway: bounding
    // the indexes keeps the conversions defined.
    auto index = [](double v) { return int(std::clamp(v, -1.0e6, 1.0e6)); };
    auto height = [&](int i, int j) { return t->heights[std::clamp(j, 0, V - 1) * V + std::clamp(i, 0, V - 1)]; };
    const int i0 = index(std::floor((x - r) / c)), i1 = index(std::ceil((x + r) / c));
    const int j0 = index(std::floor((z - r) / c)), j1 = index(std::ceil((z + r) / c));
    double sum = 0.0, weights = 0.0;
    for (int j = j0; j <= j1; j++)
        for (int i = i0; i <= i1; i++) {
            const float d = std::hypot(x - i * c, z - j * c);
            float w = 0.0f;
            if (d < r)
                w = 1.0f;
            else if (d < c + r)
                w = (c + r - d) / c;
            else
                continue;
            sum += double(w) * height(i, j);
            weights += w;
        }
    if (weights > 0.0)
        return float(sum / weights);
    return height(i0, j0);
}

void camera_aim_chase(track_camera* camera, const float* channels, const float target[3], const float velocity[3],
                      int snap)
{
    track_camera& c = camera ? *camera : roaming_camera;
    const float dt = float(g_settings.step_length);
    float yaw = c.yaw, pitch = c.pitch;
    float yaw_rate = c.yaw_rate, pitch_rate = c.pitch_rate;
    float yaw_target, pitch_target;
    if (!trackside_auto) {
        yaw_target = channels[CTL_STEER] * 3.0f * PI / 8.0f;
        pitch_target = channels[CTL_SHIFT] * PI / 4.0f;
    } else {
        float D[3], A[3];
        for (int k = 0; k < 3; k++) {
            D[k] = target[k] - c.position[k];
            A[k] = D[k] + velocity[k] * dt;
        }
        const float theta = std::atan2(D[0], D[2]);
        float w = std::clamp(wrap(std::atan2(A[0], A[2]) - theta) / dt, -2.0f * PI, 2.0f * PI);
        if (snap)
            yaw = theta;
        const float e = wrap(theta - yaw);
        if (opposite_signs(w, e))
            w = 0.0f;
        yaw_target = w + std::clamp(e, -PI / 2.0f, PI / 2.0f);

        const float phi = std::atan2(D[1], std::hypot(D[0], D[2]));
        float wp = std::clamp((std::atan2(A[1], std::hypot(A[0], A[2])) - phi) / dt, -2.0f * PI, 2.0f * PI);
        if (snap)
            pitch = phi;
        const float ep = phi - pitch;
        if (opposite_signs(wp, ep))
            wp = 0.0f;
        pitch_target = wp + PI / 4.0f * ep;

        if (snap) {
            yaw_rate = yaw_target;
            pitch_rate = pitch_target;
        }
        if (c.autofovsize > 0.0f) {
            const float distance = std::sqrt(D[0] * D[0] + D[1] * D[1] + D[2] * D[2]);
            const float fov = std::atan2(c.autofovsize, distance) * 360.0f / PI;
            if (snap)
                c.fov = fov;
            else
                c.fov = approach(c.fov, fov, (2.0f * std::fabs(c.fov - fov) + 1.0f) * dt);
        }
    }
    yaw_rate = approach(yaw_rate, yaw_target, PI * dt);
    pitch_rate = approach(pitch_rate, pitch_target, PI * dt);
    c.yaw = wrap(yaw + yaw_rate * dt);
    c.pitch = std::clamp(pitch + pitch_rate * dt, -PI / 2.0f, PI / 2.0f);
    c.yaw_rate = yaw_rate;
    c.pitch_rate = pitch_rate;
}
