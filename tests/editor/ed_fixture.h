// The editor started on a small terrain built in memory: an 800 x 600
// window with the mouse over the view, the named keys on codes of their own
// and the panel's sliders back at their start values. The track's object
// lists are created empty and the track's terrain is the small one, so
// billboards and gates can be added by the tests.
#pragma once

#include "editor/ed_input.h"
#include "editor/ed_panel.h"
#include "editor/ed_state.h"
#include "game/game_frame.h"
#include "game/ui/menu.h"
#include "tests/track/grid_terrain.h"
#include "track/timing_gates.h"
#include "track/track_globals.h"
#include "track/track_objects.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

// Codes no real key sends, so a test names a key by its role.
inline uint32_t ed_nav(int nav)
{
    return nav_keys[nav];
}

class EditorFixture : public testing::Test {
protected:
    std::unique_ptr<grid_terrain> grid;
    terrain* saved_track_terrain = track_terrain;
    std::vector<timing_gate> gates;
    screen_state_record saved_screen = screen_state;
    ui_slider saved_zoom = ed_zoom_slider, saved_strength = ed_strength_slider, saved_height = ed_height_slider,
              saved_radius = ed_radius_slider;

    void SetUp() override { start(false); }

    void start(bool normal_map, int levels = 7)
    {
        for (int i = 0; i < NAV_KEYS; i++)
            nav_keys[i] = 1000 + i;
        grid.reset(new grid_terrain(levels, 1.0f));
        if (normal_map)
            grid->with_terrain_shaders();
        track_terrain = grid->t.get();
        track_objects_free();
        track_objects_create();
        screen_state.width = 800;
        screen_state.height = 600;
        mouse_at(400, 300);
        ed_start(nullptr, grid->t.get());
    }

    void TearDown() override
    {
        ed_stop();
        track_objects_free();
        track_gates = nullptr;
        track_gate_count = 0;
        track_terrain = saved_track_terrain;
        screen_state = saved_screen;
        ed_zoom_slider = saved_zoom;
        ed_strength_slider = saved_strength;
        ed_height_slider = saved_height;
        ed_radius_slider = saved_radius;
        ed_hovered_widget = -1;
    }

    // Moves the mouse where the hover test has already looked, so the
    // panel's hover refresh keeps the hovered widget the test chose.
    void mouse_at(int x, int y)
    {
        screen_state.mouse_x = x;
        screen_state.mouse_y = y;
        ed_hover_mouse_x = x;
        ed_hover_mouse_y = y;
    }

    // The mouse over world point (x, z) exactly: the view centred there and
    // the mouse in the middle of the window.
    void mouse_over(float x, float z)
    {
        ed_state.view_x = x;
        ed_state.view_z = z;
        mouse_at(screen_state.width / 2, screen_state.height / 2);
    }

    int key(uint32_t code) { return ed_handle_event(code, 1); }
    int left(int pressed) { return ed_handle_event(ed_nav(NAV_CURSOR_LEFT), pressed); }

    // A stroke as the brush makes one: heights change between the press and
    // the release and the stroke marks the terrain dirty.
    void stroke(float height, uint8_t shade)
    {
        left(1);
        paint(height, shade);
        left(0);
    }
    void paint(float height, uint8_t shade)
    {
        grid->h(10, 12) = height;
        grid->shading[(12 * grid->v() + 10) * 3] = shade;
        if (!grid->normals.empty())
            grid->normals[(12 * grid->v() + 10) * 3 + 1] = shade;
        ed_state.dirty = 1;
    }

    void set_gates(const std::vector<timing_gate>& g)
    {
        gates = g;
        track_gates = gates.data();
        track_gate_count = int(gates.size());
    }
};
