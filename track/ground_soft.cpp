/*
 * Composes a ground picture on the CPU in the terrain's staging buffer and sends it to a texture.
 * The buffer is cleared, the tile images are copied in, the decals are blended over them in list
 * order and the shading is multiplied in last, so each stage works on what the one before it left.
 * Decals pass through a quad rasteriser that chooses the filter once per quad and hands each row
 * to a fast or a plain span. The upload builds the smaller mip levels behind the picture in the
 * same buffer, so a new composition overwrites the previous one.
 */
#include "track/ground_soft.h"

#include "core/game_globals.h"
#include "track/decal_grid.h"
#include "track/ground_mmx.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Texture coordinates in 16.16: truncated toward zero.
inline int fixed16(float v)
{
    // The test is written so that a NaN fails it too and takes the lower pin; converting a NaN or
    // a value beyond the range of int would be undefined. 1.5 gives 98304.
    const float f = v * 65536.0f;
    // Far outside any image: pinned, the spans clamp it to the border.
    if (!(f > -2.0e9f))
        return -2000000000;
    return f < 2.0e9f ? int(f) : 2000000000;
}

inline int floor_int(float v)
{
    // Rounds down for negative values as well, -0.3 to -1, where a plain cast would give 0 and
    // shift edges that lie left of or above the picture.
    return int(std::floor(v));
}

// The next smaller level of an RGBA chain.
inline const uint8_t* next_level(const uint8_t* pixels, int* w, int* h)
{
    // Levels lie packed one behind the other, 4 bytes per texel: from 8 x 4 the pointer moves on
    // 128 bytes to a 4 x 2 level. The caller must know that a smaller level exists.
    const uint8_t* next = pixels + size_t(4) * size_t(*w) * size_t(*h);
    *w = std::max(*w >> 1, 1);
    *h = std::max(*h >> 1, 1);
    return next;
}

inline void blend_plain(uint8_t* d, const uint8_t* c, int a)
{
    // The division truncates: alpha 128 with 200 over 100 is (25600 + 12700) / 255 = 150.
    for (int k = 0; k < 3; k++)
        d[k] = uint8_t((c[k] * a + d[k] * (255 - a)) / 255);
}

// Hands out the decal's own pixels without copying them; a null image makes draw_decals pass over
// the decal.
const uint8_t* own_decal_image(const terrain* t, int index, int* width, int* height)
{
    const decal* d = static_cast<const decal*>(truv_array_at(&t->decal_list, index));
    *width = d->image_width;
    *height = d->image_height;
    return d->image;
}

