/*
 * Carries out one step of game time: game_run_step routes the input events due by then, reads the
 * control axes, hands them to a rider or a camera, then runs the network client and the race. Who
 * gets the input depends on menu_current, camera_mode and the rider in viewed_slot: an open menu
 * keeps the keys, a local rider is steered, and otherwise the free or trackside camera moves.
 * Offline, the editor or a menu over a local rider ends the step before the race moves; online the
 * race goes on without the controls.
 */
#include "game/game_step.h"

#include "bike/contact_rider.h"
#include "bike/physics_world.h"
#include "bike/race_session.h"
#include "bike/rider.h"
#include "bike/rider_controls.h"
#include "core/fs_stream.h"
#include "core/game_globals.h"
#include "game/game_frame.h"
#include "game/game_hooks.h"
#include "game/net/net_client.h"
#include "game/race/demo.h"
#include "game/race/race.h"
#include "game/race/time_trial.h"
#include "game/settings/bike_setup.h"
#include "game/settings/config.h"
#include "game/settings/game_controls.h"
#include "game/settings/option_values.h"
#include "game/ui/menu.h"
#include "game/view/camera.h"
#include "platform/truv_audio.h"
#include "platform/truv_event.h"
#include "track/terrain_update.h"
#include "track/timing_gates.h"
#include "track/track_cameras.h"
#include "track/track_globals.h"

#include <algorithm>
#include <cmath>

axis* cursor_x_axis = nullptr;
axis* cursor_y_axis = nullptr;
int mouse_left_held = 0;
float roaming_zoom = 0.0f;
stream* record_audio_stream = nullptr;

