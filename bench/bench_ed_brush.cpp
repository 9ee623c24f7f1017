// The editor's terrain work on the generated starter track: one application
// of each brush at the largest "Radius" and Strength 5, at the start zoom
// and zoomed fully out (where the brush covers the whole terrain), and one
// commit and one undo. A held brush applies four times a second, so each
// figure is set against the 1/4 s between two applications.
#include "bench/bench_start.h"
#include "core/gl_caps.h"
#include "editor/ed_brush.h"
#include "editor/ed_panel.h"
#include "editor/ed_state.h"
#include "game/game_frame.h"
#include "game/view/ui_frame.h"
#include "platform/truv_window.h"
#include "track/terrain.h"
#include "track/terrain_files.h"
#include "track/track_globals.h"
#include "track/track_lighting.h"

#include <chrono>
#include <cstdio>
#include <memory>

namespace {

constexpr int WINDOW_W = 1024;
constexpr int WINDOW_H = 768;
constexpr int APPLICATIONS = 12;
constexpr int COMMITS = 20;

double seconds_since(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// A shaped gradient across the middle of the track, selected, so that the
// gradient brushes evaluate a real profile.
void add_gradient(const terrain* t)
{
    float mid = t->world_size * 0.5f;
    ed_gradient g{};
    g.start_x = mid - 150;
    g.start_z = mid;
    g.end_x = mid + 150;
    g.end_z = mid + 40;
    truv_array_init(&g.points, sizeof(ed_profile_point));
    truv_array_init(&g.segment_types, 1);
    const ed_profile_point pts[] = {{0, 0}, {60, 12}, {150, 4}, {302.6f, 0}};
    for (const ed_profile_point& p : pts) {
        truv_array_append(&g.points, &p);
        uint8_t type = ED_SEGMENT_CURVE;
        truv_array_append(&g.segment_types, &type);
    }
    truv_array_append(&ed_state.gradients, &g);
    ed_state.selected_gradient = ed_state.gradients.count - 1;
}

struct brush_mode {
    const char* name;
    int mode;
};

const brush_mode MODES[] = {
    {"raise", ED_MODE_RAISE},
    {"lower", ED_MODE_LOWER},
    {"smooth", ED_MODE_SMOOTH},
    {"smudge", ED_MODE_SMUDGE},
    {"snap", ED_MODE_SNAP},
    {"gradient linear paint", ED_MODE_GRADIENT_LINEAR_PAINT},
    {"gradient linear add", ED_MODE_GRADIENT_LINEAR_ADD},
    {"gradient radial paint", ED_MODE_GRADIENT_RADIAL_PAINT},
    {"gradient radial add", ED_MODE_GRADIENT_RADIAL_ADD},
};

// The mean time of one application, each a fresh stroke at its own place
// on a line across the track (the mouse moving between them).
double time_application(int mode)
{
    ed_state.mode = mode;
    double total = 0;
    for (int k = 0; k < APPLICATIONS; k++) {
        screen_state.mouse_x = 200 + k * 50;
        screen_state.mouse_y = 250 + k * 20;
        ed_state.line_anchor_x = ed_state.line_anchor_z = -1;
        float px, pz;
        ed_mouse_world(&px, &pz);
        // Smudge needs the mouse to have moved from its trailing point.
        ed_state.smudge_x = px - 10;
        ed_state.smudge_z = pz;
        auto start = std::chrono::steady_clock::now();
        if (mode == ED_MODE_SNAP)
            ed_snap_step();
        else
            ed_brush_step();
        total += seconds_since(start);
        ed_commit();
    }
    return total / APPLICATIONS;
}

void print_ms(const char* name, double seconds)
{
    std::printf("%s: %.2f ms (target: 250 ms)\n", name, seconds * 1e3);
}

}  // namespace

int main()
{
    if (!bench_start_data("bench_ed_brush"))
        return 1;
    // The terrain loader makes the ground textures: it needs a context.
    window* win = truv_gl_window_open("bench", 64, 64, 32, 8, 24, 0, 0);
    if (!win) {
        std::printf("bench_ed_brush: no OpenGL window\n");
        return 1;
    }
    gl_detect_caps();
    track_lighting_defaults();
    terrain* t = track_terrain;
    terrain_reset(t);
    if (!terrain_load(t, "@starter", TERRAIN_TEX_SOFT)) {
        std::printf("bench_ed_brush: the starter track does not load\n");
        truv_gl_window_close(win);
        return 1;
    }
    screen_state.width = WINDOW_W;
    screen_state.height = WINDOW_H;
    ed_start(win, t);
    add_gradient(t);
    ed_radius_slider.value = ed_radius_slider.max;
    ed_strength_slider.value = 5;

    const struct {
        const char* label;
        double zoom;
    } zooms[] = {{"at zoom 1", 1}, {"at zoom -3 (the whole track)", ed_zoom_slider.min}};
    char name[160];
    for (const auto& z : zooms) {
        ed_zoom_slider.value = z.zoom;
        for (const brush_mode& m : MODES) {
            std::snprintf(name, sizeof name, "ed_brush %s, Radius 128, Strength 5, %s", m.name, z.label);
            print_ms(name, time_application(m.mode));
        }
    }

    double commit = 0;
    for (int k = 0; k < COMMITS; k++) {
        ed_state.dirty = 1;
        auto start = std::chrono::steady_clock::now();
        ed_commit();
        commit += seconds_since(start);
    }
    print_ms("ed_commit, starter track", commit / COMMITS);

    double undo = 0;
    for (int k = 0; k < COMMITS; k++) {
        // Two snapshots at least, so every undo restores one.
        ed_state.dirty = 1;
        ed_commit();
        ed_state.dirty = 1;
        ed_commit();
        auto start = std::chrono::steady_clock::now();
        ed_undo();
        undo += seconds_since(start);
    }
    print_ms("ed_undo, starter track", undo / COMMITS);

    ed_stop();
    terrain_free(t);
    truv_gl_window_close(win);
    return 0;
}
