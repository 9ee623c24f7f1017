/*
 * Works out where each camera stands, which way it points and how wide it sees, then hands that to
 * scene_render. The rider view comes from a physics body, while the trackside view comes from
 * recorded keyframes, a chosen track camera or the roaming camera. Keyframes are taken from the
 * roaming camera and kept in tick order, which both playback and deletion depend on. Chase aiming
 * updates a camera's angles, turning rates and field of view one simulation step at a time, and a
 * later draw reads them. Orientations are 3 by 3 matrices whose columns are the right, up and back
 * axes, so a camera looks along minus its third column.
 */
#include "game/view/camera.h"

#include "bike/race_session.h"
#include "bike/rider_frame.h"
#include "core/game_globals.h"
#include "game/race/engine_sound.h"
#include "game/settings/config.h"
#include "game/settings/game_controls.h"
#include "game/settings/option_values.h"
#include "game/view/camera_overlay.h"
#include "game/view/scene.h"
#include "game/view/ui_frame.h"
#include "track/timing_gates.h"
#include "track/track_lighting.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

growable_array camera_keyframes = {nullptr, 0, 0, sizeof(camera_keyframe)};
int32_t keycam_mode = 0;
track_camera roaming_camera = {{0.0f, 0.0f, 0.0f}, 0.0f, 0.0f, 0.0f, 0.0f, 90.0f, 0.0f};
// An index into track_cameras; -1, or any index outside that list, selects the roaming camera.
int32_t trackside_camera = -1;
int32_t trackside_auto = 0;

namespace {

// Single precision, to match the camera angles.
const float PI = 3.14159265358979323846f;

// Eye offsets of the rider camera in the rider body's coordinates, from the
// lowest "1st Person Height" to the highest.
const float EYE_LOW[3] = {0.0f, 0.5f, -0.4f};
const float EYE_HIGH[3] = {0.0f, 1.0583830f, -1.1933695f};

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
    // Zero has no sign here, so a zero on either side gives false.
    return (a < 0.0f && b > 0.0f) || (a > 0.0f && b < 0.0f);
}

bool window_has_area()
{
    return screen_state.width > 0 && screen_state.height > 0;
}

}  // namespace

void camera_keyframes_init()
{
    // Storage is set up only once; repeating it would lose the keyframes already recorded.
    if (!camera_keyframes.data)
        truv_array_init(&camera_keyframes, sizeof(camera_keyframe));
}

void camera_add_keyframe()
{
    camera_keyframes_init();
    const float y = roaming_camera.yaw, p = roaming_camera.pitch;
    const float cy = std::cos(y * 0.5f), sy = std::sin(y * 0.5f);
    const float cp = std::cos(p * 0.5f), sp = std::sin(p * 0.5f);
    // The rotation is stored x, y, z, w and is the product of a yaw about y and a pitch about x,
    // the pitch applied first. That is where the half angles and the minus sign in the z term come
    // from.
    camera_keyframe k = {{roaming_camera.position[0], roaming_camera.position[1], roaming_camera.position[2]},
                         {cy * sp, sy * cp, -sy * sp, cy * cp},
                         float(cfg_fov.value),
                         g_race.tick};
    int at = 0;
    // Goes past equal ticks, so a new keyframe lands after older ones of the same tick.
    while (at < camera_keyframes.count &&
           static_cast<const camera_keyframe*>(truv_array_at(&camera_keyframes, at))->tick <= k.tick)
        at++;
    // Appending first makes room and leaves the list as it was on failure; the slot's address is
    // taken only afterwards because growing may move the storage. Adding tick 20 to 10, 20, 30
    // gives at = 2, one record is shifted up, and the copy at the end is overwritten.
    if (!truv_array_append(&camera_keyframes, &k))
        return;
    char* base = static_cast<char*>(truv_array_at(&camera_keyframes, at));
    std::memmove(base + sizeof k, base, size_t(camera_keyframes.count - 1 - at) * sizeof k);
    std::memcpy(base, &k, sizeof k);
}

