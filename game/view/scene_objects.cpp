/*
 * Draws the track's statues in two loops: lit and blended with their own textures, then with the
 * sky texture added on top for models that have an environment pass. scene_draw_object places one
 * statue for either pass and may rewrite its orientation, so a turn made in one pass is still
 * there in the next. The loops remember what is bound and change textures and programs only when a
 * statue differs from the one before. That works because bind_unit hands back unit 0, and the
 * extra units are emptied after each pass that used them.
 */
#include "game/view/scene_objects.h"

#include "bike/rider_draw.h"
#include "core/game_globals.h"
#include "core/gl_caps.h"
#include "core/model.h"
#include "core/model_draw.h"
#include "core/shader.h"
#include "game/settings/config.h"
#include "game/view/scene_math.h"
#include "track/track_globals.h"
#include "track/track_lighting.h"
#include "track/track_objects.h"

#include <GL/gl.h>

#include <cmath>
#include <cstring>

namespace {

// Row-major 3 x 3 as the GL matrix of the same rotation.
void gl_rotation(const float m[9], float out[16])
{
    // GL reads a matrix column by column, so the columns of m are laid out one after another.
    const float g[16] = {m[0], m[3], m[6], 0, m[1], m[4], m[7], 0, m[2], m[5], m[8], 0, 0, 0, 0, 1};
    std::memcpy(out, g, sizeof g);
}

void active_unit(int unit)
{
    if (g_gl_caps.multitexture && gl_ext.glActiveTextureARB)
        gl_ext.glActiveTextureARB(GL_TEXTURE0_ARB + unit);
}

// Binds `texture` on a unit other than 0, switching its texturing on or
// off with it; unit 0 is active again afterwards.
void bind_unit(int unit, texture_id texture)
{
    if (!g_gl_caps.multitexture || !gl_ext.glActiveTextureARB || unit >= gl_texture_units)
        return;
    active_unit(unit);
    if (texture) {
        glEnable(GL_TEXTURE_2D);
        glBindTexture(GL_TEXTURE_2D, texture);
    } else {
        glBindTexture(GL_TEXTURE_2D, 0);
        glDisable(GL_TEXTURE_2D);
    }
    active_unit(0);
}

}  // namespace

void scene_draw_object(statue* s, const float eye[3], int pass)
{
    const float position[3] = {s->x, s->y, s->z};
    float v = float(cfg_model_detail.value);
    float d = scene_distance3(eye, position);
    // Detail 5 draws statues up to 500 away and detail 10 up to 2000; above 10 there is no limit.
    if (v <= 10.0f && d > 20.0f * v * v)
        return;
    glPushMatrix();
    glTranslatef(s->x, s->y, s->z);
    float f = s->spin;
    // A spin of 0 never turns. Otherwise the statue turns once |spin - lod_bias| is below
    // lod_scale times the distance: with a bias of 0, a scale of 0.01 and a spin of 2, that is
    // beyond 200.
    float bias = f - g_settings.lod_bias;
    if (f != 0.0f && bias * bias < g_settings.lod_scale * g_settings.lod_scale * d * d) {
        // Far away it is a picture turned toward the camera. The rider
        // contacts take such statues as they stand, so physics never sees
        // this turn.
        float dx = eye[0] - s->x, dz = eye[2] - s->z;
        // Height is left out, so the statue stays upright; with the eye straight above there is no
        // direction to face and the old orientation stays.
        float n = std::sqrt(dx * dx + dz * dz);
        if (n > 0.0f) {
            // The matrix columns are right, up and toward the eye: an eye due +z of the statue
            // gives rx = 1 and bz = 1, the identity.
            float rx = dz / n, rz = -dx / n, bx = dx / n, bz = dz / n;
            const float m[9] = {rx, 0, bx, 0, 1, 0, rz, 0, bz};
            std::memcpy(s->orientation, m, sizeof m);
        }
    }
    float gl[16];
    gl_rotation(s->orientation, gl);
    glMultMatrixf(gl);
    glColor4f(1, 1, 1, 1);
    if (pass == 0)
        model_draw(s->model, eye, position, s->orientation);
    else
        model_draw_env(s->model, eye, position, s->orientation);
    glPopMatrix();
}

void scene_draw_track_objects(const float eye[3])
{
    const bool shaders = g_settings.shaders_on != 0;
    const float material[4] = {1, 1, 1, rider_draw_alpha};
    glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, material);
    glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, material);
    if (shaders)
        shader_use(SHADER_LIT);
    glEnable(GL_LIGHTING);
    glEnable(GL_LIGHT0);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glEnable(GL_TEXTURE_2D);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);

    // Zero means an empty unit: a first statue without maps binds nothing and relies on units 1
    // and 2 being off already.
    texture_id bound = 0, normal = 0, spec = 0;
    bool units_used = false;
    for (int k = 0; k < track_statues.count; k++) {
        statue* s = track_statue_at(k);
        if (!s->model || !s->texture)
            continue;
        if (s->texture != bound) {
            glBindTexture(GL_TEXTURE_2D, s->texture);
            bound = s->texture;
            g_gl_caps.texture_changes++;
        }
        if (shaders) {
            bool changed = false;
            if (s->normal_texture != normal) {
                bind_unit(1, s->normal_texture);
                normal = s->normal_texture;
                changed = units_used = true;
            }
            if (s->spec_texture != spec) {
                bind_unit(2, s->spec_texture);
                spec = s->spec_texture;
                changed = units_used = true;
            }
            // Without a normal map bound, the plain lit program: a normal
            // map program would read a unit that holds nothing.
            if (changed)
                shader_use(normal ? (spec ? SHADER_NORM_SPEC_LIT : SHADER_NORM_LIT) : SHADER_LIT);
        }
        scene_draw_object(s, eye, 0);
    }
    // Emptied so that the reflection pass can start again from normal = 0 and have it true of the
    // unit.
    if (units_used) {
        bind_unit(2, 0);
        bind_unit(1, 0);
    }

    if (shaders)
        shader_use(SHADER_ENV);
    glDisable(GL_LIGHTING);
    // The reflection is added at full strength to what the lit pass left, so black parts of it
    // change nothing.
    glBlendFunc(GL_ONE, GL_ONE);
    glBindTexture(GL_TEXTURE_2D, sky_env_tex);
    g_gl_caps.texture_changes++;
    normal = 0;
    units_used = false;
    for (int k = 0; k < track_statues.count; k++) {
        statue* s = track_statue_at(k);
        if (!s->model || !s->texture || !model_has_env_pass(s->model))
            continue;
        // Specular maps play no part here; the normal map alone picks the program.
        if (shaders && s->normal_texture != normal) {
            bind_unit(1, s->normal_texture);
            normal = s->normal_texture;
            units_used = true;
            shader_use(normal ? SHADER_NORM_ENV : SHADER_ENV);
        }
        scene_draw_object(s, eye, 1);
    }
    if (units_used)
        bind_unit(1, 0);
    // Lighting and blending end off, but texturing on unit 0 is not switched off here.
    glDisable(GL_BLEND);
    if (shaders)
        shader_use(SHADER_FIXED);
}
