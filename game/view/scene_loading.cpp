/*
 * Draws the title screen with its message and hands it to the track loader and the race start
 * through hook tables. The two get different entries: the track's hooks take scene_set_projection
 * and scene_draw_loading bare, so a frame must already be open when they are called, while the
 * race's loading_progress opens, draws and ends a frame of its own. Either way the projection has
 * to be set before the drawing, which is laid out from the half extents in screen_state.
 */
#include "game/view/scene_loading.h"

#include "core/game_globals.h"
#include "core/text.h"
#include "game/race/race_hooks.h"
#include "game/settings/config.h"
#include "game/view/camera.h"
#include "game/view/hud.h"
#include "game/view/scene.h"
#include "game/view/ui_frame.h"
#include "platform/truv_log.h"
#include "platform/truv_window.h"
#include "track/track_hooks.h"

#include <GL/gl.h>

namespace {

const char* const BUILD_LABEL = "2014-02-04-1220 snapshot";

}  // namespace

void scene_draw_screen_quad(texture_id texture, float x0, float y0, float x1, float y1)
{
    glDisable(GL_BLEND);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, texture);
    // Decal mode shows an opaque picture in its own colours, whatever the current colour is.
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_DECAL);
    glColor4f(1, 1, 1, 1);
    glBegin(GL_QUADS);
    glTexCoord2f(0, 0);
    glVertex3f(x0, y0, 0);
    glTexCoord2f(0, 1);
    glVertex3f(x0, y1, 0);
    glTexCoord2f(1, 1);
    glVertex3f(x1, y1, 0);
    glTexCoord2f(1, 0);
    glVertex3f(x1, y0, 0);
    glEnd();
    glBindTexture(GL_TEXTURE_2D, 0);
    glDisable(GL_TEXTURE_2D);
}

void scene_draw_loading(const char* message)
{
    float hx = screen_state.half_width, hy = screen_state.half_height;
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_ALPHA_TEST);
    glDisable(GL_LIGHTING);
    glDisable(GL_FOG);
    glPushMatrix();
    // At z = -1 the projection's half extents are the window's edges, so hx and hy can serve as
    // coordinates.
    glTranslatef(0, 0, -1);
    ui_fill_rect(0, 0, 0, 1, -hx, hy, hx, -hy);
    // The 2:1 title fills the height, or the width of a window wider
    // than that.
    if (!hud_textures[HUD_TITLE]) {
        // Without its picture the screen stays black.
    } else if (hx <= 2.0f * hy)
        scene_draw_screen_quad(hud_textures[HUD_TITLE], -2.0f * hy, hy, 2.0f * hy, -hy);
    else
        scene_draw_screen_quad(hud_textures[HUD_TITLE], -hx, hx * 0.5f, hx, -hx * 0.5f);
    glPopMatrix();
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    if (message && *message) {
        truv_log("%s\n", message);
        // Message rows are 1/25 of the window's height; the label below is scaled by hy / 16,
        // which is 1/32 of it.
        ui_text_frame_begin(25);
        text_draw_color(1, 1, 1, 1, message);
        ui_panel_end();
    }
    glPushMatrix();
    glTranslatef(hx, -hy, -1);
    glScalef(hy / 16.0f, hy / 16.0f, 1);
    text_draw_right_shadow(0.75f, 0.75f, 0.75f, 1, 0, BUILD_LABEL);
    glPopMatrix();
    glDisable(GL_BLEND);
}

namespace {

// A loading screen between frames: drawn only when the window gives a frame.
void loading_progress(const char* text)
{
    if (!game_window)
        return;
    // When no frame is given the message isn't logged either, since the logging is part of the
    // drawing.
    if (frame_info* f = truv_frame_begin(game_window)) {
        scene_set_projection(f->width, f->height, cfg_fov.value);
        scene_draw_loading(text);
        truv_frame_end(game_window);
    }
}

// The roaming camera starts above the viewed rider.
void roaming_camera_meets(const float position[3])
{
    roaming_camera.position[0] = position[0];
    roaming_camera.position[1] = position[1] + 5.0f;
    roaming_camera.position[2] = position[2];
}

}  // namespace

void scene_fill_track_hooks()
{
    g_track_hooks.scene_set_projection = scene_set_projection;
    g_track_hooks.scene_draw_loading = scene_draw_loading;
}

void scene_fill_race_hooks()
{
    g_race_hooks.loading_progress = loading_progress;
    g_race_hooks.viewed_rider_placed = roaming_camera_meets;
}
