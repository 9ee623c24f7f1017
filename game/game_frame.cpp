/*
 * Runs one pass of the main loop and holds the camera state it works from. The camera mode is
 * settled first, since drawing, sound and the end of the pass all depend on it. The frame is then
 * drawn from the state the last steps left, the engines are heard from that same state, and only
 * then does the clock let new steps run. Most helpers look at the rider in the viewed slot, which
 * may be empty. Video frames and screenshots share one way of reading the frame buffer.
 */
#include "game/game_frame.h"

#include "bike/race_session.h"
#include "bike/rider.h"
#include "bike/rider_controls.h"
#include "bike/rider_gates.h"
#include "core/fs_index.h"
#include "core/game_globals.h"
#include "core/image_png.h"
#include "core/msg.h"
#include "core/text.h"
#include "game/game_hooks.h"
#include "game/game_step.h"
#include "game/net/net_client.h"
#include "game/race/engine_sound.h"
#include "game/race/game_clock.h"
#include "game/race/race.h"
#include "game/race/race_results.h"
#include "game/settings/config.h"
#include "game/settings/option_values.h"
#include "game/ui/menu.h"
#include "game/ui/menu_graphics.h"
#include "game/view/camera.h"
#include "game/view/hud.h"
#include "game/view/scene.h"
#include "game/view/scene_loading.h"
#include "platform/truv_audio.h"
#include "platform/truv_axis.h"
#include "platform/truv_window.h"
#include "track/terrain_update.h"
#include "track/timing_gates.h"
#include "track/track_globals.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <new>
#include <vector>

int32_t camera_mode = CAM_RIDER;
int32_t paused = 0;
float orbit_yaw = 0.0f;
float orbit_distance = 10.0f;
float orbit_height = 5.0f;

