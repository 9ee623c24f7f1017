// The editor started on a small terrain built in memory (32 tiles a side,
// 1 ft cells: 65 x 65 vertices over 64 ft), a square 640 x 640 window and
// the panel's brush settings at their start values, lit by a sun straight
// above. Shared by the brush and tick tests.
#pragma once

#include "editor/ed_panel.h"
#include "editor/ed_state.h"
#include "game/game_frame.h"
#include "game/view/ui_frame.h"
#include "tests/track/grid_terrain.h"
#include "track/track_globals.h"
#include "track/track_lighting.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>

// What relighting never writes with this lighting: marks vertices left alone.
constexpr uint8_t ED_UNLIT = 1;

class ed_brush_fixture : public ::testing::Test {
protected:
    grid_terrain g{5, 1.0f};
    terrain* t = g.t.get();
    terrain* saved_track_terrain = nullptr;

    void SetUp() override
    {
        track_lighting = {};
        track_lighting.sun_vector[1] = 1.0f;
        for (int k = 0; k < 3; k++) {
            track_lighting.sun_color[k] = 1.0f;
            track_lighting.ambient[k] = 0.2f;
        }
        screen_state = {};
        screen_state.width = 640;
        screen_state.height = 640;
        screen_state.mouse_x = 320;
        screen_state.mouse_y = 320;
        ed_zoom_slider.value = 1;
        ed_strength_slider.value = 3;
        ed_focus_slider.value = 0.5;
        ed_radius_slider.value = 64;
        ed_submode_choice.value = ED_SUBMODE_ASSIGN;
        ed_granularity_slider.value = 0;
        ed_billboard_spacing_slider.value = 1;
        ed_decal_spacing_slider.value = 0.75;
        ed_orientation_choice.value = ED_ORIENT_FLOW;
        ed_hovered_widget = -1;
        saved_track_terrain = track_terrain;
        track_terrain = t;
        ed_start(nullptr, t);
    }

    void TearDown() override
    {
        ed_stop();
        track_terrain = saved_track_terrain;
    }

    // The view spans 32 ft across the window at zoom 1: 20 pixels a foot.
    float pixels_per_foot() const { return float(screen_state.height / ed_view_span()); }

    // Puts the mouse on the pixel nearest world point (x, z) and returns the
    // world point that pixel really maps to.
    void mouse_at(float x, float z, float* px = nullptr, float* pz = nullptr)
    {
        float k = pixels_per_foot();
        screen_state.mouse_x = int(std::lround(screen_state.width / 2 + (x - ed_state.view_x) * k));
        screen_state.mouse_y = int(std::lround(screen_state.height / 2 + (z - ed_state.view_z) * k));
        float wx, wz;
        ed_mouse_world(&wx, &wz);
        if (px)
            *px = wx;
        if (pz)
            *pz = wz;
    }

    // The outer brush radius in feet.
    void brush_radius(float feet) { ed_radius_slider.value = feet * pixels_per_foot(); }

    // Heights from a function of the vertex, committed as the base heights.
    void set_heights(const std::function<float(int, int)>& f)
    {
        for (int j = 0; j < g.v(); j++)
            for (int i = 0; i < g.v(); i++)
                g.h(i, j) = f(i, j);
        t->min_height = *std::min_element(g.heights.begin(), g.heights.end());
        t->max_height = *std::max_element(g.heights.begin(), g.heights.end());
        ed_state.dirty = 1;
        ed_commit();
    }

    float base(int i, int j) const
    {
        int last = g.v() - 1;
        i = std::clamp(i, 0, last);
        j = std::clamp(j, 0, last);
        return ed_state.base_heights[size_t(j) * g.v() + i];
    }
};

// Smooth-looking hills with some roughness, far from any symmetry.
inline float ed_test_hills(int i, int j)
{
    return 10.0f * std::sin(i * 0.37f) * std::cos(j * 0.23f) + float((i * 7 + j * 13) % 5) * 0.3f;
}