void camera_delete_keyframe()
{
    growable_array& a = camera_keyframes;
    // A lone keyframe is removed whatever its tick.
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
    // The angle is the horizontal one of a 4:3 view. Narrower windows keep that width and gain
    // height; wider ones keep the 4:3 height and gain width. At 90 degrees, 1024 by 768 gives half
    // extents 1 and 0.75, and 1920 by 1080 gives about 1.333 and 0.75.
    if (double(width) / height <= 4.0 / 3.0) {
        hx = t;
        hy = t * height / width;
    } else {
        hy = 0.75 * t;
        hx = hy * width / height;
    }
    // These are half extents at distance 1; glFrustum wants them at the near plane, hence the
    // factor n below.
    screen_state.half_width = float(hx);
    screen_state.half_height = float(hy);
    const double n = track_lighting.near_plane, f = track_lighting.far_plane;
    glFrustum(-hx * n, hx * n, -hy * n, hy * n, n, f);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}

// Angles are in radians. At yaw 0 and pitch 0 the camera looks along +z with up along +y; a
// positive pitch raises the view.
void camera_orient_yaw_pitch(float out[9], float pitch, float yaw)
{
    const float right[3] = {-std::cos(yaw), 0.0f, std::sin(yaw)};
    const float back[3] = {-(std::sin(yaw) * std::cos(pitch)), -std::sin(pitch), -(std::cos(yaw) * std::cos(pitch))};
    // Up is back cross right. Both are unit length and perpendicular for any angles, so the result
    // needs no normalising.
    const float up[3] = {back[1] * right[2] - back[2] * right[1], back[2] * right[0] - back[0] * right[2],
                         back[0] * right[1] - back[1] * right[0]};
    for (int i = 0; i < 3; i++) {
        out[i * 3 + 0] = right[i];
        out[i * 3 + 1] = up[i];
        out[i * 3 + 2] = back[i];
    }
}

// Expects the keyframes in ascending tick order. An empty list returns 0 and leaves the outputs
// untouched, so the caller must have another view ready.
int camera_keyframe_pose(const growable_array* keyframes, int32_t tick, float position[3], float orientation[9],
                         float* fov)
{
    const int count = keyframes->count;
    if (count <= 0)
        return 0;
    const camera_keyframe* k = static_cast<const camera_keyframe*>(keyframes->data);
    int i = 0;
    // Two keyframes with the same tick make a cut: the view heads for the first until that tick,
    // then continues from the second.
    while (i < count && k[i].tick <= tick)
        i++;
    float q[4];
    // Outside the recorded span the nearest end keyframe is held rather than extrapolated.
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
        // A quaternion and its negative describe the same turn; flipping one when the dot product
        // is negative makes the blend take the shorter way round.
        if (d < 0.0f)
            for (float& c : qa)
                c = -c;
        for (int j = 0; j < 4; j++)
            q[j] = qa[j] + (b.rotation[j] - qa[j]) * t;
        // Blending component by component shortens the quaternion, so it is brought back to unit
        // length before becoming a matrix.
        const float l = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
        if (l > 0.0f)
            for (float& c : q)
                c /= l;
        *fov = a.fov + (b.fov - a.fov) * t;
    }
    // The stored turn is of a camera looking along +z with +x on its right;
    // ours look along minus their back axis with -x on their right.
    frame_quat_to_matrix(orientation, q[3], q[0], q[1], q[2]);
    // These entries are the x and z components of the three axes, so negating them turns the
    // camera half a turn about the vertical and does not mirror it.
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
    // ODE stores rotations as rows of four numbers, so the fourth of each row is skipped.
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
    // The listener moves with the rider's body here; a trackside camera stands still and sets this
    // to zero.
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
    camera_draw_overlays();
}

