#include "game/view/scene.h"

#include "bike/race_session.h"
#include "bike/rider.h"
#include "bike/rider_draw.h"
#include "core/game_globals.h"
#include "core/gl_caps.h"
#include "core/model_draw.h"
#include "core/shader.h"
#include "core/tex_manager.h"
#include "game/race/engine_sound.h"
#include "game/settings/config.h"
#include "game/view/scene_billboards.h"
#include "game/view/scene_flaggers.h"
#include "game/view/scene_glare.h"
#include "game/view/scene_math.h"
#include "game/view/scene_objects.h"
#include "game/view/scene_riders.h"
#include "game/view/ui_frame.h"
#include "track/ground_update.h"
#include "track/line_store.h"
#include "track/terrain_draw.h"
#include "track/timing_gates.h"
#include "track/track_globals.h"
#include "track/track_lighting.h"
#include "track/track_objects.h"

#include <GL/gl.h>

#include <algorithm>
#include <cstring>

float listener_position[3] = {0.0f, 0.0f, 0.0f};
float listener_orientation[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};

namespace {

// Half the sky box's side: its corners stay inside the default far plane.
const float SKY_BOX = 2886.0f;

// Faces north, east, south, west, up: corners in box units, each drawn with
// the texture corners below (a texel in from the edge, so neighbouring
// faces meet without a seam of the clamped border).
const float SKY_FACES[5][4][3] = {
    {{-1, 1, -1}, {-1, -1, -1}, {1, -1, -1}, {1, 1, -1}}, {{1, 1, -1}, {1, -1, -1}, {1, -1, 1}, {1, 1, 1}},
    {{1, 1, 1}, {1, -1, 1}, {-1, -1, 1}, {-1, 1, 1}},     {{-1, 1, 1}, {-1, -1, 1}, {-1, -1, -1}, {-1, 1, -1}},
    {{-1, 1, 1}, {-1, 1, -1}, {1, 1, -1}, {1, 1, 1}},
};
const float SKY_TEX[4][2] = {
    {1.0f / 128, 1.0f / 128}, {1.0f / 128, 127.0f / 128}, {127.0f / 128, 127.0f / 128}, {127.0f / 128, 1.0f / 128}};

// The view mode `rider_draw` gets for the slot.
int view_mode(int slot, int highlighted)
{
    if (slot != highlighted)
        return 0;
    return cfg_hide_rider.value == CFG_YES ? 1 : 2;
}

void draw_sky()
{
    // The box has no floor: where the ground ends (past the world's edge,
    // seen from above) the clear colour shows, not what the last frame or
    // the menu left there.
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    if (g_settings.flat_shading)
        return;
    glDepthMask(GL_FALSE);
    glDisable(GL_BLEND);
    glDisable(GL_LIGHTING);
    glDisable(GL_ALPHA_TEST);
    glEnable(GL_TEXTURE_2D);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_DECAL);
    glColor4f(1, 1, 1, 1);
    glPushMatrix();
    glScalef(SKY_BOX, SKY_BOX, SKY_BOX);
    for (int f = 0; f < 5; f++) {
        glBindTexture(GL_TEXTURE_2D, sky_tex[f]);
        g_gl_caps.texture_changes++;
        glBegin(GL_QUADS);
        for (int k = 0; k < 4; k++) {
            glTexCoord2fv(SKY_TEX[k]);
            glVertex3fv(SKY_FACES[f][k]);
        }
        glEnd();
    }
    glPopMatrix();
    glDepthMask(GL_TRUE);
}

void set_light()
{
    const track_lighting_record& l = track_lighting;
    glEnable(GL_LIGHT0);
    glLightModeli(GL_LIGHT_MODEL_LOCAL_VIEWER, 1);
    const float global[4] = {l.global_ambient[0], l.global_ambient[1], l.global_ambient[2], 1.0f};
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, global);
    const float position[4] = {l.sun_vector[0], l.sun_vector[1], l.sun_vector[2], 0.0f};
    glLightfv(GL_LIGHT0, GL_POSITION, position);
    const float ambient[4] = {l.ambient[0], l.ambient[1], l.ambient[2], 1.0f};
    glLightfv(GL_LIGHT0, GL_AMBIENT, ambient);
    const float sun[4] = {l.sun_color[0], l.sun_color[1], l.sun_color[2], 1.0f};
    glLightfv(GL_LIGHT0, GL_DIFFUSE, sun);
    glLightfv(GL_LIGHT0, GL_SPECULAR, sun);
}

