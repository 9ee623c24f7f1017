/*
 * Changes heights in a round patch and brings the stored lighting back in line with them. A deform
 * writes the heights first, then relights a slightly larger square, which also flags the ground
 * textures over it, and last raises the version. Relighting reads the heights, the shadows and the
 * global sun and ambient light, so it can also run alone after another change of heights.
 */
#include "track/terrain_deform.h"

#include "track/ground_dirty.h"
#include "track/terrain_query.h"
#include "track/track_lighting.h"

#include <algorithm>
#include <cmath>

namespace {

// Truncation toward zero into a byte range; not-a-number counts as 0.
inline int trunc_clamped(float v, int lo, int hi)
{
    if (std::isnan(v))
        return std::clamp(0, lo, hi);
    if (!(v > float(lo)))
        return lo;
    if (v >= float(hi))
        return hi;
    return int(v);
}

inline float clamp_radius(float radius, float world_size)
{
    if (!(radius > 0.0f))
        return 0.0f;
    return radius < world_size ? radius : world_size;
}

// A centre grid coordinate as far out as `reach` cells beyond the grid
// touches no vertex and relights the same clamped border as any farther
// one, so far-off centres are pulled in before they become an index.
inline float pull_in(float f, float reach)
{
    return std::clamp(f, -reach, reach);
}

void relight_vertex(terrain* t, int i, int j)
{
    int v = t->verts_per_side;
    int k = j * v + i;
    float n[3];
    terrain_vertex_normal(t, i, j, n);
    const float* sun = track_lighting.sun_vector;
    float d = n[0] * sun[0] + n[1] * sun[1] + n[2] * sun[2];
    d = d < 0.0f ? 0.0f : (d > 1.0f ? 1.0f : d);
    int s = t->shadows ? t->shadows[k] : 0;
    d *= 1.0f - float(s) / 255.0f;
    uint8_t* shade = t->shading + size_t(k) * 3;
    for (int c = 0; c < 3; c++) {
        // Stored at half intensity, as the track's shading file is.
        float value = (track_lighting.sun_color[c] * d + track_lighting.ambient[c]) * 0.5f;
        shade[c] = uint8_t(trunc_clamped(value * 255.0f, 0, 255));
    }
    if (t->terrain_shaders && t->normal_map) {
        uint8_t* nm = t->normal_map + size_t(k) * 3;
        for (int c = 0; c < 3; c++)
            nm[c] = uint8_t(trunc_clamped(n[c] * 127.0f, -127, 127) + 128);
        // The second byte carries the sunlight that the shadow lets through instead of the
        // normal's second component, so it must be written after the loop.
        nm[1] = uint8_t(255 - s);
    }
}

}  // namespace

void terrain_relight(terrain* t, int x0, int z0, int x1, int z1)
{
    int last = t->verts_per_side - 1;
    x0 = std::clamp(x0, 0, last);
    z0 = std::clamp(z0, 0, last);
    x1 = std::clamp(x1, 0, last);
    z1 = std::clamp(z1, 0, last);
    for (int j = z0; j <= z1; j++)
        for (int i = x0; i <= x1; i++)
            relight_vertex(t, i, j);
    ground_mark_dirty(t, x0, z0, x1, z1);
}

void terrain_deform(terrain* t, float x, float z, float radius, float amount)
{
    if (amount == 0.0f || !std::isfinite(amount) || !std::isfinite(x) || !std::isfinite(z))
        return;
    int v = t->verts_per_side;
    float c = 1.0f / t->cell_size;
    float rc = clamp_radius(radius, t->world_size) * c;
    // Example: rc = 2.5 gives n = 6 and half = 3, so columns ix - 2 to ix + 3. A radius of 0
    // leaves the loops empty, so d / rc never divides by 0.
    int n = 2 * int(std::ceil(rc));
    float reach = float(v + n + 2);
    float fx = pull_in(x * c, reach);
    float fz = pull_in(z * c, reach);
    int ix = int(std::floor(fx));
    int iz = int(std::floor(fz));
    int half = n / 2;
    for (int j = iz - half + 1; j <= iz + half; j++) {
        for (int i = ix - half + 1; i <= ix + half; i++) {
            if (i < 0 || i >= v || j < 0 || j >= v || t->frozen)
                continue;
            float dx = fx - float(i);
            float dz = fz - float(j);
            float d = std::sqrt(dx * dx + dz * dz);
            float w = 0.0f;
            if (d <= rc) {
                float u = d / rc;
                // Smooth falloff: 1 at the centre, 0.5 at half the radius and 0 at the rim, level
                // at both ends.
                w = 2.0f * u * u * u - 3.0f * u * u + 1.0f;
            }
            float h = t->heights[j * v + i] + amount * w;
            t->modified = 1;
            // The limits only widen here, even when a peak is lowered; terrain_draw_node culls
            // with them, so they must enclose the heights.
            if (h > t->max_height)
                t->max_height = h;
            if (h < t->min_height)
                t->min_height = h;
            t->heights[j * v + i] = h;
        }
    }
    // Covers one vertex more on each side than the loops write, because normals beside a changed
    // height change too.
    terrain_relight(t, ix - half, iz - half, ix + half + 1, iz + half + 1);
    t->height_version++;
}
