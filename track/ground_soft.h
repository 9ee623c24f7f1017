// The software ground compositor: one ground texture composed on the CPU in
// the terrain's staging buffer (the tile images of its area, the decals
// rasterised over them, the shading multiplied in) and uploaded with its mip
// levels. The innermost runs are the fast spans of ground_mmx when that is
// on, else plain integer loops with 8-bit fractions.
//
// A texture area starts at tile (tx, tz) and has n tiles per side; the
// picture is tile_px x tile_px RGB pixels, rows of increasing z.
#pragma once

#include "track/terrain.h"

#include <cstdint>

// A point in pixels of the picture being composed.
struct ground_point {
    float x, y;
};

// Where the images come from: the terrain's own (the software mode), or the
// cached pictures of the GL mode's textures when a GL mode composes in
// software.
struct ground_soft_images {
    const uint8_t* const* tile_pixels;  // per tile type, RGBA chains, or null
    const int* tile_width;
    const int* tile_height;
    // The RGBA chain of decal `index`, or null when it has none.
    const uint8_t* (*decal_image)(const terrain* t, int index, int* width, int* height);
    int shade;  // multiply in the shading
};

// Composes and uploads the ground texture of the area into `texture`.
void ground_soft_compose(terrain* t, texture_id texture, int tx, int tz, int n);

// The same from other images.
void ground_soft_compose_from(terrain* t, texture_id texture, int tx, int tz, int n, const ground_soft_images* images);

// A picture of the per-vertex RGB values (V x V, as the normal map) over
// the area, filtered like the shading, uploaded into `texture`.
void ground_soft_compose_vertex_layer(terrain* t, texture_id texture, int tx, int tz, int n, const uint8_t* values);

// One colour over the whole texture.
void ground_soft_fill(terrain* t, texture_id texture, uint8_t r, uint8_t g, uint8_t b);

// The picture of the area without its upload (left in staging).
void ground_soft_compose_picture(terrain* t, int tx, int tz, int n, const ground_soft_images* images);

// Rasterises one textured quadrilateral into an R x R RGB picture. Corners
// and origin in pixels; the x step and the y step give the change of the
// texel coordinates (u along the image width, v along its height) per pixel
// right and per pixel down, so the texel coordinates at p are
// ((p - origin) . (x_step.x, y_step.x), (p - origin) . (x_step.y, y_step.y)).
void ground_soft_quad(uint8_t* dest, int R, const uint8_t* image, int w, int h, ground_point top, ground_point left,
                      ground_point bottom, ground_point right, ground_point origin, ground_point x_step,
                      ground_point y_step);

// The plain span loops of ground_soft_quad, for comparison with the fast
// ones.
void ground_plain_span_nearest(uint8_t* dest, int count, const uint8_t* image, int w, int h, int u, int v, int du,
                               int dv);
void ground_plain_span_bilinear(uint8_t* dest, int count, const uint8_t* image, int w, int h, int u, int v, int du,
                                int dv);