// A rider wholly outside the view is not sent through the drawing at all,
// unless the racing-line markers, which lie along the whole track, are
// drawn with him.
void draw_rider(int slot, int highlighted, const float eye[3], const float m[9])
{
    rider* r = g_race.rider_table[slot].r;
    if (g_settings.verbose == 2 || scene_rider_in_view(r, eye, m))
        rider_draw(r, view_mode(slot, highlighted), eye);
}

void draw_racing_lines(const float eye[3])
{
    if (!line_store)
        return;
    glDisable(GL_TEXTURE_2D);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glDepthMask(GL_FALSE);
    for (int k = 0; k < line_store_rows * LINE_SLOTS; k++) {
        const line_slot& s = line_store[k];
        if (s.point_count < 1 || !s.points)
            continue;
        glBegin(GL_LINE_STRIP);
        for (int i = 0; i < s.point_count; i++) {
            const line_point& p = s.points[i];
            float d[3] = {p.x - eye[0], p.y - eye[1], p.z - eye[2]};
            glColor4f(1, 1, 1, std::clamp(1.0f - 0.001f * scene_dot3(d, d), 0.0625f, 1.0f));
            glVertex3f(p.x, p.y, p.z);
        }
        glEnd();
    }
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
}

}  // namespace

void scene_render(const float P[3], const float M[9], double field_of_view, int highlighted)
{
    model_vertices_drawn = 0;
    model_triangles_drawn = 0;
    scene_billboards_drawn = 0;
    g_gl_caps.texture_changes = 0;
    g_gl_caps.shader_changes = 0;

    std::memcpy(listener_position, P, sizeof listener_position);
    std::memcpy(listener_orientation, M, sizeof listener_orientation);
    std::memcpy(scene_eye, P, sizeof scene_eye);
    engine_sound_set_listener(P, M);
    // A minimised window has nothing to draw into.
    if (screen_state.width <= 0 || screen_state.height <= 0)
        return;

    if (lap_first_count + lap_normal_count != 0) {
        scene_update_flaggers();
    }
    tex_anim_update(g_race.tick);

    terrain* t = track_terrain;
    for (int k = 0; k < 3; k++) {
        t->viewer[k] = P[k];
        t->view_dir[k] = -M[k * 3 + 2];
    }
    if (t->heights)
        ground_update(t);
    scene_set_projection(screen_state.width, screen_state.height, field_of_view);

    float gl[16] = {M[0], M[1], M[2], 0, M[3], M[4], M[5], 0, M[6], M[7], M[8], 0, 0, 0, 0, 1};
    glLoadIdentity();
    glMultMatrixf(gl);
    if (g_settings.shaders_on)
        shader_set_env_matrix(M);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_ALWAYS);
    draw_sky();
    bool fog = fog_density > 0.0f;
    if (fog)
        glEnable(GL_FOG);
    glTranslatef(-P[0], -P[1], -P[2]);
    set_light();
    if (t->heights)
        terrain_draw(t);

    glDepthFunc(GL_LEQUAL);
    glEnable(GL_ALPHA_TEST);
    glAlphaFunc(GL_GEQUAL, 0.75f);
    // Composing a ground texture turns face culling off for its own quads,
    // in any frame the ground update makes one: the riders' closed models
    // draw their back faces only to hide them, so culling is put back on
    // as start-up left it.
    glEnable(GL_CULL_FACE);
    int local = -1;
    for (int s = 0; s < RIDER_SLOTS && local < 0; s++)
        if (g_race.rider_table[s].r && g_race.rider_table[s].kind == RIDER_LOCAL)
            local = s;
    float alpha[RIDER_SLOTS];
    for (int s = 0; s < RIDER_SLOTS; s++) {
        alpha[s] = scene_rider_alpha(s, local);
        if (g_race.rider_table[s].r && alpha[s] >= 1.0f)
            draw_rider(s, highlighted, P, M);
    }
    scene_draw_track_objects(P);
    glDisable(GL_ALPHA_TEST);

    if (track_billboards.count > 0 && scene_order_billboards(P, M, cfg_billboard_optimize_lookahead) > 0)
        scene_draw_billboards(M);

    for (int s = 0; s < RIDER_SLOTS; s++) {
        if (!g_race.rider_table[s].r || alpha[s] >= 1.0f || alpha[s] <= 0.0f)
            continue;
        rider_draw_alpha = alpha[s];
        draw_rider(s, highlighted, P, M);
        rider_draw_alpha = 1.0f;
    }
    if (g_settings.shaders_on)
        shader_use(SHADER_FIXED);
    if (g_settings.verbose == 2)
        draw_racing_lines(P);
    if (fog)
        glDisable(GL_FOG);
    glLoadIdentity();
    glDepthFunc(GL_ALWAYS);
    scene_test_glare(P, M);
}