// Maps each tile to a rectangle of the picture and copies the nearest texel into the pixels whose
// centres fall inside it. Tile images are opaque here: their alpha is not read. A tile type
// without an image leaves its pixels as the clearing left them.
void draw_tiles(terrain* t, int tx, int tz, int n, const ground_soft_images* images)
{
    const int R = t->tile_px;
    const int N = 1 << t->levels;
    const float s = float(2.0 / n);
    uint8_t* staging = t->staging;
    for (int i = 0; i < n; i++)
        for (int j = 0; j < n; j++) {
            // The map is stored row by row in z, N tiles to a row. The index is not checked, so
            // the area has to lie inside the map.
            const int type = t->tilemap[(tz + i) * N + tx + j];
            const uint8_t* pixels = images->tile_pixels[type];
            if (!pixels)
                continue;
            int w = images->tile_width[type], h = images->tile_height[type];
            if (w < 1 || h < 1)
                continue;
            // The tile's edges are worked out in the square -1 .. 1 and then scaled to pixels.
            // With n = 8 and R = 256, column 3 runs from 96 to 128.
            const float x0 = float(((float(j) * s - 1.0f) + 1.0f) * float(R) * 0.5f);
            const float x1 = float(((float(j) * s - 1.0f) + s + 1.0f) * float(R) * 0.5f);
            const float y0 = float(((float(i) * s - 1.0f) + 1.0f) * float(R) * 0.5f);
            const float y1 = float(((float(i) * s - 1.0f) + s + 1.0f) * float(R) * 0.5f);
            // A pixel belongs to the tile when its centre is past the near edge and not past the
            // far one. Edges at 32 and 64 give pixels 32 to 63, and neighbouring tiles neither
            // overlap nor leave a gap.
            const int py0 = std::max(floor_int(y0 - 0.5f) + 1, 0);
            const int py1 = std::min(floor_int(y1 - 0.5f), R - 1);
            if (py0 >= R || py1 < 0)
                continue;
            // Only the middle 7/8 of the image is shown, leaving out 1/16 on every side. An image
            // 64 wide shows texels 4 to 60, and over 32 pixels that is a step of 1.75.
            float du = float(w) * 0.875f / (x1 - x0);
            float dv = float(h) * 0.875f / (y1 - y0);
            // Goes down a level while both steps exceed one texel per pixel, so a tile stretched
            // in one direction stays on the larger image. The step of 1.75 above becomes 0.875 on
            // the 32-texel level.
            while (w > 1 && h > 1 && du > 1.0f && dv > 1.0f) {
                pixels = next_level(pixels, &w, &h);
                du *= 0.5f;
                dv *= 0.5f;
            }
            const int px0 = std::max(floor_int(x0 - 0.5f) + 1, 0);
            const int px1 = std::min(floor_int(x1 - 0.5f), R - 1);
            if (px0 >= R || px1 < 0 || px1 < px0)
                continue;
            const int u0 = fixed16(float(float(w) * 0.0625f + (float(px0) + 0.5f - x0) * du));
            const int step = fixed16(du);
            for (int py = py0; py <= py1; py++) {
                int row = int(float(float(h) * 0.0625f + (float(py) + 0.5f - y0) * dv));
                row = std::clamp(row, 0, h - 1);
                const uint8_t* line = pixels + size_t(4) * size_t(row) * size_t(w);
                uint8_t* out = staging + 3 * (size_t(py) * R + px0);
                int u = u0;
                for (int px = px0; px <= px1; px++, u += step, out += 3) {
                    // The start is never negative, since the first pixel centre lies past x0, so
                    // only the upper end needs a limit.
                    const uint8_t* texel = line + 4 * std::min(u >> 16, w - 1);
                    out[0] = texel[0];
                    out[1] = texel[1];
                    out[2] = texel[2];
                }
            }
        }
    // Counts the tiles of the area, including those passed over for want of an image.
    t->ground_work += n * n;
}

