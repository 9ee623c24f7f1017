/*
 * Paints the ground's colour, normal and specular textures with OpenGL. Each picture goes through
 * the same three steps: begin sets the state and the render target, a draw function paints the
 * base and then the decals over it, and finish moves the result into the texture or detaches the
 * framebuffer. All three steps depend on s_target, which compose sets first and begin may switch
 * to the back buffer when the framebuffer is refused. Areas are given in tiles; a tile is two
 * cells wide, and the low-detail textures are addressed in cells.
 */
#include "track/ground_gl.h"

#include "core/game_globals.h"
#include "core/gl_caps.h"
#include "core/msg.h"
#include "core/shader.h"
#include "track/decal_grid.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cmath>

// Only the value 1 makes decal_quads cut up large decals; the initial -1 acts as off there.
int ati_x1270_workaround = -1;

namespace {

// Cells a low-detail texture covers, and its margin on every side.
constexpr int LOWDETAIL_CELLS = 384;
// Margins and middle add up to 64 + 384 + 64 = 512 texels, one for each cell, which gives the
// texel size below.
constexpr int LOWDETAIL_MARGIN = 64;
constexpr float LOWDETAIL_TEXEL = 1.0f / 512.0f;
// Decals beyond this size (feet) are cut up under the workaround.
constexpr float WORKAROUND_DECAL_SIZE = 256.0f;

// How the layer being drawn reaches its texture.
int s_target = TERRAIN_TEX_COPY;

// Without the multitexture entry point this does nothing and the current unit stays selected.
void activate_unit(int unit)
{
    if (gl_ext.glActiveTextureARB)
        gl_ext.glActiveTextureARB(GLenum(GL_TEXTURE0_ARB + unit));
}

// At z = -1 the frustum set up by ground_gl_begin shows exactly -1 to 1 both ways, so this square
// fills the whole viewport.
void full_square(float s0, float t0, float s1, float t1)
{
    glBegin(GL_QUADS);
    glTexCoord2f(s0, t0);
    glVertex3f(-1.0f, -1.0f, -1.0f);
    glTexCoord2f(s1, t0);
    glVertex3f(1.0f, -1.0f, -1.0f);
    glTexCoord2f(s1, t1);
    glVertex3f(1.0f, 1.0f, -1.0f);
    glTexCoord2f(s0, t1);
    glVertex3f(-1.0f, 1.0f, -1.0f);
    glEnd();
}

// Binds the low-detail texture over the area on the current unit and sets
// that unit's texture matrix for it; the modelview matrix stays current.
void lowdetail_matrix(terrain* t, int tx, int tz, int n)
{
    // ground_gl_bind_lowdetail loads whichever matrix is current, so the texture matrix has to be
    // selected first.
    glMatrixMode(GL_TEXTURE);
    ground_gl_bind_lowdetail(t, 2 * tx, 2 * tz, 2 * n);
    glMatrixMode(GL_MODELVIEW);
}

// Works on the active texture unit only. Without it, later texture coordinates on that unit would
// still be moved and scaled to the low-detail area.
void reset_texture_matrix()
{
    glMatrixMode(GL_TEXTURE);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
}

const decal* decal_at(const terrain* t, int index)
{
    return static_cast<const decal*>(truv_array_at(&t->decal_list, index));
}

// Layer 0 is colour, 1 is normals and any other value specular; a result of 0 makes
// ground_gl_draw_decals skip the decal in that layer.
texture_id decal_layer_texture(const decal* d, int layer)
{
    return layer == 0 ? d->texture : layer == 1 ? d->normal_texture : d->spec_texture;
}

// One decal quad, or O x O of them under the workaround.
void decal_quads(const decal* d, float F, float I, float ax, float ay, float bx, float by)
{
    int O = 1;
    if (ati_x1270_workaround == 1 && d->size > WORKAROUND_DECAL_SIZE) {
        O = 2;
        // Doubles the pieces per side until each is small enough: size 600 gives 300 with two,
        // still too large, then 150 with four, so 16 quads.
        while (d->size / float(O) > WORKAROUND_DECAL_SIZE)
            O *= 2;
    }
    // The corner for texture coordinate (0, 0) is the centre less both half sides; each vertex
    // then adds its share of the full sides, so the pieces meet without gaps.
    const float ox = F - ax - bx, oy = I - ay - by;
    const float inv = 1.0f / float(O);
    for (int k = 0; k < O; k++)
        for (int j = 0; j < O; j++) {
            const float s0 = float(j) * inv, s1 = float(j + 1) * inv;
            const float t0 = float(k) * inv, t1 = float(k + 1) * inv;
            const float st[4][2] = {{s0, t0}, {s1, t0}, {s1, t1}, {s0, t1}};
            for (const auto& c : st) {
                glTexCoord2f(c[0], c[1]);
                glVertex3f(ox + c[0] * 2.0f * ax + c[1] * 2.0f * bx, oy + c[0] * 2.0f * ay + c[1] * 2.0f * by, -1.0f);
            }
        }
}

}  // namespace