namespace {

const uint32_t TAB = 9;

float previous_dab = 0.0f;

const rider_slot& viewed()
{
    return g_race.rider_table[std::clamp(viewed_slot, 0, RIDER_SLOTS - 1)];
}

bool viewed_is_local()
{
    return viewed().r && viewed().kind == RIDER_LOCAL;
}

bool pressed_binding(uint32_t code, int pressed, int which)
{
    const control_binding& b = control_bindings[which];
    // Releases never match, and a binding without a key name is unset, so its key_code is not
    // compared.
    return pressed && b.key_name && b.key_code == code;
}

// Leaving the editor: riders the edits buried come up until clear.
void lift_riders_off_ground()
{
    terrain_update_all(track_terrain);
    for (rider_slot& s : g_race.rider_table) {
        if (!s.r)
            continue;
        // The test is made 0.125 higher than the rider stands, and that is taken back at the end.
        // A clear rider thus ends where it was, while one freed after two lifts ends 0.5 higher.
        rider_translate(s.r, 0.0f, 0.125f, 0.0f);
        while (contact_rider_terrain(s.r)) {
            rider_translate(s.r, 0.0f, 0.25f, 0.0f);
            dJointGroupEmpty(contact_joint_group);
        }
        rider_translate(s.r, 0.0f, -0.125f, 0.0f);
    }
    if (contact_joint_group)
        dJointGroupEmpty(contact_joint_group);
}

// 1 when the global keys took the event.
bool global_key(uint32_t code, int pressed)
{
    // The first match takes the key, so a binding on a digit wins over the camera choice at the
    // end. Online the pause key is not taken here and falls through to the later tests.
    if (pressed_binding(code, pressed, BIND_PAUSE) && !net_connect_host) {
        paused = !paused;
    } else if (pressed_binding(code, pressed, BIND_STEP) && paused) {
        race_step();
    } else if (pressed && code == TAB) {
        game_cycle_camera();
    } else if (pressed_binding(code, pressed, BIND_REWIND)) {
        demo_skip(-1.0);
    } else if (pressed_binding(code, pressed, BIND_SKIP)) {
        demo_skip(1.0);
    } else if (pressed_binding(code, pressed, BIND_PREV_BIKE)) {
        game_switch_viewed(-1);
    } else if (pressed_binding(code, pressed, BIND_NEXT_BIKE)) {
        game_switch_viewed(1);
    } else if (pressed_binding(code, pressed, BIND_SCREENSHOT) && camera_mode != CAM_EDITOR) {
        game_save_screenshot();
    } else if (pressed && code >= '0' && code <= '9') {
        // Key 0 gives -1, no track camera; key 1 gives index 0. Numbers past the list mean the
        // last camera: with 2 cameras, 7 gives min(7, 2) - 1 = 1.
        trackside_camera = std::min(int(code - '0'), track_cameras.count) - 1;
    } else {
        return false;
    }
    return true;
}

void route_event(uint32_t code, int pressed, int32_t* remembered_menu)
{
    if (menu_current != *remembered_menu) {
        *remembered_menu = menu_current;
        menu_screen_changed = 1;
    }
    // Ahead of every return below, so that releases reach the controls even while a menu or the
    // editor has the keys; otherwise a key could seem held.
    controls_key_event(code, pressed);
    // The pointer as it was when this event happened, which may differ from
    // the frame's own read of it.
    game_follow_mouse();
    if (code == nav_keys[NAV_CURSOR_LEFT])
        mouse_left_held = pressed;
    if (pressed && binding_in_progress) {
        controls_binding_key(game_window, code, nav_keys[NAV_ESC]);
        return;
    }
    // Through menu_open, so that a later step of this frame cannot hand its
    // keys to the screen just opened either.
    if (pressed && code == nav_keys[NAV_ESC])
        menu_open(menu_current == MENU_NONE ? MENU_MAIN : MENU_NONE);
    if (menu_current != MENU_NONE) {
        if (pressed) {
            menu_handle_key(code);
            if (!track_folder)
                camera_mode = CAM_NO_TRACK;
        }
        return;
    }
    if (pressed_binding(code, pressed, BIND_CHAT) && camera_mode != CAM_EDITOR) {
        menu_open(MENU_CONSOLE);
        return;
    }
    if (camera_mode == CAM_NO_TRACK)
        return;
    if (camera_mode == CAM_EDITOR && g_game_hooks.ed_handle_event && g_game_hooks.ed_handle_event(code, pressed))
        return;
    global_key(code, pressed);
}

void drive_local_rider(const float ch[CTL_CHANNELS], bool dab_rising)
{
    if (time_trial && ch[CTL_BACK_UP] > 0.5f && cfg_time_trial_abort.value == CFG_YES)
        race_place_practice_rider();
    if (!viewed_is_local())
        return;
    rider* r = viewed().r;
    rider_inputs in = controls_rider_inputs(ch, rider_get_clutch(r), cfg_reverse_steering.value == CFG_YES,
                                            cfg_sticky_dab.value == CFG_YES, dab_rising, g_settings.step_length);
    rider_set_steering(r, in.steering);
    rider_set_front_brake(r, in.front_brake);
    rider_set_rear_brake(r, in.rear_brake);
    rider_set_throttle(r, in.throttle);
    rider_set_dab(r, in.dab);
    rider_set_back_up(r, in.back_up);
    rider_set_lean(r, in.lean);
    rider_set_clutch(r, in.clutch);
    rider_shift_gear(r, in.shift);
}

void drive_orbit(const float ch[CTL_CHANNELS])
{
    // A steering value of 1 turns pi/512 a step, 1024 steps to the full circle. The wrap keeps the
    // angle between minus and plus pi.
    orbit_yaw += ch[CTL_STEER] * float(M_PI / 512.0);
    if (orbit_yaw > float(M_PI))
        orbit_yaw -= float(2.0 * M_PI);
    else if (orbit_yaw < -float(M_PI))
        orbit_yaw += float(2.0 * M_PI);
    if (ch[CTL_THROTTLE] > 0.5f)
        orbit_distance = std::max(orbit_distance - 1.0f / 64.0f, 0.25f);
    if (ch[CTL_FRONT_BRAKE] > 0.5f)
        orbit_distance += 1.0f / 64.0f;
    orbit_height += float(g_settings.step_length) * ch[CTL_SHIFT];
}

// The track camera the gate the viewed rider is heading for belongs to, or -1.
int camera_for_next_gate(int gates)
{
    // lap_gates holds the first lap's gates and then those of one normal lap, which repeat. With
    // 10 and 8 gates, a rider past 21 gates is at 10 + 11 % 8 = 13. The test of per_lap keeps the
    // remainder from dividing by zero.
    int per_lap = lap_normal_count, first = lap_first_count;
    if (!lap_gates || (gates >= first && per_lap <= 0))
        return -1;
    int i = gates < first ? gates : first + (gates - first) % per_lap;
    if (i < 0 || i >= first + per_lap)
        return -1;
    int k = lap_gates[i] % LAP_GATE_NO_SWITCH;
    return k >= 0 && k < CAMERA_GATES ? camera_for_gate[k] : -1;
}

void drive_trackside(const float ch[CTL_CHANNELS], bool dab_rising)
{
    const double dt = g_settings.step_length;
    if (dab_rising)
        trackside_auto = !trackside_auto;
    if (rider* r = viewed().r) {
        int snap = 0;
        if (trackside_auto) {
            int c = camera_for_next_gate(r->gates_passed);
            // The automatic choice moves only between track cameras: with -1 selected it stays
            // there. snap tells camera_aim_chase that the view has jumped to another camera.
            if (c != -1 && trackside_camera != -1 && c != trackside_camera) {
                trackside_camera = c;
                snap = 1;
            }
        }
        dBodyID body = rider_get_frame_body(r);
        const dReal* p = dBodyGetPosition(body);
        const dReal* v = dBodyGetLinearVel(body);
        float target[3] = {float(p[0]), float(p[1]), float(p[2])};
        float velocity[3] = {0.0f, 0.0f, 0.0f};
        if (!paused)
            velocity[0] = float(v[0]), velocity[1] = float(v[1]), velocity[2] = float(v[2]);
        if (trackside_camera == -1)
            camera_aim_chase(nullptr, ch, target, velocity, 0);
        else if (trackside_camera >= 0 && trackside_camera < track_cameras.count)
            camera_aim_chase(static_cast<track_camera*>(truv_array_at(&track_cameras, trackside_camera)), ch, target,
                             velocity, snap);
    }
    // The gain is 80 a second and the decay below is 60, so a held key nets 20 a second and takes
    // about 5 seconds to near 100. Let go, the zoom is back at 0 in under 2.
    if (ch[CTL_THROTTLE] > 0.5f)
        roaming_zoom = std::min(roaming_zoom + float(80.0 * dt), 100.0f);
    if (ch[CTL_FRONT_BRAKE] > 0.5f)
        roaming_zoom = std::max(roaming_zoom - float(80.0 * dt), -100.0f);
    float decay = float(60.0 * dt);
    roaming_zoom = roaming_zoom > 0.0f ? std::max(roaming_zoom - decay, 0.0f) : std::min(roaming_zoom + decay, 0.0f);
    if (std::fabs(roaming_zoom) > 0.0001f) {
        float d = roaming_zoom * float(dt);
        track_camera& c = roaming_camera;
        // Moves along the view direction: with yaw and pitch 0 that is straight along +z. The
        // camera is then kept at least 2 above the ground.
        c.position[0] += std::sin(c.yaw) * std::cos(c.pitch) * d;
        c.position[1] += std::sin(c.pitch) * d;
        c.position[2] += std::cos(c.yaw) * std::cos(c.pitch) * d;
        c.position[1] =
            std::max(c.position[1], camera_ground_height(track_terrain, c.position[0], c.position[2], 10.0f) + 2.0f);
    }
    roaming_camera.fov = float(cfg_fov.value);
}

void record_audio_block()
{
    if (!record_audio_stream || !game_audio)
        return;
    // Two bytes a frame: one 8-bit sample for each of the two channels.
    if (const uint8_t* block = truv_audio_read_block(game_audio))
        fs_write(record_audio_stream, block, 2 * RECORD_AUDIO_BLOCK_FRAMES);
}

}  // namespace

