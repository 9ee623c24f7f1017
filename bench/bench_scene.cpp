// What the race scene costs on the starter track at 1280 x 720 under the
// driver at hand (Mesa's software renderer in scripts/bench): frames per
// second of whole scene frames (sky, terrain, riders, objects, billboards
// and dirt, flares) from a camera chasing the field of a race of 40 robots
// throwing spray (two race ticks between frames, not timed), and the time
// of the billboard order (keys, radix sort, regrouping) with all 2000
// particle sprites in view.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <vector>

#include <GL/gl.h>

#include "bench/bench_start.h"
#include "bike/physics_world.h"
#include "bike/race_session.h"
#include "bike/rider.h"
#include "core/font.h"
#include "core/game_globals.h"
#include "core/gl_caps.h"
#include "core/tex_manager.h"
#include "game/config.h"
#include "game/game_lists.h"
#include "game/race.h"
#include "game/game_frame.h"
#include "game/hud.h"
#include "game/scene.h"
#include "platform/truv_window.h"
#include "track/terrain_query.h"
#include "track/terrain_update.h"
#include "track/timing_gates.h"
#include "track/track_cameras.h"
#include "track/track_globals.h"
#include "track/track_list.h"
#include "track/track_loader.h"
#include "track/track_objects.h"

namespace {

constexpr int WIDTH = 1280, HEIGHT = 720;
constexpr int RIDERS = 40;
constexpr int FRAMES = 120;

using bench_clock = std::chrono::steady_clock;

double seconds_since(bench_clock::time_point start)
{
    return std::chrono::duration<double>(bench_clock::now() - start).count();
}

// A point k of n round the course, by its timing gates in lap order.
void course_point(int k, int n, float p[3])
{
    int gates = lap_normal_count > 0 ? lap_normal_count : 1;
    float f = float(k) * gates / n;
    int a = int(f), b = (a + 1) % gates;
    float t = f - float(a);
    int ga = lap_gates ? lap_gates[lap_first_count + a] % LAP_GATE_NO_SWITCH : 0;
    int gb = lap_gates ? lap_gates[lap_first_count + b] % LAP_GATE_NO_SWITCH : 0;
    for (int i = 0; i < 3; i++)
        p[i] = track_gates[ga].centre[i] + (track_gates[gb].centre[i] - track_gates[ga].centre[i]) * t;
    p[1] = terrain_height_at(track_terrain, p[0], p[2]);
}

void look(const float f[3], float m[9])
{
    float r[3] = {-f[2], 0, f[0]};
    float n = std::sqrt(r[0] * r[0] + r[2] * r[2]);
    r[0] /= n;
    r[2] /= n;
    float u[3] = {r[1] * f[2] - r[2] * f[1], r[2] * f[0] - r[0] * f[2], r[0] * f[1] - r[1] * f[0]};
    const float o[9] = {r[0], u[0], -f[0], r[1], u[1], -f[1], r[2], u[2], -f[2]};
    for (int i = 0; i < 9; i++)
        m[i] = o[i];
}

// The camera k frames round: 6 ft above the course, looking along it.
void view(int k, float eye[3], float m[9])
{
    float ahead[3];
    course_point(k, FRAMES, eye);
    course_point(k + 2, FRAMES, ahead);
    eye[1] += 6.0f;
    float f[3] = {ahead[0] - eye[0], ahead[1] + 3.0f - eye[1], ahead[2] - eye[2]};
    float n = std::sqrt(f[0] * f[0] + f[1] * f[1] + f[2] * f[2]);
    for (float& v : f)
        v /= n;
    look(f, m);
}

// The camera 12 ft behind and 5 ft above the rider in the slot, looking
// at him along his way.
void chase(int slot, float eye[3], float m[9])
{
    dBodyID body = g_race.rider_table[slot].r->body[RIDER_BODY_FRAME];
    const dReal* p = dBodyGetPosition(body);
    const dReal* r = dBodyGetRotation(body);
    // The bike faces -z: its back axis is the rotation's third column.
    float back[3] = {float(r[2]), 0.0f, float(r[10])};
    float n = std::sqrt(back[0] * back[0] + back[2] * back[2]);
    if (n < 1e-3f) {
        back[0] = 0;
        back[2] = 1;
        n = 1;
    }
    for (int i = 0; i < 3; i += 2)
        back[i] /= n;
    eye[0] = float(p[0]) + back[0] * 12.0f;
    eye[2] = float(p[2]) + back[2] * 12.0f;
    eye[1] = std::max(float(p[1]) + 5.0f, terrain_height_at(track_terrain, eye[0], eye[2]) + 3.0f);
    float f[3] = {float(p[0]) - eye[0], float(p[1]) + 1.0f - eye[1], float(p[2]) - eye[2]};
    float l = std::sqrt(f[0] * f[0] + f[1] * f[1] + f[2] * f[2]);
    for (float& v : f)
        v /= l;
    look(f, m);
}

double scene_rate(int frames, int slot, double* sprites)
{
    float eye[3], m[9];
    double seconds = 0.0;
    long long drawn = 0;
    for (int k = 0; k < frames; k++) {
        race_step();
        race_step();
        chase(slot, eye, m);
        auto start = bench_clock::now();
        truv_frame_begin(game_window);
        scene_render(eye, m, 110.0, -1);
        truv_frame_end(game_window);
        glFinish();
        seconds += seconds_since(start);
        drawn += scene_billboards_drawn;
        terrain_update_step(track_terrain);
    }
    *sprites = double(drawn) / frames;
    return frames / seconds;
}

// All 2000 particle sprites in a cloud in front of the camera.
double sort_time_us(int repeats)
{
    float eye[3], m[9];
    view(0, eye, m);
    texture_id dirt = tex_load("@colors/white.png");
    for (int i = 0; i < PARTICLE_BILLBOARD_COUNT; i++) {
        billboard* b = static_cast<billboard*>(truv_array_at(&track_billboards, i));
        float d = 5.0f + float((i * 7919) % 200);
        float side = float((i * 104729) % 61) - 30.0f;
        b->x = eye[0] - m[2] * d + m[0] * side;
        b->z = eye[2] - m[8] * d + m[6] * side;
        b->y = eye[1] - 3.0f + float(i % 5);
        b->width = b->height = 0.5f + float(i % 3) * 0.25f;
        b->texture = dirt;
        b->a = 255;
    }
    int drawn = 0;
    auto start = bench_clock::now();
    for (int k = 0; k < repeats; k++)
        drawn = scene_order_billboards(eye, m, cfg_billboard_optimize_lookahead);
    double us = seconds_since(start) * 1e6 / repeats;
    if (drawn < PARTICLE_BILLBOARD_COUNT)
        std::fprintf(stderr, "bench_scene: only %d sprites in view\n", drawn);
    return us;
}

}  // namespace