// Returns 0 when the framebuffer was refused. Drawing can still go on, since the back buffer is
// bound by then and ground_gl_finish will copy from it. The viewport, the matrices and the
// switched-off states stay as set here; finish restores only depth writes.
int ground_gl_begin(terrain* t, texture_id texture)
{
    glDepthMask(GL_FALSE);
    glDisable(GL_DEPTH_TEST);
    // Whatever the scene left on would end up in the ground's pictures.
    glDisable(GL_LIGHTING);
    glDisable(GL_FOG);
    glDisable(GL_CULL_FACE);
    glDisable(GL_ALPHA_TEST);
    glDisable(GL_SCISSOR_TEST);
    glViewport(0, 0, t->tile_px, t->tile_px);
    int ready = 1;
    if (s_target == TERRAIN_TEX_FBO) {
        gl_ext.glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, t->framebuffer);
        gl_ext.glFramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_TEXTURE_2D, GLuint(texture),
                                         0);
        const GLenum status = gl_ext.glCheckFramebufferStatusEXT(GL_FRAMEBUFFER_EXT);
        if (status != GL_FRAMEBUFFER_COMPLETE_EXT) {
            // The message is printed once per run, not for each texture.
            static bool said = false;
            if (!said)
                msg_printf("Framebuffer error %x\n", unsigned(status));
            said = true;
            // Back to the window's own buffer, so that what is drawn next can be copied from
            // there.
            gl_ext.glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
            // The back buffer serves for this texture and every later one.
            s_target = TERRAIN_TEX_COPY;
            // The terrain's mode follows, so code that looks at tex_mode also sees the copy path.
            if (t->tex_mode == TERRAIN_TEX_FBO)
                t->tex_mode = TERRAIN_TEX_COPY;
            ready = 0;
        }
    }
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // The near plane at 0.5 spans half a unit either way, so at distance 1 the view is one unit
    // either way; everything here is drawn at that depth.
    glFrustum(-0.5, 0.5, -0.5, 0.5, 0.5, 2.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    return ready;
}

void ground_gl_finish(terrain* t, texture_id texture)
{
    if (s_target == TERRAIN_TEX_FBO) {
        // The framebuffer is released before the mipmaps are made, so the texture is no longer
        // being rendered to when it is read.
        gl_ext.glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
        glBindTexture(GL_TEXTURE_2D, GLuint(texture));
        if (g_settings.ground_mipmaps && gl_ext.glGenerateMipmapEXT)
            gl_ext.glGenerateMipmapEXT(GL_TEXTURE_2D);
    } else {
        glBindTexture(GL_TEXTURE_2D, GLuint(texture));
        // Copies the lower left tile_px square, the same area the viewport covered, so nothing may
        // draw over it between begin and here.
        glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 0, 0, t->tile_px, t->tile_px);
    }
    glDepthMask(GL_TRUE);
}

void ground_gl_compose(terrain* t, texture_id colour, texture_id normal, texture_id specular, int tx, int tz, int n,
                       int target)
{
    // Must be set before the first begin, which picks the render target from it.
    s_target = target;
    ground_gl_begin(t, colour);
    ground_gl_draw_colour(t, tx, tz, n);
    ground_gl_finish(t, colour);
    // Normal and specular pictures are made only with terrain shaders; without them the shading is
    // multiplied into the colour picture instead.
    if (t->terrain_shaders) {
        ground_gl_begin(t, normal);
        ground_gl_draw_normals(t, tx, tz, n);
        ground_gl_finish(t, normal);
        ground_gl_begin(t, specular);
        ground_gl_draw_specular(t, tx, tz, n);
        ground_gl_finish(t, specular);
    }
    glBindTexture(GL_TEXTURE_2D, 0);
}

