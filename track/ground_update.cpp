/*
 * Keeps the ground textures in step with the viewer and with changes to the ground, spreading the
 * work over updates. Every clip level has a 4 x 4 window of textures that moves with the viewer,
 * and blocks of 64 x 64 tiles cover the terrain at fixed places. An update composes the blocks
 * marked -1, shifts the windows, and then composes one missing window texture or, if none is
 * missing, the texture with the oldest change stamp. Composition goes to OpenGL or to the CPU
 * according to the texture mode and the window size. The low-detail textures are refreshed by a
 * separate call that works through their dirty bits.
 */
#include "track/ground_update.h"

#include "core/game_globals.h"
#include "core/gl_caps.h"
#include "core/msg.h"
#include "core/tex_manager.h"
#include "platform/truv_log.h"
#include "platform/truv_window.h"
#include "track/ground_dirty.h"
#include "track/ground_gl.h"
#include "track/ground_soft.h"
#include "track/terrain_draw.h"

#include <GL/gl.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <string>

namespace {

// A low-detail texture has one texel per cell: 384 cells plus a margin of 64 on both sides make
// the 512 of the largest size.
constexpr int LOWDETAIL_CELLS = 384;
constexpr int LOWDETAIL_MARGIN = 64;
constexpr int LOWDETAIL_MAX_PX = 512;
constexpr int BLOCK_TILES = 64;

inline int blocks_per_side(const terrain* t)
{
    // With 6 levels the terrain is one block, with 8 it is 4 x 4. Below 6 there are none, and the
    // loops over blocks do not run.
    return t->levels >= 6 ? 1 << (t->levels - 6) : 0;
}

// Stops at the cap even if n is larger: 300 gives 512, and so does 640 with a cap of 512. The cap
// has to be a power of two to be kept exactly.
int pow2_at_least(int n, int cap)
{
    int p = 1;
    while (p < n && p < cap)
        p <<= 1;
    return p;
}

// The pictures of the GL mode's tile and decal textures, for composing in
// software where the back buffer cannot serve.
struct soft_sources {
    const uint8_t* pixels[TERRAIN_MAX_TILE_TYPES] = {};
    int width[TERRAIN_MAX_TILE_TYPES] = {};
    int height[TERRAIN_MAX_TILE_TYPES] = {};
};

// Refilled for every software composition of a GL mode; the image table handed to the compositor
// points into it for the length of that call.
soft_sources s_sources;

const uint8_t* cached_picture(texture_id id, int* width, int* height)
{
    const char* name = id ? tex_name(id) : nullptr;
    unsigned char* pixels = nullptr;
    // Null stands for a texture without a name or a picture that fails to load; the compositor
    // then passes over that tile or decal.
    if (!name || !tex_load_image(name, &pixels, width, height))
        return nullptr;
    return pixels;
}

const uint8_t* decal_picture(const terrain* t, int index, int* width, int* height)
{
    const decal* d = static_cast<const decal*>(truv_array_at(&t->decal_list, index));
    return cached_picture(d->texture, width, height);
}

// A GL mode's texture composed on the CPU: the pictures come from the image
// cache under the textures' names.
void compose_in_software(terrain* t, texture_id colour, texture_id normal, texture_id specular, int tx, int tz, int n)
{
    for (int k = 0; k < t->tile_count; k++)
        s_sources.pixels[k] = cached_picture(t->tile_tex[k], &s_sources.width[k], &s_sources.height[k]);
    // With terrain shaders the colour layer stays unshaded, because the lighting comes from the
    // normal layer at drawing time. The normal and specular layers made here carry no decals.
    const ground_soft_images images = {s_sources.pixels, s_sources.width, s_sources.height, decal_picture,
                                       t->terrain_shaders ? 0 : 1};
    ground_soft_compose_from(t, colour, tx, tz, n, &images);
    if (t->terrain_shaders) {
        ground_soft_compose_vertex_layer(t, normal, tx, tz, n, t->normal_map);
        ground_soft_fill(t, specular, 0, 255, 255);
    }
}

// How a texture reaches its object in the copy mode: the back buffer's
// corner must hold a whole texture, else a framebuffer object (made for
// it) or the CPU serves.
int copy_mode_target(terrain* t)
{
    // Asked anew for every texture, so the copy mode comes back once the window is large enough
    // again. Without a window the back buffer is assumed to do.
    if (!game_window || (game_window->client_width >= t->tile_px && game_window->client_height >= t->tile_px))
        return TERRAIN_TEX_COPY;
    static bool said = false;
    // The framebuffer object is made once and kept in the terrain; later calls find it there.
    if (!t->framebuffer && g_gl_caps.framebuffer_object && gl_ext.glGenFramebuffersEXT) {
        GLuint name = 0;
        gl_ext.glGenFramebuffersEXT(1, &name);
        t->framebuffer = name;
    }
    const int target = t->framebuffer ? TERRAIN_TEX_FBO : TERRAIN_TEX_SOFT;
    if (!said)
        msg_printf("Window smaller than the ground textures (%dx%d, textures %d): composing them %s\n",
                   game_window->client_width, game_window->client_height, t->tile_px,
                   target == TERRAIN_TEX_FBO ? "with framebuffer objects" : "in software");
    said = true;
    return target;
}

void compose_clip(terrain* t, int b, int r, int c, int x0, int z0)
{
    // Window origins count in textures of their level, and one texture spans 1 << b tiles. At
    // level 3 with x0 = 5, column 2 starts at tile 56 and covers 8.
    ground_compose(t, t->clip_tex[b][r][c], t->clip_norm_tex[b][r][c], t->clip_spec_tex[b][r][c], (x0 + c) << b,
                   (z0 + r) << b, 1 << b);
}

void compose_block(terrain* t, int bx, int bz)
{
    const int k = bz * blocks_per_side(t) + bx;
    ground_compose(t, t->block_tex[k], t->block_norm_tex ? t->block_norm_tex[k] : 0,
                   t->block_spec_tex ? t->block_spec_tex[k] : 0, BLOCK_TILES * bx, BLOCK_TILES * bz, BLOCK_TILES);
}

// Moves the level-b window from the old origin to the new one: names rotate
// with their pictures, states shift, entering positions are not ready.
void move_window(terrain* t, int b, int dx, int dz)
{
    if (dx == 0 && dz == 0)
        return;
    const int shaders = t->terrain_shaders;
    texture_id colour[4][4], normal[4][4], specular[4][4];
    int ready[4][4], dirty[4][4];
    std::memcpy(colour, t->clip_tex[b], sizeof colour);
    std::memcpy(normal, t->clip_norm_tex[b], sizeof normal);
    std::memcpy(specular, t->clip_spec_tex[b], sizeof specular);
    std::memcpy(ready, t->clip_ready[b], sizeof ready);
    std::memcpy(dirty, t->clip_dirty[b], sizeof dirty);
    for (int r = 0; r < 4; r++)
        for (int c = 0; c < 4; c++) {
            // Position c now shows what position c + dx showed before. The & 3 wraps the index,
            // also for negative steps, so the names are only rearranged and none is lost. With dx
            // = 1, column 0 takes over old column 1, and column 3 gets the texture of old column 0
            // to be composed anew.
            const int sr = (r + dz) & 3, sc = (c + dx) & 3;
            t->clip_tex[b][r][c] = colour[sr][sc];
            if (shaders) {
                t->clip_norm_tex[b][r][c] = normal[sr][sc];
                t->clip_spec_tex[b][r][c] = specular[sr][sc];
            }
            // The wide type keeps the sum from overflowing when the old origin was the reset value
            // and the step is huge; then nothing is kept.
            const long long rr = (long long)r + dz, cc = (long long)c + dx;
            const bool kept = rr >= 0 && rr <= 3 && cc >= 0 && cc <= 3;
            t->clip_ready[b][r][c] = kept ? ready[rr][cc] : 0;
            t->clip_dirty[b][r][c] = kept ? dirty[rr][cc] : 0;
        }
}

void decide_workaround()
{
    // -1 means undecided, so the renderer is looked at once and a value set beforehand stands.
    if (ati_x1270_workaround != -1)
        return;
    ati_x1270_workaround = ground_renderer_needs_workaround(g_gl_caps.renderer);
    if (ati_x1270_workaround)
        truv_log("Working around ATI Radeon X1270 bug\n");
}

// The oldest stamped texture, or nothing: finer levels, rows and columns
// first, blocks last; the first found wins a tie.
void redraw_oldest(terrain* t, const int x0[], const int z0[])
{
    int best = INT_MAX;
    int best_b = -1, best_r = 0, best_c = 0, best_block = -1;
    for (int b = std::max(g_settings.ground_min_level, 0); b < TERRAIN_CLIP_LEVELS; b++)
        for (int r = 0; r < 4; r++)
            for (int c = 0; c < 4; c++) {
                // Stamps above 0 mark a change waiting to be drawn, and a smaller stamp is an
                // older one. The strict comparison gives a tie to the texture found first.
                const int s = t->clip_dirty[b][r][c];
                if (s > 0 && s < best) {
                    best = s;
                    best_b = b;
                    best_r = r;
                    best_c = c;
                }
            }
    const int per_side = blocks_per_side(t);
    for (int k = 0; k < per_side * per_side; k++) {
        const int s = t->block_dirty[k];
        if (s > 0 && s < best) {
            best = s;
            best_block = k;
        }
    }
    // best_block is set only when a block's stamp is older than that of every window texture
    // scanned, so it goes first.
    if (best_block >= 0) {
        t->block_dirty[best_block] = 0;
        compose_block(t, best_block % per_side, best_block / per_side);
    } else if (best_b >= 0) {
        t->clip_ready[best_b][best_r][best_c] = 1;
        t->clip_dirty[best_b][best_r][best_c] = 0;
        compose_clip(t, best_b, best_r, best_c, x0[best_b], z0[best_b]);
    }
}

void rebuild_lowdetail(terrain* t, int k)
{
    const int c = t->lowdetail_count;
    const int lx = k % c, lz = k / c;
    const int cells = 2 << t->levels;
    const int V = t->verts_per_side;
    ground_mark_textures(t, lx * LOWDETAIL_CELLS, lz * LOWDETAIL_CELLS, lx * LOWDETAIL_CELLS + LOWDETAIL_CELLS,
                         lz * LOWDETAIL_CELLS + LOWDETAIL_CELLS);
    // The last column and row may need less than the full size. With 512 cells, lx = 0 asks for
    // 640 and gets 512, while lx = 1 asks for 128 + 128 and gets 256.
    const int width = pow2_at_least(cells - LOWDETAIL_CELLS * lx + 2 * LOWDETAIL_MARGIN, LOWDETAIL_MAX_PX);
    const int height = pow2_at_least(cells - LOWDETAIL_CELLS * lz + 2 * LOWDETAIL_MARGIN, LOWDETAIL_MAX_PX);
    const uint8_t* source = t->terrain_shaders ? t->normal_map : t->shading;
    uint8_t* out = t->staging;
    for (int py = 0; py < height; py++) {
        // The picture starts 64 cells before the square. Where that lies outside the terrain the
        // border values repeat: for lz = 0, rows 0 to 64 all read row 0 of the grid.
        const int j = std::clamp(LOWDETAIL_CELLS * lz - LOWDETAIL_MARGIN + py, 0, cells);
        for (int px = 0; px < width; px++, out += 3) {
            const int i = std::clamp(LOWDETAIL_CELLS * lx - LOWDETAIL_MARGIN + px, 0, cells);
            std::memcpy(out, source + 3 * (size_t(j) * V + i), 3);
        }
    }
    glBindTexture(GL_TEXTURE_2D, GLuint(t->lowdetail_tex[k]));
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, t->staging);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
}

}  // namespace