int main()
{
    if (!bench_start_data("bench_scene"))
        return 1;
    window* w = truv_gl_window_open("bench", WIDTH, HEIGHT, 24, 0, 24, 0, 0);
    if (!w) {
        std::fprintf(stderr, "bench_scene: no OpenGL window\n");
        return 1;
    }
    gl_detect_caps();
    font_load_all();
    game_window = w;
    screen_state.width = WIDTH;
    screen_state.height = HEIGHT;
    hud_textures[HUD_TITLE] = tex_load("!@title.png");
    physics_world_create();
    g_settings.step_length = 1.0 / 128;
    game_list_tracks();
    ui_choice_set_by_name(&cfg_track, "Starter Loop");
    race_fill_bike_hooks();
    std::vector<int32_t> lineup(LINEUP_SLOTS, LINEUP_EMPTY);
    std::fill(lineup.begin(), lineup.begin() + RIDERS, int32_t(LINEUP_ROBOT));
    if (!race_start(lineup.data(), 0, 0, 0, 1000, 1) || !track_gate_count) {
        std::fprintf(stderr, "bench_scene: can't start a race on the starter track\n");
        return 1;
    }
    // To the gate drop and on until the field throws dirt.
    while (g_race.tick < g_race.start_tick + 384)
        race_step();
    int slot = g_race.running_order_count > 0 ? g_race.running_order[g_race.running_order_count / 2].slot : 0;
    double sprites = 0.0;
    scene_rate(20, slot, &sprites);  // the ground textures settle around the camera
    double fps = scene_rate(FRAMES, slot, &sprites);
    std::printf("scene frame rate, a race of %d robots with spray on the starter track at %dx%d: %.1f frames/s, "
                "%.0f sprites a frame (target: none named)\n",
                RIDERS, WIDTH, HEIGHT, fps, sprites);
    std::printf("scene billboard order, all %d particles in view: %.1f us (target: a small part of a frame)\n",
                PARTICLE_BILLBOARD_COUNT, sort_time_us(200));
    race_start(std::vector<int32_t>(LINEUP_SLOTS, LINEUP_EMPTY).data(), 0, 0, 0, 1, 1);
    physics_world_destroy();
    track_free();
    truv_gl_window_close(w);
    return 0;
}