namespace {

// Clamping keeps an out-of-range viewed_slot inside the table. The slot returned may still hold no
// rider, so callers check r.
const rider_slot& viewed()
{
    return g_race.rider_table[std::clamp(viewed_slot, 0, RIDER_SLOTS - 1)];
}

bool viewed_is_local()
{
    return viewed().r && viewed().kind == RIDER_LOCAL;
}

// The frame buffer as RGB rows, bottom row first; empty when the buffer
// cannot be had.
std::vector<unsigned char> read_frame(int width, int height)
{
    std::vector<unsigned char> rgb;
    if (width <= 0 || height <= 0)
        return rgb;
    try {
        rgb.resize(size_t(width) * height * 3);
    } catch (const std::bad_alloc&) {
        // A failed resize leaves the vector empty, which is how callers learn of the failure.
        return rgb;
    }
    // By default OpenGL pads rows to 4 bytes: a width of 1366 needs 4098 bytes a row but would be
    // written as 4100, past the end of the buffer.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
    return rgb;
}

void record_video_frame(int width, int height)
{
    std::vector<unsigned char> rgb = read_frame(width, height);
    if (rgb.empty())
        return;
    if (!game_write_video_frame(stdout, rgb.data(), width, height)) {
        // Whoever read the frames has gone: the game goes on without them.
        record_video = 0;
    }
}

// Draws one centred line on a grid of 30 text rows. It leaves blending off and the depth test on,
// whatever they were before, so it suits only callers that expect this.
void notice(int rows_down, const char* text)
{
    const int rows = 30;
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    ui_text_frame_begin(rows);
    glTranslatef(0.0f, -float(rows_down), 0.0f);
    // The last number is the width of the grid in the same units: 30 rows at a 4:3 shape make it
    // 40.
    text_draw_centered_shadow(1, 1, 1, 1, 0, rows * (screen_state.half_width / screen_state.half_height), text);
    ui_panel_end();
    glDisable(GL_BLEND);
    glEnable(GL_DEPTH_TEST);
}

float length(const float v[3])
{
    return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
}

// A zero vector is left as it is instead of being divided by zero.
void normalise(float v[3])
{
    float n = length(v);
    if (n > 0.0f) {
        v[0] /= n;
        v[1] /= n;
        v[2] /= n;
    }
}

// Places the camera behind a local rider, using the third-person settings, or on the orbit around
// any other rider, then renders from there looking back at the rider.
void draw_free_camera()
{
    const rider_slot& s = viewed();
    if (!s.r)
        return;
    dBodyID body = rider_get_frame_body(s.r);
    dVector3 p;
    dBodyGetRelPointPos(body, chase_center[0], chase_center[1], chase_center[2], p);
    const dReal* rot = dBodyGetRotation(body);
    const dReal* vel = dBodyGetLinearVel(body);
    float P[3] = {float(p[0]), float(p[1]), float(p[2])};
    float o[3];
    float height, distance;
    if (s.kind == RIDER_LOCAL) {
        height = float(cfg_third_person_height.value);
        distance = float(cfg_third_person_distance.value);
        // The body's negated z axis, flattened to the ground. ODE stores four numbers a row, so
        // the third column is at 2, 6 and 10.
        float d[3] = {-float(rot[2]), 0.0f, -float(rot[10])};
        float v[3] = {float(vel[0]), 0.0f, float(vel[2])};
        float dir[3];
        float speed = length(v);
        if (cfg_rigid_camera.value == CFG_YES) {
            std::copy(d, d + 3, dir);
        } else if (speed * speed >= 900.0f) {
            std::copy(v, v + 3, dir);
        } else {
            float a = std::clamp((speed - 10.0f) * 0.05f, 0.0f, 1.0f);
            for (int i = 0; i < 3; i++)
                dir[i] = d[i] + a * (v[i] - d[i]);
        }
        for (int i = 0; i < 3; i++)
            o[i] = -dir[i];
    } else {
        height = orbit_height;
        distance = orbit_distance;
        o[0] = std::sin(orbit_yaw);
        o[1] = 0.0f;
        o[2] = std::cos(orbit_yaw);
    }
    float olen = length(o);
    float E[3] = {P[0], P[1], P[2]};
    // With no direction to go by, the camera keeps the rider's x and z and only the height below
    // applies.
    if (olen > 0.0f) {
        for (int i = 0; i < 3; i++)
            E[i] += distance * o[i] / olen;
    }
    // The higher of two limits wins: 5 above the ground, so that a hill does not swallow the
    // camera, or the chosen height above the rider.
    E[1] = std::max(camera_ground_height(track_terrain, E[0], E[2], 10.0f) + 5.0f, P[1] + height);

    float dx = E[0] - P[0], dy = E[1] - P[1], dz = E[2] - P[2];
    // Right is the world's up crossed with back, and up is back crossed with right, so the three
    // axes are perpendicular and the camera has no roll.
    float back[3] = {dx, dy, dz}, right[3] = {dz, 0.0f, -dx}, up[3] = {-dy * dx, dz * dz + dx * dx, -dz * dy};
    normalise(back);
    normalise(right);
    normalise(up);
    // Columns: right, up, back.
    float orientation[9] = {right[0], up[0], back[0], right[1], up[1], back[1], right[2], up[2], back[2]};
    // The velocity is zero while the scene is rendered and is set to the rider's afterwards, for
    // the engine sounds later in the pass. Moving with the viewed bike, the listener hears that
    // bike without a Doppler shift.
    std::fill(listener_velocity, listener_velocity + 3, 0.0f);
    scene_render(E, orientation, cfg_fov.value, -1);
    for (int i = 0; i < 3; i++)
        listener_velocity[i] = float(vel[i]);
}

// The race's instruments (gauges, pit board, map, lean) and the results
// board give way to an open menu, whose rows they would show through (the
// board's 40 rows over the New Race gates and the track list); the
// overlay's message lines stay.
bool instruments_shown()
{
    return hud_shown && menu_current == MENU_NONE;
}

void draw_view()
{
    // A mode without a case, such as CAM_DOZER, draws nothing here.
    switch (camera_mode) {
    case CAM_RIDER:
        if (viewed().r)
            camera_draw_rider(rider_get_rider_body(viewed().r), viewed_slot);
        if (instruments_shown())
            hud_draw_race(viewed_slot);
        break;
    case CAM_FREE:
        draw_free_camera();
        if (instruments_shown())
            hud_draw_race(viewed_slot);
        break;
    case CAM_TRACKSIDE: camera_draw_trackside(); break;
    case CAM_EDITOR:
        if (g_game_hooks.ed_draw)
            g_game_hooks.ed_draw();
        break;
    case CAM_NO_TRACK: scene_draw_loading(""); break;
    default: break;
    }
}

// Any of the rider's last gates, max(1, g - 3) .. g, ridden too slowly.
bool stalled_lately(const rider* r)
{
    int32_t g = rider_get_gate_count(r);
    // At gate 7 this checks gates 4 to 7, at gate 2 only 1 and 2, and at gate 0 none.
    for (int32_t k = std::max(1, g - 3); k <= g; k++)
        if (race_is_stalled(r, k))
            return true;
    return false;
}

}  // namespace

