// What the race scene costs on the starter track at 1280 x 720 under the
// driver at hand (Mesa's software renderer in scripts/bench), in a race of
// 40 robots throwing spray, from a camera chasing the middle of the field
// (two race ticks between frames, not timed): frames per second of whole
// frames (sky, terrain, riders, objects, billboards and dirt, flares and the
// heads-up display) and of the terrain alone from the same views (one
// ground update and one terrain draw a frame, right after each scene
// frame), their ratio, the triangles each draws, and what the riders, the
// dirt and the display take of a frame; once 3 s after the gate drop, with
// the field still bunched round the camera, and once a minute into the
// race, with the field spread along the course. Then the time of the
// billboard order (keys, radix sort, regrouping) with all 2000 particle
// sprites in view.
#include "bench/bench_start.h"
#include "bike/particles.h"
#include "bike/physics_world.h"
#include "bike/race_session.h"
#include "bike/rider.h"
#include "bike/rider_draw.h"
#include "bike/rider_pose.h"
#include "core/font.h"
#include "core/game_globals.h"
#include "core/gl_caps.h"
#include "core/model.h"
#include "core/model_draw.h"
#include "core/tex_manager.h"
#include "game/game_frame.h"
#include "game/race/race.h"
#include "game/settings/config.h"
#include "game/settings/game_lists.h"
#include "game/view/hud.h"
#include "game/view/scene.h"
#include "game/view/scene_billboards.h"
#include "game/view/scene_riders.h"
#include "game/view/ui_frame.h"
#include "platform/truv_window.h"
#include "track/ground_update.h"
#include "track/terrain_draw.h"
#include "track/terrain_query.h"
#include "track/terrain_update.h"
#include "track/timing_gates.h"
#include "track/track_cameras.h"
#include "track/track_globals.h"
#include "track/track_lighting.h"
#include "track/track_list.h"
#include "track/track_loader.h"
#include "track/track_objects.h"

#include <GL/gl.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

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

struct camera_view {
    float eye[3], m[9];
};

// Where the riders' triangles go: by part and by level ("_lod<n>" for n of
// 5 to 8), with the riders counted by the level their frame is drawn at.
enum { PART_FRAME, PART_FORK, PART_SWINGARM, PART_WHEELS, PART_PLATES, PART_BODY, PART_BACK_PLATE, PART_HELMET, PARTS };
const char* const PART_NAMES[PARTS] = {"frame", "fork", "swingarm", "wheels", "plates", "body", "back plate", "helmet"};
const int LEVEL_COLUMNS = 5;  // the base, then levels 5 to 8
const char* const LEVEL_NAMES[LEVEL_COLUMNS] = {"base", "lod5", "lod6", "lod7", "lod8"};

struct rider_breakdown {
    double part_tris[PARTS] = {};
    double level_tris[LEVEL_COLUMNS] = {};
    double riders_at[LEVEL_COLUMNS] = {};
};

int level_column(const model* level)
{
    if (level->lod_distance <= 0.0f)
        return 0;
    int n = int(std::lround(std::log2(level->lod_distance)));
    return std::clamp(n - 4, 1, LEVEL_COLUMNS - 1);
}

// The triangles the rider drawing draws of the model at `position` from
// the scene's eye: its lit meshes, and its reflections when they are on.
// Returns the column of the level drawn.
int count_part(model* m, const float position[3], int part, rider_breakdown* b)
{
    if (!m)
        return 0;
    model* level = model_choose_lod(m, position);
    const bool env = model_has_env_pass(m);
    bool lit = true;
    double tris = 0;
    for (model* mesh = level; mesh; mesh = mesh->next) {
        if (mesh->shininess == MODEL_SHININESS_ENV)
            lit = false;
        if (mesh->shininess == MODEL_SHININESS_ENV ? env : lit)
            tris += mesh->triangle_count;
    }
    const int column = level_column(level);
    b->part_tris[part] += tris;
    b->level_tris[column] += tris;
    return column;
}