void draw_decals(terrain* t, int tx, int tz, int n, const ground_soft_images* images)
{
    if (!t->decal_list.data || !images->decal_image)
        return;
    const int R = t->tile_px;
    // A tile is two cells wide, hence the factor of 2 from tile numbers to world units.
    const float X0 = 2.0f * float(tx) * t->cell_size, Z0 = 2.0f * float(tz) * t->cell_size;
    const float X1 = 2.0f * float(tx + n) * t->cell_size, Z1 = 2.0f * float(tz + n) * t->cell_size;
    const growable_array* list = ground_decal_query(t, X0, Z0, X1, Z1);
    t->ground_work += list->count;
    const float k = float(R) * (1.0f / (X1 - X0));
    for (int e = 0; e < list->count; e++) {
        // The query yields indices into decal_list, not decals. Its order is the drawing order: a
        // later entry covers an earlier one.
        const int index = *static_cast<const int32_t*>(truv_array_at(list, e));
        const decal* d = static_cast<const decal*>(truv_array_at(&t->decal_list, index));
        int w = 0, h = 0;
        const uint8_t* image = images->decal_image(t, index, &w, &h);
        if (!image || w < 1 || h < 1)
            continue;
        const float sn = d->sin_angle, cs = d->cos_angle;
        const ground_point c = {(d->x - X0) * k, (d->z - Z0) * k};
        // a and b are half the decal's width and height as vectors in pixels, turned by its angle.
        // The corners c - a - b, c + a - b, c + a + b and c - a + b go round the quad in order,
        // and the first one is where texel coordinates are 0, 0.
        const ground_point a = {d->aspect * d->size * k * cs * 0.5f, -d->aspect * d->size * k * sn * 0.5f};
        const ground_point b = {d->size * k * sn * 0.5f, d->size * k * cs * 0.5f};
        const ground_point corner[4] = {{c.x - a.x - b.x, c.y - a.y - b.y},
                                        {c.x + a.x - b.x, c.y + a.y - b.y},
                                        {c.x + a.x + b.x, c.y + a.y + b.y},
                                        {c.x - a.x + b.x, c.y - a.y + b.y}};
        const float along = d->aspect * d->size * k, across = d->size * k;
        // Change of (u, v) for one pixel to the right, and in ys for one pixel down: image size
        // over size in pixels, projected on the turned axes. At angle 0 an image 128 wide on 32
        // pixels gives xs = (4, 0).
        ground_point xs = {float(w) * cs / along, float(h) * sn / across};
        ground_point ys = {-float(w) * sn / along, float(h) * cs / across};
        if (w > 1 && h > 1)
            while (xs.x * xs.x + xs.y * xs.y >= 4.0f || ys.x * ys.x + ys.y * ys.y >= 4.0f) {
                image = next_level(image, &w, &h);
                xs = {xs.x * 0.5f, xs.y * 0.5f};
                ys = {ys.x * 0.5f, ys.y * 0.5f};
                if (w <= 1 || h <= 1)
                    break;
            }
        // The rasteriser wants the corners by position. The opposite of the topmost is taken as
        // the bottom and the remaining two are told apart by x. When two corners tie for the top
        // the first wins: at angle 0 that is corner 0, with corner 3 as left and corner 1 as
        // right.
        int top = 0;
        for (int q = 1; q < 4; q++)
            if (corner[q].y < corner[top].y)
                top = q;
        const int bottom = (top + 2) & 3;
        int left = (top + 1) & 3, right = (top + 3) & 3;
        if (corner[right].x < corner[left].x)
            std::swap(left, right);
        ground_soft_quad(t->staging, R, image, w, h, corner[top], corner[left], corner[bottom], corner[right],
                         corner[0], xs, ys);
    }
}

void shade_plain(uint8_t* out, int count, const uint8_t* shading, int V, int u, int v, int step)
{
    // Largest coordinate with an 8-bit fraction that still has a neighbour to the right and below.
    // For V = 257 it is 65535: column 255, fraction 255, neighbour 256.
    const int limit = V * 256 - 257;
    const int vv = std::min(v >> 8, limit);
    const int row = vv >> 8, fv = vv & 255;
    const size_t stride = size_t(3) * size_t(V);
    for (int px = 0; px < count; px++, u += step, out += 3) {
        const int uu = std::min(u >> 8, limit);
        const int col = uu >> 8, fu = uu & 255;
        const uint8_t* s00 = shading + size_t(row) * stride + 3 * size_t(col);
        const uint8_t* s10 = s00 + 3;
        const uint8_t* s01 = s00 + stride;
        const uint8_t* s11 = s01 + 3;
        const uint32_t w00 = uint32_t((256 - fu) * (256 - fv)), w10 = uint32_t(fu * (256 - fv));
        const uint32_t w01 = uint32_t((256 - fu) * fv), w11 = uint32_t(fu * fv);
        for (int c = 0; c < 3; c++) {
            // The weights add up to 65536, so S * out[c] is at most 65536 * 255 * 255 = 4261478400
            // and fits 32 bits. Shifting by 23 rather than 24 doubles the half-intensity shading:
            // 128 leaves a 200 at 200.
            const uint32_t S = w00 * s00[c] + w10 * s10[c] + w01 * s01[c] + w11 * s11[c];
            out[c] = uint8_t(std::min((S * out[c]) >> 23, 255u));
        }
    }
}