int game_engine_sound_muted(int slot)
{
    if (net_socket == -1 || slot < 0 || slot >= RIDER_SLOTS)
        return 0;
    const rider_slot& s = g_race.rider_table[slot];
    // An own gate of 160 marks the warm-up, the same test that shows the warm-up notice.
    if (net_own_gate == 160)
        return s.kind != RIDER_LOCAL && slot != viewed_slot;
    // The own slot is compared as unsigned, so a value that would be negative is rejected too
    // before it is used as an index.
    if (!s.r || s.kind != RIDER_REMOTE || net_own_slot >= uint32_t(RIDER_SLOTS))
        return 0;
    int own_slot = int(net_own_slot);
    rider* own = g_race.rider_table[own_slot].r;
    if (!own)
        return 0;
    const double dt = g_settings.step_length;
    // Ticks are widened to 64 bits before subtracting. With a step of 0.01 seconds, 100 ticks
    // without a frame silence the rider.
    if (slot != own_slot && (int64_t(g_race.tick) - int64_t(net_last_tick[slot])) * dt >= 1.0)
        return 1;
    // With nobody else in the running order, or too soon after the start, riders are not yet
    // judged by their progress.
    if (g_race.running_order_count < 2 || (int64_t(g_race.tick) - g_race.start_tick) * dt < off_course_bias)
        return 0;
    // Off the course, out of the race or stuck, while the player races on:
    // the player hears only the riders he is racing.
    if (rider_is_finished(own) || rider_get_gate_count(own) < 1 || stalled_lately(own))
        return 0;
    return rider_is_finished(s.r) || rider_get_gate_count(s.r) < 1 || stalled_lately(s.r) ? 1 : 0;
}

namespace {

void engine_sounds()
{
    if (!game_audio)
        return;
    float f = 1.0f;
    if (paused || camera_mode == CAM_EDITOR)
        f = 0.0f;
    else if (menu_current != MENU_NONE)
        f = viewed_is_local() ? 0.0f : 0.25f;
    // The volume setting runs from 0 to 10, so 8 gives 0.8, or 0.2 behind a menu when the viewed
    // rider is not local.
    float volume = f * float(cfg_volume.value) * 0.1f;
    for (int slot = 0; slot < RIDER_SLOTS; slot++) {
        rider* r = g_race.rider_table[slot].r;
        // Muted slots are still synthesised at volume 0, so their rings keep pace with playback
        // and the sound returns without a gap.
        if (r && engine_sound_playing(slot))
            engine_sound_synthesize(r, &engine_sound_slots[slot], slot, game_engine_sound_muted(slot) ? 0.0f : volume);
    }
    truv_audio_update(game_audio);
}

// Starts the race again once the leader has completed the finishing laps, with the line-up rotated
// by one place.
void warp_restart()
{
    if (!warp_mode || camera_mode == CAM_NO_TRACK || g_race.running_order_count < 1)
        return;
    int laps = game_laps_completed(g_race.running_order[0].gates, lap_first_count, lap_normal_count);
    if (laps < g_race.finish_lap)
        return;
    int32_t last = race_lineup[LINEUP_SLOTS - 1];
    // Runs from the end so that each entry is copied before it is overwritten; the last one, saved
    // above, goes to the front.
    for (int i = LINEUP_SLOTS - 1; i > 0; i--)
        race_lineup[i] = race_lineup[i - 1];
    race_lineup[0] = last;
    // Minutes become steps: 5 minutes at 0.01 seconds a step is 30000.
    race_start(race_lineup, 0, cfg_record.value, int32_t(60.0 * cfg_minutes.value / g_settings.step_length),
               int32_t(cfg_laps.value), cfg_skill.value);
}

}  // namespace

// Later rules override earlier ones, so their order matters. An empty viewed slot forces the
// trackside view even from the editor, and a missing track overrides everything.
void game_update_camera_mode()
{
    if (track_folder && camera_mode == CAM_NO_TRACK)
        camera_mode = CAM_RIDER;
    if (viewed_is_local() && camera_mode != CAM_EDITOR && camera_mode != CAM_RIDER && camera_mode != CAM_FREE)
        camera_mode = CAM_RIDER;
    if (!viewed().r)
        camera_mode = CAM_TRACKSIDE;
    if (!track_folder)
        camera_mode = CAM_NO_TRACK;
}