// The riders in view as the scene draws them from outside (view mode 0).
void count_riders(const camera_view& v, rider_breakdown* b)
{
    for (const rider_slot& s : g_race.rider_table) {
        rider* r = s.r;
        if (!r || !scene_rider_in_view(r, v.eye, v.m))
            continue;
        auto at = [r](int body, float p[3]) {
            const dReal* q = dBodyGetPosition(r->body[body]);
            for (int k = 0; k < 3; k++)
                p[k] = float(q[k]);
        };
        float frame[3], fork_upper[3], fork_lower[3], arm[3], front[3], rear[3], seat[3], head[3], turn[9];
        at(RIDER_BODY_FRAME, frame);
        at(RIDER_BODY_FORK_UPPER, fork_upper);
        at(RIDER_BODY_FORK_LOWER, fork_lower);
        at(RIDER_BODY_SWINGARM, arm);
        at(RIDER_BODY_FRONT_WHEEL, front);
        at(RIDER_BODY_REAR_WHEEL, rear);
        at(RIDER_BODY_RIDER, seat);
        rider_draw_head_pose(r, head, turn);
        b->riders_at[count_part(r->frame_model, frame, PART_FRAME, b)] += 1;
        count_part(r->fork_upper_model, fork_upper, PART_FORK, b);
        count_part(r->fork_lower_model, fork_lower, PART_FORK, b);
        count_part(r->swingarm_model, arm, PART_SWINGARM, b);
        count_part(r->front_wheel_model, front, PART_WHEELS, b);
        count_part(r->rear_wheel_model, rear, PART_WHEELS, b);
        count_part(r->front_plate_model, fork_upper, PART_PLATES, b);
        count_part(r->side_plates_model, frame, PART_PLATES, b);
        count_part(r->body_model, seat, PART_BODY, b);
        count_part(r->plate_model, seat, PART_BACK_PLATE, b);
        count_part(r->head_model, head, PART_HELMET, b);
    }
}

void print_breakdown(const char* when, rider_breakdown b, int frames)
{
    std::string parts, levels, riders;
    char text[96];
    for (int i = 0; i < PARTS; i++) {
        std::snprintf(text, sizeof text, "%s%s %.0f", i ? ", " : "", PART_NAMES[i], b.part_tris[i] / frames);
        parts += text;
    }
    for (int i = 0; i < LEVEL_COLUMNS; i++) {
        std::snprintf(text, sizeof text, "%s%s %.0f", i ? ", " : "", LEVEL_NAMES[i], b.level_tris[i] / frames);
        levels += text;
        std::snprintf(text, sizeof text, "%s%s %.1f", i ? ", " : "", LEVEL_NAMES[i], b.riders_at[i] / frames);
        riders += text;
    }
    std::printf("scene riders' triangles by part, %s: %s a frame (target: none named)\n", when, parts.c_str());
    std::printf("scene riders' triangles by level, %s: %s a frame (target: none named)\n", when, levels.c_str());
    std::printf("scene riders in view by the level of their frame, %s: %s (target: none named)\n", when,
                riders.c_str());
}

// What a pass of frames gave, per frame.
struct pass_figures {
    double rate = 0;                                      // frames/s
    double model_tris = 0, ground_tris = 0, sprites = 0;  // drawn a frame
    double riders_ms = 0, hud_ms = 0, sprites_ms = 0, riders_in_view = 0;
    rider_breakdown riders;
};

void finish_since(bench_clock::time_point start, double* ms)
{
    glFinish();
    *ms += seconds_since(start) * 1e3;
}

// The scene's own riders drawn once more over the frame as the scene draws
// them (its lighting and depth test still set), timed on their own: what
// the riders take of a frame. Returns how many were in view.
int draw_riders_again(const camera_view& v, double* ms)
{
    glFinish();
    auto start = bench_clock::now();
    const float gl[16] = {v.m[0], v.m[1], v.m[2], 0, v.m[3], v.m[4], v.m[5], 0, v.m[6], v.m[7], v.m[8], 0, 0, 0, 0, 1};
    glLoadIdentity();
    glMultMatrixf(gl);
    glTranslatef(-v.eye[0], -v.eye[1], -v.eye[2]);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glEnable(GL_ALPHA_TEST);
    int in_view = 0;
    for (const rider_slot& s : g_race.rider_table)
        if (s.r && scene_rider_in_view(s.r, v.eye, v.m)) {
            rider_draw(s.r, 0, v.eye);
            in_view++;
        }
    glDisable(GL_ALPHA_TEST);
    finish_since(start, ms);
    return in_view;
}