void ground_gl_draw_colour(terrain* t, int tx, int tz, int n)
{
    // Tiles in one row of the tilemap, the step from one row to the next.
    const int N = 1 << t->levels;
    const float d = float(2.0 / n);
    int bound = -1;
    glDisable(GL_BLEND);
    glEnable(GL_TEXTURE_2D);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_DECAL);
    glColor3f(1.0f, 1.0f, 1.0f);
    // Tiles that share an image go in one batch of quads; a block has 4096.
    bool open = false;
    for (int i = 0; i < n; i++)
        for (int j = 0; j < n; j++) {
            const int type = t->tilemap[(tz + i) * N + tx + j];
            if (t->tile_tex[type] != bound) {
                // A texture can't be bound between glBegin and glEnd, so the running batch is
                // closed before the change.
                if (open)
                    glEnd();
                bound = t->tile_tex[type];
                glBindTexture(GL_TEXTURE_2D, GLuint(bound));
                glBegin(GL_QUADS);
                open = true;
            }
            const float x0 = -1.0f + float(j) * d, x1 = -1.0f + float(j + 1) * d;
            const float y0 = -1.0f + float(i) * d, y1 = -1.0f + float(i + 1) * d;
            // Leaves out a sixteenth of the image at each edge: of a 64 texel image, texels 4 to
            // 60 are shown.
            glTexCoord2f(0.0625f, 0.0625f);
            glVertex3f(x0, y0, -1.0f);
            glTexCoord2f(0.9375f, 0.0625f);
            glVertex3f(x1, y0, -1.0f);
            glTexCoord2f(0.9375f, 0.9375f);
            glVertex3f(x1, y1, -1.0f);
            glTexCoord2f(0.0625f, 0.9375f);
            glVertex3f(x0, y1, -1.0f);
        }
    if (open)
        glEnd();
    // Tiles here and listed decals in ground_gl_draw_decals add to the same work count.
    t->ground_work += n * n;
    ground_gl_draw_decals(t, tx, tz, n, 0);
    // Comes after the decals so that they are shaded together with the tiles. A stored value of
    // 0.5 gives 2 * 0.5 * colour and leaves the picture unchanged.
    if (!t->terrain_shaders) {
        // Twice source times destination undoes the half intensity of the
        // stored shading.
        glEnable(GL_BLEND);
        glBlendFunc(GL_DST_COLOR, GL_SRC_COLOR);
        glEnable(GL_TEXTURE_2D);
        lowdetail_matrix(t, tx, tz, n);
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_DECAL);
        full_square(-1.0f, -1.0f, 1.0f, 1.0f);
        reset_texture_matrix();
    }
}

void ground_gl_draw_normals(terrain* t, int tx, int tz, int n)
{
    // The terrain's own normals first (the low-detail textures hold the
    // normal map with terrain shaders).
    glDisable(GL_BLEND);
    glEnable(GL_TEXTURE_2D);
    lowdetail_matrix(t, tx, tz, n);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_DECAL);
    full_square(-1.0f, -1.0f, 1.0f, 1.0f);
    reset_texture_matrix();

    // Each decal's normals tilted onto the base normal under it.
    shader_use(SHADER_TERRAIN_NORMALS);
    // Unit 1 holds the base normals while unit 0 is left free for the decals' own textures, which
    // ground_gl_draw_decals binds on the active unit.
    activate_unit(1);
    glEnable(GL_TEXTURE_2D);
    lowdetail_matrix(t, tx, tz, n);
    activate_unit(0);
    ground_gl_draw_decals(t, tx, tz, n, 1);
    activate_unit(1);
    glDisable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, 0);
    // Has to run while unit 1 is still active, as it resets only that unit's matrix.
    reset_texture_matrix();
    activate_unit(0);
    shader_use(SHADER_FIXED);
}

// The base is one flat colour, so texturing is off and the square's texture coordinates have no
// effect; the decals' specular textures are blended over it.
void ground_gl_draw_specular(terrain* t, int tx, int tz, int n)
{
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_BLEND);
    glColor3f(0.0f, 1.0f, 1.0f);
    full_square(0.0f, 0.0f, 0.0f, 0.0f);
    ground_gl_draw_decals(t, tx, tz, n, 2);
}

// Draws one layer of the decals over the square of n by n tiles that starts at tile (tx, tz). The
// query lists them by ascending index, so a later decal covers an earlier one. It may also list
// decals outside the area, whose quads are clipped away.
void ground_gl_draw_decals(terrain* t, int tx, int tz, int n, int layer)
{
    if (!t->decal_list.data)
        return;
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glEnable(GL_TEXTURE_2D);
    // Tiles to feet: two cells per tile, times the cell size.
    const float X0 = float(2 * tx) * t->cell_size, Z0 = float(2 * tz) * t->cell_size;
    const float X1 = float(2 * (tx + n)) * t->cell_size, Z1 = float(2 * (tz + n)) * t->cell_size;
    const growable_array* list = ground_decal_query(t, X0, Z0, X1, Z1);
    if (list->count == 0)
        return;
    t->ground_work += list->count;
    const float h = float(1.0 / double(X1 - X0));
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glColor3f(1.0f, 1.0f, 1.0f);
    texture_id bound = 0;
    bool open = false;
    for (int e = 0; e < list->count; e++) {
        const decal* d = decal_at(t, *static_cast<const int32_t*>(truv_array_at(list, e)));
        const texture_id tex = decal_layer_texture(d, layer);
        if (!tex)
            continue;
        // Only neighbours in the list share a batch; sorting by texture would change which decal
        // lies on top.
        if (tex != bound) {
            if (open)
                glEnd();
            glBindTexture(GL_TEXTURE_2D, GLuint(tex));
            bound = tex;
            glBegin(GL_QUADS);
            open = true;
        }
        // Feet to picture units: with an area 256 feet wide, h is 1/256 and a decal 64 feet from
        // the edge lands at 2 * 64 / 256 - 1 = -0.5.
        const float F = float(2.0f * h * (d->x - X0) - 1.0f);
        const float I = float(2.0f * h * (d->z - Z0) - 1.0f);
        // Half a side times the scale 2 * h is the full side times h, so no factor of 0.5 appears:
        // 32 feet in a 256 foot area give a half side of 0.125.
        const float ax = d->cos_angle * d->aspect * d->size * h, ay = -d->sin_angle * d->aspect * d->size * h;
        const float bx = d->sin_angle * d->size * h, by = d->cos_angle * d->size * h;
        decal_quads(d, F, I, ax, ay, bx, by);
    }
    if (open)
        glEnd();
}

