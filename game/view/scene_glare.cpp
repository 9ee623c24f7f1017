/*
 * Flares are handled in two passes over track_flares: the first works out each one's screen point
 * and reads back the pixel and depth there, the second adds the elements of those left with a
 * visibility above zero. The passes share visibility and screen, kept in the flare itself. Reading
 * must be finished before any element is drawn, or one flare's light could brighten the pixel
 * another is judged by. The call belongs after the scene is drawn, with the eye and orientation it
 * was drawn from.
 */
#include "game/view/scene_glare.h"

#include "core/gl_caps.h"
#include "game/settings/config.h"
#include "game/view/ui_frame.h"
#include "track/track_globals.h"
#include "track/track_lighting.h"

#include <GL/gl.h>

#include <algorithm>

namespace {

// Fades a flare out over the last e of the screen at either edge.
float edge_fade(float s, float h, float e)
{
    // With h = 1 and e = 0.03, a point at s = 0.985 fades to 0.5.
    if (s >= -h + e && s <= h - e)
        return 1.0f;
    if (s < -h + e)
        return std::clamp((s + h) / e, 0.0f, 1.0f);
    return std::clamp((h - s) / e, 0.0f, 1.0f);
}

}  // namespace

float scene_linearize_depth(float d)
{
    // Undoes the perspective depth: d = 0 gives the near plane, so 0, and d = 1 the far plane, so
    // 1.
    float n = track_lighting.near_plane, f = track_lighting.far_plane;
    return ((-f * n) / ((f - n) * d - f) - n) / (f - n);
}

void scene_test_glare(const float eye[3], const float m[9])
{
    if (cfg_lens_flare.value != CFG_YES || track_flares.count < 1)
        return;
    float hx = screen_state.half_width, hy = screen_state.half_height;
    int width = screen_state.width, height = screen_state.height;
    for (int k = 0; k < track_flares.count; k++) {
        flare* f = static_cast<flare*>(truv_array_at(&track_flares, k));
        f->visibility = 0.0f;
        float v[3];
        // Kind 1 uses its position as a direction, so moving the eye doesn't shift it.
        for (int i = 0; i < 3; i++)
            v[i] = f->kind == 1 ? f->position[i] : f->position[i] - eye[i];
        const float c[3] = {m[0] * v[0] + m[3] * v[1] + m[6] * v[2], m[1] * v[0] + m[4] * v[1] + m[7] * v[2],
                            m[2] * v[0] + m[5] * v[1] + m[8] * v[2]};
        if (c[0] - hx * c[2] < 0 || -c[0] - hx * c[2] < 0 || c[1] - hy * c[2] < 0 || -c[1] - hy * c[2] < 0)
            continue;
        if (!(c[2] < 0.0f))
            continue;  // on the eye's plane the tests above hold for a point straight at it
        float sx = c[0] / -c[2], sy = c[1] / -c[2];
        f->screen[0] = sx;
        f->screen[1] = sy;
        // A point exactly on the right or top edge maps to width or height, one past the last
        // pixel, and is dropped by the check below.
        int px = int(width * std::clamp((sx + hx) / (2 * hx), 0.0f, 1.0f));
        int py = int(height * std::clamp((sy + hy) / (2 * hy), 0.0f, 1.0f));
        if (px < 0 || py < 0 || px >= width || py >= height)
            continue;
        unsigned char rgb[3] = {0, 0, 0};
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(px, py, 1, 1, GL_RGB, GL_UNSIGNED_BYTE, rgb);
        if (rgb[0] <= 223 || rgb[1] <= 223 || rgb[2] <= 223)
            continue;
        float depth = 0.0f;
        glReadPixels(px, py, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &depth);
        // A lamp 1000 ahead needs a linear depth of about 0.2 at its pixel, so something drawn
        // well in front of it hides it.
        float needed = f->kind == 1 ? 0.4f : std::clamp((-c[2] - 0.25f) * 0.00020001f, 0.0f, 1.0f);
        if (scene_linearize_depth(depth) < needed)
            continue;
        float e = std::min(hx, hy) / 32.0f;
        f->visibility = std::min(edge_fade(sx, hx, e), edge_fade(sy, hy, e));
    }

    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    glEnable(GL_TEXTURE_2D);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    for (int k = 0; k < track_flares.count; k++) {
        const flare* f = static_cast<const flare*>(truv_array_at(&track_flares, k));
        if (f->visibility == 0.0f)
            continue;
        float sx = f->screen[0], sy = f->screen[1];
        for (int i = 0; i < f->element_count; i++) {
            glBindTexture(GL_TEXTURE_2D, f->element_texture[i]);
            g_gl_caps.texture_changes++;
            const float* col = f->element_color[i];
            // Blending adds the colour at alpha 1, so the fade has to go into the colour.
            glColor4f(f->visibility * col[0], f->visibility * col[1], f->visibility * col[2], 1.0f);
            float p = f->element_shape[i][0], q = f->element_shape[i][1], size = f->element_scale[i];
            // q runs along the line from the centre through the flare and p at right angles to it:
            // p = 0, q = 1 lands on the flare, q = -1 on its mirror point.
            float X = p * sy + q * sx, Y = -p * sx + q * sy;
            glBegin(GL_QUADS);
            glTexCoord2f(0, 1);
            glVertex3f(X - size, Y + size, -1);
            glTexCoord2f(0, 0);
            glVertex3f(X - size, Y - size, -1);
            glTexCoord2f(1, 0);
            glVertex3f(X + size, Y - size, -1);
            glTexCoord2f(1, 1);
            glVertex3f(X + size, Y + size, -1);
            glEnd();
        }
    }
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_BLEND);
}