void shade(terrain* t, int tx, int tz, int n)
{
    const int R = t->tile_px;
    const int V = t->verts_per_side;
    // One tile is two cells, 131072 in 16.16. With n = 8 and R = 256 the step is 4096, a sixteenth
    // of a cell. Samples start on the area's edge with no half-pixel offset, so the last one stays
    // short of the far edge.
    const int step = (n * 131072) / R;
    for (int py = 0; py < R; py++) {
        const int v = tz * 131072 + py * step;
        const int u = tx * 131072;
        uint8_t* out = t->staging + size_t(3) * size_t(py) * size_t(R);
        if (ground_mmx)
            ground_span_modulate(out, R, t->shading, V, u, v, step);
        else
            shade_plain(out, R, t->shading, V, u, v, step);
    }
}

void upload(terrain* t, texture_id texture)
{
    int side = t->tile_px;
    uint8_t* level = t->staging;
    glBindTexture(GL_TEXTURE_2D, GLuint(texture));
    // RGB rows are packed without padding, and a 2-pixel row takes 6 bytes; with the default
    // alignment of 4 OpenGL would read them askew. The default is put back at the end.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, side, side, GL_RGB, GL_UNSIGNED_BYTE, level);
    for (int mip = 1; side > 1 && g_settings.ground_mipmaps; mip++) {
        const int half = side >> 1;
        // The next level is written directly behind this one, so staging needs room for about 4/3
        // of the picture when mipmaps are on.
        uint8_t* next = level + size_t(3) * size_t(side) * size_t(side);
        for (int y = 0; y < half; y++)
            for (int x = 0; x < half; x++)
                for (int c = 0; c < 3; c++) {
                    const uint8_t* p = level + 3 * (size_t(2 * y) * side + 2 * x) + c;
                    const size_t row = size_t(3) * size_t(side);
                    // Mean of a 2 x 2 square, rounded down; p + 3 is the pixel to the right and p
                    // + row the one below.
                    next[3 * (size_t(y) * half + x) + c] = uint8_t((p[0] + p[3] + p[row] + p[row + 3]) >> 2);
                }
        level = next;
        side = half;
        glTexSubImage2D(GL_TEXTURE_2D, mip, 0, 0, side, side, GL_RGB, GL_UNSIGNED_BYTE, level);
    }
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glBindTexture(GL_TEXTURE_2D, 0);
}

}  // namespace

void ground_plain_span_nearest(uint8_t* dest, int count, const uint8_t* image, int w, int h, int u, int v, int du,
                               int dv)
{
    for (int k = 0; k < count; k++, dest += 3, u += du, v += dv) {
        const int col = u < 0 ? 0 : std::min(u >> 16, w - 1);
        const int row = v < 0 ? 0 : std::min(v >> 16, h - 1);
        const uint8_t* texel = image + 4 * (size_t(row) * w + col);
        const int a = texel[3];
        if (a == 255) {
            dest[0] = texel[0];
            dest[1] = texel[1];
            dest[2] = texel[2];
        } else if (a != 0) {
            blend_plain(dest, texel, a);
        }
    }
}

