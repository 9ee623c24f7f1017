// Ground textures drawn with OpenGL (the copy and framebuffer-object
// texture modes): the tile images of the area as quads, the decals over them
// as alpha-blended quads and the shading multiplied in from the low-detail
// textures; with terrain shaders a normal layer and a specular layer follow
// as two more textures for the ground's lighting shader. The drawing goes
// into the texture through the terrain's framebuffer object, or into the
// lower-left corner of the back buffer and is copied from there.
//
// Every layer is drawn into the square x, y in [-1, 1] at z = -1, which
// ground_gl_begin maps onto the tile_px x tile_px viewport: x along the
// tile columns of the area, y along its tile rows.
#pragma once

#include "track/terrain.h"

// 1 when decals over 256 ft are drawn cut into smaller quads (a driver that
// fails on big ones), 0 not, -1 until the first ground update decides.
extern int ati_x1270_workaround;

// Composes the colour layer into `colour` and, with terrain shaders, the
// normal and specular layers, over the area from tile (tx, tz) with n tiles
// per side; `target` is TERRAIN_TEX_COPY or TERRAIN_TEX_FBO, how the drawing
// reaches the textures.
void ground_gl_compose(terrain* t, texture_id colour, texture_id normal, texture_id specular, int tx, int tz, int n,
                       int target);

// Prepares drawing into one texture: viewport, projection, and in the
// framebuffer mode the texture attached. 0 when the framebuffer is not
// complete (said once; the composition then goes by the back buffer).
int ground_gl_begin(terrain* t, texture_id texture);

// Puts what was drawn into the texture (and its mip levels).
void ground_gl_finish(terrain* t, texture_id texture);

void ground_gl_draw_colour(terrain* t, int tx, int tz, int n);
void ground_gl_draw_normals(terrain* t, int tx, int tz, int n);
void ground_gl_draw_specular(terrain* t, int tx, int tz, int n);

// The decals over the area in one layer: 0 colour, 1 normal, 2 specular.
void ground_gl_draw_decals(terrain* t, int tx, int tz, int n, int layer);

// Binds the low-detail texture that holds the square of m cells from cell
// (cx, cz) and loads the current matrix (the texture matrix) so that texture
// coordinates -1 .. 1 span that square.
void ground_gl_bind_lowdetail(terrain* t, int cx, int cz, int m);

// Once after a load in the framebuffer mode: a framebuffer that cannot take
// a ground texture is said once and the terrain goes over to the copy mode,
// which uses the same textures. 1 when the mode stays.
int ground_gl_check_framebuffer(terrain* t);