int game_write_video_frame(FILE* out, const unsigned char* rgb, int width, int height)
{
    if (std::fprintf(out, "P6\n%d %d\n255\n", width, height) < 0)
        return 0;
    size_t row = size_t(width) * 3;
    // PPM wants the top row first and OpenGL delivers the bottom row first, so the rows are
    // written backwards.
    for (int y = height - 1; y >= 0; y--) {
        if (std::fwrite(rgb + row * y, 1, row, out) != row)
            return 0;
    }
    // Flushing brings a write error to light with this frame instead of leaving it in the buffer.
    return std::fflush(out) == 0;
}

void game_save_screenshot()
{
    static int counter = 0;
    int number;
    // Only the first call searches the existing names. If the highest number is 7, this shot is 8
    // and the counter moves to 9 for the next.
    if (counter <= 0) {
        for (const char* const* n = fs_list_names(); n && *n; n++) {
            unsigned found = 0;
            // sscanf returns 1 as soon as the number is read, whatever suffix follows, so .png
            // names count as well. The limit keeps the number within an int.
            if (std::sscanf(*n, "screenshot%u.ppm", &found) >= 1 && found < 100000000u)
                counter = std::max(counter, int(found));
        }
        number = counter + 1;
        counter += 2;
    } else {
        number = counter++;
    }
    std::vector<unsigned char> rgb = read_frame(screen_state.width, screen_state.height);
    if (rgb.empty())
        return;
    char path[64];
    std::snprintf(path, sizeof path, "@screenshot%03d.png", number);
    if (!img_write_png_rgb(path, rgb.data(), screen_state.width, screen_state.height)) {
        msg_printf("Can't write \"screenshot%03d.png\"", number);
        return;
    }
    msg_printf("Saved \"screenshot%03d.png\"", number);
}

void game_follow_mouse()
{
    // The old position is kept so that the menu can tell a moved pointer from a resting one.
    int old_x = screen_state.mouse_x, old_y = screen_state.mouse_y;
    screen_state.mouse_x = cursor_x_axis ? truv_axis_read(cursor_x_axis) : 0;
    screen_state.mouse_y = cursor_y_axis ? truv_axis_read(cursor_y_axis) : 0;
    if (menu_current != MENU_NONE)
        menu_track_mouse(old_x, old_y, screen_state.mouse_x, screen_state.mouse_y, mouse_left_held);
}

int game_run_frame()
{
    game_update_camera_mode();
    // Without a frame to draw into, only the drawing is skipped; sound, clock and steps carry on.
    if (frame_info* f = truv_frame_begin(game_window)) {
        screen_state.width = f->width;
        screen_state.height = f->height;
        if (video_mode_used == 1) {
            g_settings.xres = f->width;
            g_settings.yres = f->height;
        }
        scene_set_projection(f->width, f->height, cfg_fov.value);
        draw_view();
        if (hud_shown)
            hud_draw_overlay(viewed_slot, menu_current == MENU_NONE);
        // Recorded before the notices and the menu are drawn, so the video contains neither,
        // though it does contain the overlay.
        if (record_video && !paused && camera_mode != CAM_NO_TRACK)
            record_video_frame(f->width, f->height);
        if (paused && pause_notice_shown)
            notice(1, "Paused");
        if (viewed_is_local() && net_socket != -1 && net_own_gate == 160)
            notice(28, "Warmup mode - collisions disabled");
        menu_draw();
        if (gl_finish)
            glFinish();
        if (!truv_frame_end(game_window))
            return 0;
    }
    engine_sounds();
    double now = game_advance_clock();

    game_follow_mouse();
    menu_screen_changed = 0;

    double t = 0.0;
    // Every step of the pass gets the same now, while t is the time of the step itself; the loop
    // may run no step or several.
    while (game_clock_next_step(now, &t))
        game_run_step(t, now);
    warp_restart();
    // Without a track there is no terrain to update, and the message lines do not age.
    if (camera_mode == CAM_NO_TRACK)
        return 1;
    terrain_update_step(track_terrain);
    msg_age_lines();
    return 1;
}
