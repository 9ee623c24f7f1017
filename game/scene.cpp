/*
 * Draws the loading screen in eye space with fixed-function OpenGL and hands it, with the
 * projection function, to the track code through g_track_hooks. The half extents in screen_state
 * must be set first, since each quad and text position is derived from them. Later layers cover
 * earlier ones because the depth test is off.
 */
#include "game/scene.h"

#include "core/text.h"
#include "game/game_frame.h"
#include "game/hud.h"
#include "platform/truv_log.h"
#include "track/track_hooks.h"
#include "track/track_lighting.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>

namespace {

const char* const BUILD_LABEL = "Qorvath";

// Eye space on the plane z = -1, where the window spans -hx..hx by -hy..hy.
void quad(float x0, float y0, float x1, float y1)
{
    glBegin(GL_QUADS);
    glTexCoord2f(0, 0);
    glVertex3f(x0, y0, -1);
    glTexCoord2f(1, 0);
    glVertex3f(x1, y0, -1);
    glTexCoord2f(1, 1);
    glVertex3f(x1, y1, -1);
    glTexCoord2f(0, 1);
    glVertex3f(x0, y1, -1);
    glEnd();
}

}  // namespace

void scene_draw_loading(const char* message)
{
    float hx = screen_state.half_width, hy = screen_state.half_height;
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_LIGHTING);
    glDisable(GL_CULL_FACE);
    glDisable(GL_TEXTURE_2D);
    glColor4f(0, 0, 0, 1);
    quad(-hx, -hy, hx, hy);
    if (hud_textures[HUD_TITLE]) {
        // The picture keeps its 4:3 shape, as tall as the window.
        float w = std::min(hx, hy * 4.0f / 3.0f);
        // With half extents 1.2 by 0.75 the picture is 1.0 half wide, leaving black bars at the
        // sides; a narrower window squeezes it to its own width.
        glEnable(GL_TEXTURE_2D);
        glBindTexture(GL_TEXTURE_2D, hud_textures[HUD_TITLE]);
        glColor4f(1, 1, 1, 1);
        quad(-w, -hy, w, hy);
        glDisable(GL_TEXTURE_2D);
    }
    // Text rows of a 30-row window.
    float row = 2.0f * hy / 30.0f;
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    if (message && *message) {
        truv_log("%s\n", message);
        glPushMatrix();
        glTranslatef(0, -hy + 4 * row, -1);
        glScalef(row, row, 1);
        // The scale makes one unit a text row, so the window's edges are divided by the row height
        // to match.
        text_draw_centered_shadow(1, 1, 1, 1, -hx / row, hx / row, message);
        glPopMatrix();
    }
    glPushMatrix();
    glTranslatef(hx - row, -hy + row * 0.5f, -1);
    glScalef(row, row, 1);
    text_draw_right_shadow(1, 1, 1, 1, 0, BUILD_LABEL);
    glPopMatrix();
    glDisable(GL_BLEND);
    // Depth testing comes back on, but lighting, face culling and texturing stay off for the
    // caller.
    glEnable(GL_DEPTH_TEST);
    glPopMatrix();
}

void scene_render(const float eye[3], const float orientation[9], double field_of_view, int highlighted_slot) {}

void scene_fill_track_hooks()
{
    g_track_hooks.scene_set_projection = scene_set_projection;
    g_track_hooks.scene_draw_loading = scene_draw_loading;
}