// Milliseconds of the scene with the dirt particles' sprites hidden.
double scene_without_dirt(const camera_view& v)
{
    std::vector<texture_id> shown(PARTICLE_BILLBOARD_COUNT);
    for (int i = 0; i < PARTICLE_BILLBOARD_COUNT && i < track_billboards.count; i++) {
        billboard* b = static_cast<billboard*>(truv_array_at(&track_billboards, i));
        shown[i] = b->texture;
        b->texture = 0;
    }
    glFinish();
    double ms = 0.0;
    auto start = bench_clock::now();
    scene_render(v.eye, v.m, 110.0, -1);
    finish_since(start, &ms);
    for (int i = 0; i < PARTICLE_BILLBOARD_COUNT && i < track_billboards.count; i++)
        static_cast<billboard*>(truv_array_at(&track_billboards, i))->texture = shown[i];
    return ms;
}

// The terrain alone from the view: the ground update and the terrain draw
// of the scene, over a cleared frame. Seconds; its triangles added to
// `ground_tris`.
double terrain_frame(const camera_view& v, double* ground_tris)
{
    terrain* t = track_terrain;
    auto start = bench_clock::now();
    truv_frame_begin(game_window);
    glClearColor(0.55f, 0.7f, 0.9f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    for (int k = 0; k < 3; k++) {
        t->viewer[k] = v.eye[k];
        t->view_dir[k] = -v.m[k * 3 + 2];
    }
    ground_update(t);
    scene_set_projection(WIDTH, HEIGHT, 110.0);
    const float gl[16] = {v.m[0], v.m[1], v.m[2], 0, v.m[3], v.m[4], v.m[5], 0, v.m[6], v.m[7], v.m[8], 0, 0, 0, 0, 1};
    glMultMatrixf(gl);
    glTranslatef(-v.eye[0], -v.eye[1], -v.eye[2]);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_ALWAYS);
    if (fog_density > 0.0f)
        glEnable(GL_FOG);
    terrain_draw(t);
    glDisable(GL_FOG);
    *ground_tris += t->ground_polys;
    truv_frame_end(game_window);
    glFinish();
    return seconds_since(start);
}

// Whole frames chasing the rider in the slot, two race ticks apart, each
// followed by the terrain alone from its view, into `ground`. Timed one
// after the other, both meet the same ground textures to compose: each
// ground update composes at most one, and the camera's movement leaves
// some waiting most frames once the field is at speed.
pass_figures scene_pass(int frames, int slot, pass_figures* ground)
{
    pass_figures f;
    double seconds = 0.0, ground_seconds = 0.0;
    for (int k = 0; k < frames; k++) {
        race_step();
        race_step();
        camera_view v;
        chase(slot, v.eye, v.m);
        auto start = bench_clock::now();
        truv_frame_begin(game_window);
        scene_render(v.eye, v.m, 110.0, -1);
        f.model_tris += model_triangles_drawn;
        f.ground_tris += track_terrain->ground_polys;
        f.sprites += scene_billboards_drawn;
        hud_draw_race(slot);
        hud_draw_overlay(slot);
        truv_frame_end(game_window);
        glFinish();
        seconds += seconds_since(start);
        ground_seconds += terrain_frame(v, &ground->ground_tris);
        terrain_update_step(track_terrain);
        // The same frame again, not timed, to time its parts on their own:
        // the scene with and without the dirt's sprites, the display, the
        // riders.
        truv_frame_begin(game_window);
        f.sprites_ms -= scene_without_dirt(v);
        glFinish();
        auto with_dirt = bench_clock::now();
        scene_render(v.eye, v.m, 110.0, -1);
        finish_since(with_dirt, &f.sprites_ms);
        auto hud = bench_clock::now();
        hud_draw_race(slot);
        hud_draw_overlay(slot);
        finish_since(hud, &f.hud_ms);
        f.riders_in_view += draw_riders_again(v, &f.riders_ms);
        count_riders(v, &f.riders);
        truv_frame_end(game_window);
    }
    f.rate = frames / seconds;
    ground->rate = frames / ground_seconds;
    ground->ground_tris /= frames;
    for (double* x :
         {&f.model_tris, &f.ground_tris, &f.sprites, &f.riders_ms, &f.hud_ms, &f.sprites_ms, &f.riders_in_view})
        *x /= frames;
    return f;
}