int ground_renderer_needs_workaround(const char* renderer)
{
    // Matches the name anywhere in the renderer string; a null string counts as no match.
    return renderer && std::strstr(renderer, "ATI Radeon X1270") ? 1 : 0;
}

void ground_compose(terrain* t, texture_id colour, texture_id normal, texture_id specular, int tx, int tz, int n)
{
    // The software mode has a colour layer only; the normal and specular names are not used.
    if (t->tex_mode == TERRAIN_TEX_SOFT) {
        ground_soft_compose(t, colour, tx, tz, n);
        return;
    }
    const int target = t->tex_mode == TERRAIN_TEX_COPY ? copy_mode_target(t) : t->tex_mode;
    if (target == TERRAIN_TEX_SOFT)
        compose_in_software(t, colour, normal, specular, tx, tz, n);
    else
        ground_gl_compose(t, colour, normal, specular, tx, tz, n, target);
}

void ground_update(terrain* t)
{
    decide_workaround();
    const int L = t->levels;
    int old_x0[TERRAIN_CLIP_LEVELS], old_z0[TERRAIN_CLIP_LEVELS];
    // The old origins must be taken before viewer_cell is overwritten below. After a reset they
    // are set far away, so that move_window keeps no picture.
    const bool reset = t->viewer_cell[0] <= TERRAIN_VIEWER_CELL_RESET;
    for (int b = 0; b < TERRAIN_CLIP_LEVELS; b++) {
        old_x0[b] = reset ? TERRAIN_VIEWER_CELL_RESET : terrain_clip_origin(t->viewer_cell[0], b, L);
        old_z0[b] = reset ? TERRAIN_VIEWER_CELL_RESET : terrain_clip_origin(t->viewer_cell[1], b, L);
    }

    const int per_side = blocks_per_side(t);
    for (int bz = 0; bz < per_side; bz++)
        for (int bx = 0; bx < per_side; bx++)
            if (t->block_dirty[bz * per_side + bx] == -1) {
                compose_block(t, bx, bz);
                t->block_dirty[bz * per_side + bx] = 0;
            }

    // Set to 0 after the blocks, so the count covers just the composition that follows.
    t->ground_work = 0;
    const float inv_cell = 1.0f / t->cell_size;
    // Rounded down, so that a viewer at -0.5 cells is in cell -1 and not in cell 0.
    t->viewer_cell[0] = int(std::floor(t->viewer[0] * inv_cell));
    t->viewer_cell[1] = int(std::floor(t->viewer[2] * inv_cell));

    int x0[TERRAIN_CLIP_LEVELS], z0[TERRAIN_CLIP_LEVELS];
    for (int b = TERRAIN_CLIP_LEVELS - 1; b >= 0; b--) {
        x0[b] = terrain_clip_origin(t->viewer_cell[0], b, L);
        z0[b] = terrain_clip_origin(t->viewer_cell[1], b, L);
        move_window(t, b, x0[b] - old_x0[b], z0[b] - old_z0[b]);
    }

    // Coarse levels come first, since their textures cover the most ground. The return after one
    // texture limits the work of an update, and stamped textures wait until no window position is
    // missing.
    for (int b = TERRAIN_CLIP_LEVELS - 1; b >= std::max(g_settings.ground_min_level, 0); b--)
        for (int r = 0; r < 4; r++)
            for (int c = 0; c < 4; c++)
                if (!t->clip_ready[b][r][c]) {
                    // Any pending stamp is dropped, because the new picture already includes the
                    // change.
                    t->clip_dirty[b][r][c] = 0;
                    t->clip_ready[b][r][c] = 1;
                    compose_clip(t, b, r, c, x0[b], z0[b]);
                    return;
                }
    redraw_oldest(t, x0, z0);
}

void ground_refresh_lowdetail(terrain* t, int count)
{
    if (t->tex_mode == TERRAIN_TEX_SOFT || !t->lowdetail_tex || t->lowdetail_count <= 0)
        return;
    const int total = t->lowdetail_count * t->lowdetail_count;
    // A count of 0 asks for all of them.
    if (count == 0)
        count = total;
    int rebuilt = 0;
    // Ends after one full round even if fewer than count were dirty. The cursor stays in the
    // terrain, so the next call goes on where this one stopped and no texture is starved.
    for (int examined = 0; examined < total && rebuilt < count; examined++) {
        const int k = t->lowdetail_cursor;
        t->lowdetail_cursor = k + 1 >= total ? 0 : k + 1;
        uint8_t& byte = t->lowdetail_dirty[k >> 3];
        // One bit per texture: number 13 is bit 5 of byte 1.
        const uint8_t bit = uint8_t(1u << (k & 7));
        if (!(byte & bit))
            continue;
        byte = uint8_t(byte & ~bit);
        rebuild_lowdetail(t, k);
        rebuilt++;
    }
    glBindTexture(GL_TEXTURE_2D, 0);
}