void game_cycle_camera()
{
    // Goes rider, free, trackside and back to rider. With --editor the editor comes between rider
    // and free, and leaving it lifts buried riders. CAM_NO_TRACK has no way out here.
    switch (camera_mode) {
    case CAM_RIDER: camera_mode = editor_mode ? CAM_EDITOR : CAM_FREE; break;
    case CAM_FREE: camera_mode = CAM_TRACKSIDE; break;
    case CAM_TRACKSIDE:
    case CAM_DOZER: camera_mode = CAM_RIDER; break;
    case CAM_EDITOR:
        lift_riders_off_ground();
        camera_mode = CAM_FREE;
        break;
    default: break;
    }
}

void game_switch_viewed(int direction)
{
    int n = g_race.running_order_count;
    if (n < 1)
        return;
    if (viewed_is_local() && !cfg_spy && !(net_socket != -1 && net_own_gate == 160))
        return;
    // n marks a viewed rider who is not in the running order; either direction then leads to the
    // last entry, n - 1. The ends do not wrap.
    int p = n;
    for (int i = 0; i < n; i++) {
        if (g_race.running_order[i].slot == viewed_slot) {
            p = i;
            break;
        }
    }
    p = direction < 0 ? std::max(p - 1, 0) : std::min(p + 1, n - 1);
    viewed_slot = g_race.running_order[p].slot;
}