// Returns a weighted mean of the vertex heights around a point: full weight inside the radius,
// falling linearly to zero one cell beyond it. With cell 1 and radius 0.5, a vertex at distance 1
// weighs 0.5. Unusable terrain or non-finite input gives 0.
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
    // Only the height lookup is clamped; distances use the unclamped indexes, so the edge heights
    // carry on outward beyond the grid.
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
    // Nothing carries weight when the radius is too far below zero or the point lies so far out
    // that the index bound took effect; the clamped corner vertex answers instead.
    if (weights > 0.0)
        return float(sum / weights);
    return height(i0, j0);
}

void camera_aim_chase(track_camera* camera, const float* channels, const float target[3], const float velocity[3],
                      int snap)
{
    // A null camera steers the roaming one.
    track_camera& c = camera ? *camera : roaming_camera;
    const float dt = float(g_settings.step_length);
    float yaw = c.yaw, pitch = c.pitch;
    float yaw_rate = c.yaw_rate, pitch_rate = c.pitch_rate;
    float yaw_target, pitch_target;
    if (!trackside_auto) {
        // The controls set turning rates, not angles: a full steer value of 1 asks for 67.5
        // degrees per second. Target and velocity are not read in this mode.
        yaw_target = channels[CTL_STEER] * 3.0f * PI / 8.0f;
        pitch_target = channels[CTL_SHIFT] * PI / 4.0f;
    } else {
        float D[3], A[3];
        for (int k = 0; k < 3; k++) {
            D[k] = target[k] - c.position[k];
            // The target's offset from the camera one step ahead; comparing its bearing with the
            // present one gives the turning rate needed to keep up.
            A[k] = D[k] + velocity[k] * dt;
        }
        const float theta = std::atan2(D[0], D[2]);
        float w = std::clamp(wrap(std::atan2(A[0], A[2]) - theta) / dt, -2.0f * PI, 2.0f * PI);
        if (snap)
            yaw = theta;
        const float e = wrap(theta - yaw);
        // When the target is already moving toward the camera's aim, its own motion closes the
        // gap, so only the correction term remains.
        if (opposite_signs(w, e))
            w = 0.0f;
        yaw_target = w + std::clamp(e, -PI / 2.0f, PI / 2.0f);

        const float phi = std::atan2(D[1], std::hypot(D[0], D[2]));
        float wp = std::clamp((std::atan2(A[1], std::hypot(A[0], A[2])) - phi) / dt, -2.0f * PI, 2.0f * PI);
        if (snap)
            pitch = phi;
        // No wrap is needed: the horizontal distance is never negative, so elevations stay within
        // a quarter turn of level.
        const float ep = phi - pitch;
        if (opposite_signs(wp, ep))
            wp = 0.0f;
        pitch_target = wp + PI / 4.0f * ep;

        // Starting at the wanted rates leaves the approach below nothing to change, so a snapped
        // camera does not ease in.
        if (snap) {
            yaw_rate = yaw_target;
            pitch_rate = pitch_target;
        }
        if (c.autofovsize > 0.0f) {
            const float distance = std::sqrt(D[0] * D[0] + D[1] * D[1] + D[2] * D[2]);
            // Twice the angle whose tangent is size over distance, in degrees: size 5 at distance
            // 5 gives 90.
            const float fov = std::atan2(c.autofovsize, distance) * 360.0f / PI;
            if (snap)
                c.fov = fov;
            else
                c.fov = approach(c.fov, fov, (2.0f * std::fabs(c.fov - fov) + 1.0f) * dt);
        }
    }
    // Rates change by at most pi radians per second each second, which smooths starts and stops.
    yaw_rate = approach(yaw_rate, yaw_target, PI * dt);
    pitch_rate = approach(pitch_rate, pitch_target, PI * dt);
    // Keeping yaw within half a turn either way is what lets the single correction in wrap suffice
    // on the next call.
    c.yaw = wrap(yaw + yaw_rate * dt);
    c.pitch = std::clamp(pitch + pitch_rate * dt, -PI / 2.0f, PI / 2.0f);
    c.yaw_rate = yaw_rate;
    c.pitch_rate = pitch_rate;
}