void ground_plain_span_bilinear(uint8_t* dest, int count, const uint8_t* image, int w, int h, int u, int v, int du,
                                int dv)
{
    // A side of one texel has no neighbour: the texel stands in for it.
    const int x_max = std::max(w * 256 - 257, 0);
    const int y_max = std::max(h * 256 - 257, 0);
    for (int k = 0; k < count; k++, dest += 3, u += du, v += dv) {
        const int uc = u - 32768, vc = v - 32768;
        const int x = uc < 0 ? 0 : std::min(uc >> 8, x_max);
        const int y = vc < 0 ? 0 : std::min(vc >> 8, y_max);
        const int col = x >> 8, row = y >> 8;
        const int col1 = std::min(col + 1, w - 1), row1 = std::min(row + 1, h - 1);
        const int fx = x & 255, fy = y & 255;
        const uint32_t w00 = uint32_t((256 - fx) * (256 - fy)), w10 = uint32_t(fx * (256 - fy));
        const uint32_t w01 = uint32_t((256 - fx) * fy), w11 = uint32_t(fx * fy);
        const uint8_t* t00 = image + 4 * (size_t(row) * w + col);
        const uint8_t* t10 = image + 4 * (size_t(row) * w + col1);
        const uint8_t* t01 = image + 4 * (size_t(row1) * w + col);
        const uint8_t* t11 = image + 4 * (size_t(row1) * w + col1);
        uint8_t c[3];
        for (int q = 0; q < 3; q++)
            c[q] = uint8_t((w00 * t00[q] + w10 * t10[q] + w01 * t01[q] + w11 * t11[q]) >> 16);
        const uint32_t A = w00 * t00[3] + w10 * t10[3] + w01 * t01[3] + w11 * t11[3];
        // The weights add up to 65536, so the top value 255 comes out only when every texel with a
        // nonzero weight is opaque. Below 65536 the alpha rounds down to 0 and the pixel is left
        // alone.
        if ((A >> 16) == 255) {
            dest[0] = c[0];
            dest[1] = c[1];
            dest[2] = c[2];
        } else if (A > 65535) {
            blend_plain(dest, c, int(A >> 16));
        }
    }
}

// Walks the pixel rows between the top and bottom corners, finds where the left and right edges
// cross each row's centre line and blends that run. Rows and runs are clipped to the picture, so
// the corners may lie outside it.
void ground_soft_quad(uint8_t* dest, int R, const uint8_t* image, int w, int h, ground_point T, ground_point L,
                      ground_point B, ground_point Rt, ground_point origin, ground_point xs, ground_point ys)
{
    const int py0 = std::max(floor_int(T.y - 0.5f) + 1, 0);
    const int py1 = std::min(floor_int(B.y - 0.5f), R - 1);
    if (py0 >= R || py1 < 0)
        return;
    // Filters when the image is magnified along at least one picture axis, that is when a step is
    // shorter than one texel.
    const bool bilinear = xs.x * xs.x + xs.y * xs.y < 1.0f || ys.x * ys.x + ys.y * ys.y < 1.0f;
    auto slope = [](ground_point a, ground_point b) {
        const float dy = b.y - a.y;
        // A level edge has no slope, and 0 avoids the division. An upright quad needs this: its
        // top edge joins T and Rt at the same height.
        return dy == 0.0f ? 0.0f : (b.x - a.x) * float(1.0f / dy);
    };
    const float left_upper = slope(T, L), left_lower = slope(L, B);
    const float right_upper = slope(T, Rt), right_lower = slope(Rt, B);
    const int du = fixed16(xs.x), dv = fixed16(xs.y);
    for (int py = py0; py <= py1; py++) {
        const float yc = float(py) + 0.5f;
        // Above the side corner the run follows the edge from T, from there on the edge to B. For
        // an upright square from (10, 20) to (30, 40), T is (10, 20) and Rt is (30, 20): row 20
        // already uses the lower right edge, lx is 10, rx is 30 and pixels 10 to 29 are filled.
        const float lx = L.y - 0.5f > float(py) ? T.x + (yc - T.y) * left_upper : L.x + (yc - L.y) * left_lower;
        const float rx = float(py) >= Rt.y - 0.5f ? Rt.x + (yc - Rt.y) * right_lower : T.x + (yc - T.y) * right_upper;
        const int I = std::max(floor_int(lx - 0.5f) + 1, 0);
        const int K = std::min(floor_int(rx - 0.5f), R - 1);
        if (I >= R || K < 0 || K < I)
            continue;
        // Measured from the first pixel after clipping and computed afresh for each row, so
        // rounding of the fixed-point steps builds up along one run at most.
        const float ox = float(I) + 0.5f - origin.x, oy = yc - origin.y;
        const int u = fixed16(float(ox * xs.x + float(oy * ys.x)));
        const int v = fixed16(float(ox * xs.y + float(oy * ys.y)));
        uint8_t* out = dest + 3 * (size_t(py) * R + I);
        const int count = K - I + 1;
        if (ground_mmx) {
            if (bilinear)
                ground_span_blend_bilinear(out, count, image, w, h, u, v, du, dv);
            else
                ground_span_blend_nearest(out, count, image, w, h, u, v, du, dv);
        } else if (bilinear) {
            ground_plain_span_bilinear(out, count, image, w, h, u, v, du, dv);
        } else {
            ground_plain_span_nearest(out, count, image, w, h, u, v, du, dv);
        }
    }
}