// Sets up the current matrix so that -1 to 1 covers m cells from (cx, cz). The texture is chosen
// by the starting cell alone, and cells beyond its 384 are taken from its margin.
void ground_gl_bind_lowdetail(terrain* t, int cx, int cz, int m)
{
    const int lx = cx / LOWDETAIL_CELLS, lz = cz / LOWDETAIL_CELLS;
    const int last = t->lowdetail_count - 1;
    // The last column and row have a texel size of their own, so x and z are decided separately.
    const float scale_x = lx == last ? t->lowdetail_texel : LOWDETAIL_TEXEL;
    const float scale_z = lz == last ? t->lowdetail_texel : LOWDETAIL_TEXEL;
    // The half aims at texel centres. Cell 400 is cell 16 of texture 1, and with the margin its
    // coordinate is 80.5 / 512; for m = 128 the far edge is 208.5 / 512.
    const float s0 = float((float(cx % LOWDETAIL_CELLS + LOWDETAIL_MARGIN) + 0.5f) * scale_x);
    const float s1 = float((float(m + cx % LOWDETAIL_CELLS + LOWDETAIL_MARGIN) + 0.5f) * scale_x);
    const float t0 = float((float(cz % LOWDETAIL_CELLS + LOWDETAIL_MARGIN) + 0.5f) * scale_z);
    const float t1 = float((float(m + cz % LOWDETAIL_CELLS + LOWDETAIL_MARGIN) + 0.5f) * scale_z);
    glBindTexture(GL_TEXTURE_2D, GLuint(t->lowdetail_tex[lz * t->lowdetail_count + lx]));
    glLoadIdentity();
    // Centre plus or minus half the width: an input of -1 gives s0 and 1 gives s1.
    glTranslatef((s0 + s1) * 0.5f, (t0 + t1) * 0.5f, 0.0f);
    glScalef((s1 - s0) * 0.5f, (t1 - t0) * 0.5f, 1.0f);
}

// Tries the framebuffer with a throwaway texture of the tile size. Returns 1 if it works or there
// is nothing to test, and 0 after switching the terrain to copying.
int ground_gl_check_framebuffer(terrain* t)
{
    if (t->tex_mode != TERRAIN_TEX_FBO || !t->framebuffer)
        return 1;
    GLuint probe = 0;
    glGenTextures(1, &probe);
    glBindTexture(GL_TEXTURE_2D, probe);
    // The default filter expects mipmaps, which the probe doesn't have.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, t->tile_px, t->tile_px, 0, GL_RGB, GL_UNSIGNED_BYTE, nullptr);
    glBindTexture(GL_TEXTURE_2D, 0);
    gl_ext.glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, t->framebuffer);
    gl_ext.glFramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_TEXTURE_2D, probe, 0);
    const GLenum status = gl_ext.glCheckFramebufferStatusEXT(GL_FRAMEBUFFER_EXT);
    // The probe is detached before it is deleted, so the framebuffer keeps no reference to it.
    gl_ext.glFramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_TEXTURE_2D, 0, 0);
    gl_ext.glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
    glDeleteTextures(1, &probe);
    if (status == GL_FRAMEBUFFER_COMPLETE_EXT)
        return 1;
    msg_printf("Framebuffer error %x\n", unsigned(status));
    GLuint name = t->framebuffer;
    gl_ext.glDeleteFramebuffersEXT(1, &name);
    // With the name cleared and the mode changed, a further call returns at the first test.
    t->framebuffer = 0;
    t->tex_mode = TERRAIN_TEX_COPY;
    // From here on tiles are drawn in the back buffer, so their size is capped at 256 pixels;
    // smaller ones keep their size.
    t->tile_px = std::min(t->tile_px, 256);
    msg_print("Terrain texture rendering with CopyTexSubImage\n");
    return 0;
}