// The scene and the terrain alone from the same views, and their figures.
void measure(const char* when, int slot)
{
    pass_figures ground;
    scene_pass(20, slot, &ground);  // the ground textures settle around the camera
    ground = pass_figures();
    const pass_figures scene = scene_pass(FRAMES, slot, &ground);
    std::printf("scene frame rate, a race of %d robots %s, chasing the middle of the field at %dx%d: %.1f frames/s "
                "(target: none named; the ratio below)\n",
                RIDERS, when, WIDTH, HEIGHT, scene.rate);
    std::printf("terrain alone frame rate, the same views: %.1f frames/s (target: none named)\n", ground.rate);
    std::printf("scene over terrain alone frame rate, %s: %.2f (target: at least 0.4)\n", when,
                scene.rate / ground.rate);
    std::printf("scene triangles a frame, %s: %.0f, of them %.0f of models, %.0f of ground, %.0f of %.0f "
                "billboards and dirt sprites (target: none named)\n",
                when, scene.model_tris + scene.ground_tris + 2 * scene.sprites, scene.model_tris, scene.ground_tris,
                2 * scene.sprites, scene.sprites);
    std::printf("terrain alone triangles a frame, the same views: %.0f (target: none named)\n", ground.ground_tris);
    std::printf("scene riders' drawing, %s: %.1f ms a frame for %.1f riders in view (target: none named)\n", when,
                scene.riders_ms, scene.riders_in_view);
    print_breakdown(when, scene.riders, FRAMES);
    std::printf("scene dirt sprites, %s: %.1f ms a frame, the scene with them less the scene without (target: none "
                "named)\n",
                when, scene.sprites_ms);
    std::printf("scene heads-up display, %s: %.1f ms a frame (target: none named)\n", when, scene.hud_ms);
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
    // As the game does at start-up: the track's load gives each dirt
    // particle its sprite, or the spray flies unseen.
    particle_fill_track_hooks();
    std::vector<int32_t> lineup(LINEUP_SLOTS, LINEUP_EMPTY);
    std::fill(lineup.begin(), lineup.begin() + RIDERS, int32_t(LINEUP_ROBOT));
    if (!race_start(lineup.data(), 0, 0, 0, 1000, 1) || !track_gate_count) {
        std::fprintf(stderr, "bench_scene: can't start a race on the starter track\n");
        return 1;
    }
    // To the gate drop and on until the field throws dirt, then on until
    // it has spread along the course.
    while (g_race.tick < g_race.start_tick + 384)
        race_step();
    int slot = g_race.running_order_count > 0 ? g_race.running_order[g_race.running_order_count / 2].slot : 0;
    measure("3 s after the gate drop", slot);
    while (g_race.tick < g_race.start_tick + 60 * 128)
        race_step();
    slot = g_race.running_order_count > 0 ? g_race.running_order[g_race.running_order_count / 2].slot : 0;
    measure("a minute into the race", slot);
    std::printf("scene billboard order, all %d particles in view: %.1f us (target: a small part of a frame)\n",
                PARTICLE_BILLBOARD_COUNT, sort_time_us(200));
    race_start(std::vector<int32_t>(LINEUP_SLOTS, LINEUP_EMPTY).data(), 0, 0, 0, 1, 1);
    physics_world_destroy();
    track_free();
    truv_gl_window_close(w);
    return 0;
}