void ground_soft_compose_picture(terrain* t, int tx, int tz, int n, const ground_soft_images* images)
{
    const int R = t->tile_px;
    // Black remains wherever no tile image is drawn. The shading comes last so that it falls on
    // the decals as well as on the tiles.
    std::memset(t->staging, 0, size_t(3) * size_t(R) * size_t(R));
    draw_tiles(t, tx, tz, n, images);
    draw_decals(t, tx, tz, n, images);
    if (images->shade)
        shade(t, tx, tz, n);
}

void ground_soft_compose_from(terrain* t, texture_id texture, int tx, int tz, int n, const ground_soft_images* images)
{
    ground_soft_compose_picture(t, tx, tz, n, images);
    upload(t, texture);
}

void ground_soft_compose_vertex_layer(terrain* t, texture_id texture, int tx, int tz, int n, const uint8_t* values)
{
    const int R = t->tile_px;
    const int V = t->verts_per_side;
    // The same grid positions as in shade_plain, but the filtered value replaces the pixel and is
    // not doubled. Every pixel is written, so staging needs no clearing.
    const int step = (n * 131072) / R;
    const int limit = V * 256 - 257;
    const size_t stride = size_t(3) * size_t(V);
    uint8_t* out = t->staging;
    for (int py = 0; py < R; py++) {
        const int vv = std::min((tz * 131072 + py * step) >> 8, limit);
        const int row = vv >> 8, fv = vv & 255;
        for (int px = 0; px < R; px++, out += 3) {
            const int uu = std::min((tx * 131072 + px * step) >> 8, limit);
            const int col = uu >> 8, fu = uu & 255;
            const uint8_t* s00 = values + size_t(row) * stride + 3 * size_t(col);
            const uint8_t* s01 = s00 + stride;
            for (int c = 0; c < 3; c++)
                out[c] = uint8_t(((256 - fu) * (256 - fv) * s00[c] + fu * (256 - fv) * s00[c + 3] +
                                  (256 - fu) * fv * s01[c] + fu * fv * s01[c + 3]) >>
                                 16);
        }
    }
    upload(t, texture);
}

void ground_soft_fill(terrain* t, texture_id texture, uint8_t r, uint8_t g, uint8_t b)
{
    const int R = t->tile_px;
    for (size_t k = 0; k < size_t(R) * size_t(R); k++) {
        t->staging[3 * k] = r;
        t->staging[3 * k + 1] = g;
        t->staging[3 * k + 2] = b;
    }
    // Goes through the usual upload so that the smaller levels take the colour too; the mean of
    // four equal bytes is that byte.
    upload(t, texture);
}

void ground_soft_compose(terrain* t, texture_id texture, int tx, int tz, int n)
{
    const ground_soft_images own = {t->tile_pixels, t->tile_width, t->tile_height, own_decal_image, 1};
    ground_soft_compose_from(t, texture, tx, tz, n, &own);
}
