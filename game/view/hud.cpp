/*
 * Puts the display over a finished view in two separate passes, one for instruments on the plane z
 * = -1 and one for text. The text pass works like a typewriter: whatever prints a line also moves
 * the matrix one row down, so blocks that are switched off leave no gap. It also restarts the
 * frame-time extremes in game_clock, so the frame rate it prints covers the time since the
 * previous text pass.
 */
#include "game/view/hud.h"

#include "bike/race_session.h"
#include "core/game_globals.h"
#include "core/gl_caps.h"
#include "core/model_draw.h"
#include "core/msg.h"
#include "core/text.h"
#include "game/net/net_client.h"
#include "game/race/game_clock.h"
#include "game/settings/config.h"
#include "game/settings/option_values.h"
#include "game/view/hud_board.h"
#include "game/view/hud_gauges.h"
#include "game/view/hud_order.h"
#include "game/view/scene_billboards.h"
#include "game/view/ui_frame.h"
#include "track/track_globals.h"

#include <GL/gl.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>

texture_id hud_textures[HUD_TEXTURES] = {};
int render_decals_drawn = 0;
int hud_render_max[HUD_RENDER_STATS] = {};

namespace {

double dt()
{
    return g_settings.step_length;
}

// Both layers draw over whatever the view left on: no depth, light,
// culling, fog or alpha test, and the state is given back afterwards.
void overlay_state_begin()
{
    glPushAttrib(GL_ENABLE_BIT | GL_CURRENT_BIT | GL_COLOR_BUFFER_BIT | GL_TEXTURE_BIT | GL_DEPTH_BUFFER_BIT);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_LIGHTING);
    glDisable(GL_CULL_FACE);
    glDisable(GL_FOG);
    glDisable(GL_ALPHA_TEST);
    glMatrixMode(GL_MODELVIEW);
}

// Leaves one matrix pushed, which the caller must pop. With the view transform gone, x runs over
// plus or minus half_width and y over plus or minus half_height.
void screen_frame_begin()
{
    glPushMatrix();
    glLoadIdentity();
    glTranslatef(0.0f, 0.0f, -1.0f);
}

}  // namespace

void hud_draw_race(int slot)
{
    overlay_state_begin();
    screen_frame_begin();
    hud_draw_gauges(slot);
    glPopMatrix();
    glPopAttrib();
}

void hud_draw_overlay(int slot, bool results_board)
{
    overlay_state_begin();
    ui_text_frame_begin(50.0f);
    // The board's band ends at 0.25 + 19 = 19.25, so 19.5 puts the lines just to its right. They
    // stay at the left edge when no board was drawn.
    if (results_board && hud_draw_results_board(slot))
        glTranslatef(19.5f, 0.0f, 0.0f);

    char text[160];
    auto line = [&](const char* s) {
        text_draw_shadow(1, 1, 1, 1, s);
        glTranslatef(0.0f, -1.0f, 0.0f);
    };
    if (cfg_draw_fps) {
        double longest = game_clock.max_frame_time;
        // Before any frame was timed there is no rate to show.
        int fps = longest > 0.0 ? int(std::min(1.0 / longest, double(INT32_MAX))) : 0;
        std::snprintf(text, sizeof text, "FPS - %d", fps);
        line(text);
    }
    // Restarted even with the FPS line off, with values that the next timed frame can replace: a
    // high minimum and a zero maximum.
    game_clock.min_frame_time = 1.0;
    game_clock.max_frame_time = 0.0;
    if (cfg_draw_time) {
        // Widened to 64 bits before subtracting so that the ticks cannot overflow, and held at 0
        // until the start tick.
        double since = std::max(0.0, (int64_t(g_race.tick) - g_race.start_tick) * dt());
        hud_time t = hud_split_time(since);
        std::snprintf(text, sizeof text, "Time - %d:%02d.%d ", t.minutes, t.seconds, t.tenths);
        line(text);
    }
    if (cfg_draw_ping && net_socket != -1 && net_own_slot < uint32_t(NET_SLOTS)) {
        std::snprintf(text, sizeof text, "Ping - %dms (%dms offset)", int(net_ping[net_own_slot] * dt() * 1000),
                      int((int64_t(net_tick_estimate) - g_race.tick) * dt() * 1000));
        line(text);
    }
    if (draw_render_stats) {
        int values[HUD_RENDER_STATS] = {track_terrain ? track_terrain->ground_polys : 0,
                                        model_triangles_drawn,
                                        model_vertices_drawn,
                                        scene_billboards_drawn,
                                        render_decals_drawn,
                                        g_gl_caps.texture_changes,
                                        g_gl_caps.shader_changes};
        // Maxima grow only while the statistics are shown. Vertices (index 2) are tracked too,
        // though no line prints them.
        for (int i = 0; i < HUD_RENDER_STATS; i++)
            hud_render_max[i] = std::max(hud_render_max[i], values[i]);
        static const struct {
            const char* format;
            int index;
        } LINES[] = {{"Ground polygons - %d max=%d", 0}, {"Model polygons - %d max=%d", 1},
                     {"Billboards - %d max=%d", 3},      {"Decals - %d max=%d", 4},
                     {"Texture Changes - %d max=%d", 5}, {"Shader Changes - %d max=%d", 6}};
        for (const auto& l : LINES) {
            std::snprintf(text, sizeof text, l.format, values[l.index], hud_render_max[l.index]);
            line(text);
        }
    }
    int visible = std::clamp(msg_ring.visible, 0, MSG_RING_LINES);
    for (int v = visible; v >= 1; v--) {
        // Walks from the oldest visible message to the newest at next - 1. The second modulo is
        // needed because C++ remainders keep the sign: next 1 and v 3 give -2, which becomes
        // MSG_RING_LINES - 2.
        int at = ((msg_ring.next - v) % MSG_RING_LINES + MSG_RING_LINES) % MSG_RING_LINES;
        line(msg_ring.lines[at]);
    }
    ui_panel_end();
    glPopAttrib();
}