void game_run_step(double t, double now)
{
    int32_t remembered_menu = menu_current;
    int seconds = int(std::floor(t));
    int microseconds = int((t - seconds) * 1e6);
    uint32_t code = 0;
    int pressed = 0;
    for (;;) {
        // A step that has caught up with now takes every waiting event; an earlier one takes only
        // those up to its own time, so a key acts in the step it belongs to.
        int got = t >= now ? truv_event_next(game_window, &code, &pressed)
                           : truv_event_next_until(game_window, &code, &pressed, seconds, microseconds);
        if (!got)
            break;
        route_event(code, pressed, &remembered_menu);
    }

    controls_binding_axes();
    controls_read_axes();
    float ch[CTL_CHANNELS];
    controls_sum(ch);
    // True only in the step where dab crosses 0.5 upwards. previous_dab is updated before the
    // early returns, so a dab held through a menu does not count as new afterwards.
    bool dab_rising = previous_dab < 0.5f && ch[CTL_DAB] >= 0.5f;
    previous_dab = ch[CTL_DAB];

    const bool menu_shown = menu_current != MENU_NONE;
    if (menu_shown && viewed_is_local() && !net_connect_host)
        return;
    bool controls = true;
    if (camera_mode == CAM_EDITOR) {
        if (g_game_hooks.ed_tick)
            g_game_hooks.ed_tick();
        if (!net_connect_host)
            return;
        controls = false;
    }
    if (menu_shown || camera_mode == CAM_NO_TRACK)
        controls = false;
    if (controls) {
        if (viewed_is_local())
            drive_local_rider(ch, dab_rising);
        else if (camera_mode == CAM_FREE)
            drive_orbit(ch);
        else if (camera_mode == CAM_TRACKSIDE)
            drive_trackside(ch, dab_rising);
    }

    if (net_connect_host)
        paused = 0;
    net_client_step();
    // Asked again after net_client_step, which may have changed the track.
    if (!track_folder)
        camera_mode = CAM_NO_TRACK;
    if (!paused && camera_mode != CAM_NO_TRACK && (net_socket == -1 || net_tick_estimate > 0))
        race_step();
    record_audio_block();
}
