// Terrain brushes. Every source value is read from the base heights, so a
// stroke can be applied any number of times over the same ground and only
// ever grows its own displacement from where the stroke began.
#include "editor/ed_brush.h"

#include "editor/ed_gradient.h"
#include "editor/ed_panel.h"
#include "editor/ed_state.h"
#include "game/game_frame.h"
#include "game/view/ui_frame.h"
#include "track/terrain.h"
#include "track/terrain_deform.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Keeps the disc's row table finite whatever Strength holds.
constexpr int SMOOTH_MAX_RADIUS = 1024;
// A coarsening past this is far wider than any grid the loader accepts, and
// small enough that block corners beyond the grid still fit an int.
constexpr int MAX_COARSE_SHIFT = 24;

inline int clamp_index(int k, int last)
{
    return k < 0 ? 0 : (k > last ? last : k);
}

const float* base_of(const terrain* t)
{
    // Before the editor starts there is no pre-stroke copy; the current
    // heights are the same thing then.
    return ed_state.base_heights ? ed_state.base_heights : t->heights;
}

inline float base_vertex(const float* base, int v, int i, int j)
{
    int last = v - 1;
    return base[size_t(clamp_index(j, last)) * size_t(v) + size_t(clamp_index(i, last))];
}

int coarse_shift(const terrain* t, int level)
{
    return std::clamp(t->levels - level, 0, MAX_COARSE_SHIFT);
}

// A grid position pulled onto the range where it still matters: beyond one
// coarse cell outside the grid every corner is clamped to the border, and a
// position that is not a number must not reach floor().
float pull_in(float g, int d, int v)
{
    if (!(g >= float(-d)))
        return float(-d);
    if (g > float(v))
        return float(v);
    return g;
}

// floor() of a position pull_in has brought within an int's reach, without
// the library call baseline x86-64 makes of it.
inline int floor_to_int(float g)
{
    int k = int(g);
    return float(k) > g ? k - 1 : k;
}

// The full grid's own cell (d = 1): the same arithmetic as a coarse block
// with every division by d left out, which Smudge runs dozens of times for
// every vertex of its box.
inline float full_sample(const float* base, int v, float gi, float gj)
{
    gi = pull_in(gi, 1, v);
    gj = pull_in(gj, 1, v);
    int x0 = floor_to_int(gi);
    int z0 = floor_to_int(gj);
    int x1 = x0 + 1;
    int z1 = z0 + 1;
    float fx = gi - float(x0);
    float fz = gj - float(z0);
    // Inside the grid the corners need no clamping.
    bool inside = x0 >= 0 && z0 >= 0 && x1 < v && z1 < v;
    auto B = [&](int i, int j) {
        return inside ? base[size_t(j) * size_t(v) + size_t(i)] : base_vertex(base, v, i, j);
    };
    if (((x0 ^ z0) & 1) == 0) {
        if (fz <= fx)
            return B(x1, z0) + (B(x0, z0) - B(x1, z0)) * (1.0f - fx) + (B(x1, z1) - B(x1, z0)) * fz;
        return B(x0, z1) + (B(x1, z1) - B(x0, z1)) * fx + (B(x0, z0) - B(x0, z1)) * (1.0f - fz);
    }
    if (fx + fz <= 1.0f)
        return B(x0, z0) + (B(x1, z0) - B(x0, z0)) * fx + (B(x0, z1) - B(x0, z0)) * fz;
    return B(x1, z1) + (B(x0, z1) - B(x1, z1)) * (1.0f - fx) + (B(x1, z0) - B(x1, z1)) * (1.0f - fz);
}

// Planar interpolation over the coarse cell's two triangles, split along the
// diagonal the full grid uses for a cell of that parity.
float coarse_sample(const terrain* t, int level, float gi, float gj)
{
    const float* base = base_of(t);
    int v = t->verts_per_side;
    int shift = coarse_shift(t, level);
    if (shift == 0)
        return full_sample(base, v, gi, gj);
    int d = 1 << shift;
    gi = pull_in(gi, d, v);
    gj = pull_in(gj, d, v);
    int x0 = floor_to_int(gi) & ~(d - 1);
    int z0 = floor_to_int(gj) & ~(d - 1);
    int x1 = x0 + d;
    int z1 = z0 + d;
    float fd = float(d);
    float fx = gi - float(x0);
    float fz = gj - float(z0);
    auto B = [&](int i, int j) { return base_vertex(base, v, i, j); };
    if ((((x0 >> shift) ^ (z0 >> shift)) & 1) == 0) {
        if (fz <= fx)
            return B(x1, z0) + (B(x0, z0) - B(x1, z0)) * (fd - fx) / fd + (B(x1, z1) - B(x1, z0)) * fz / fd;
        return B(x0, z1) + (B(x1, z1) - B(x0, z1)) * fx / fd + (B(x0, z0) - B(x0, z1)) * (fd - fz) / fd;
    }
    if (fx + fz <= fd)
        return B(x0, z0) + (B(x1, z0) - B(x0, z0)) * fx / fd + (B(x0, z1) - B(x0, z0)) * fz / fd;
    return B(x1, z1) + (B(x0, z1) - B(x1, z1)) * (fd - fx) / fd + (B(x1, z0) - B(x1, z1)) * (fd - fz) / fd;
}

// floor() or ceil() of a grid coordinate as a vertex index on the grid.
int grid_index(double g, int last)
{
    if (!(g >= 0.0))
        return 0;
    if (g > double(last))
        return last;
    return int(g);
}

// After every application, also one that changed nothing: the stroke is
// pending until the next commit, and the renderer must look again.
void finish_application(terrain* t, int x0, int z0, int x1, int z1)
{
    ed_state.dirty = 1;
    ed_state.status = "Update needed!";
    terrain_relight(t, x0, z0, x1, z1);
    t->height_version++;
}

// Smooth's disc of base heights around a vertex, summed row by row. Along a
// row of the brush box the sum slides one vertex at a time, so each step
// costs two samples per disc row instead of the whole disc.
struct smooth_disc {
    int n = 1;
    std::vector<int> half;  // half width of the row dz = k - (n - 1)
    int count = 1;
    float sum = 0.0f;
    int last_i = -2, last_j = -2;  // the vertex the sum belongs to

    explicit smooth_disc(float strength_feet)
    {
        double s = std::floor(double(strength_feet));
        n = int(std::clamp(s, 1.0, double(SMOOTH_MAX_RADIUS)));
        count = 0;
        for (int dz = -(n - 1); dz <= n - 1; dz++) {
            int w = int(std::sqrt(double(n) * n - double(dz) * dz));
            half.push_back(w);
            count += 2 * w + 1;
        }
    }

    float mean(const float* base, int v, int i, int j)
    {
        int last = v - 1;
        if (j == last_j && i == last_i + 1) {
            for (int k = 0; k < int(half.size()); k++) {
                const float* row = base + size_t(clamp_index(j + k - (n - 1), last)) * size_t(v);
                int w = half[k];
                sum -= row[clamp_index(i - w - 1, last)];
                sum += row[clamp_index(i + w, last)];
            }
        } else {
            sum = 0.0f;
            for (int k = 0; k < int(half.size()); k++) {
                const float* row = base + size_t(clamp_index(j + k - (n - 1), last)) * size_t(v);
                int w = half[k];
                for (int dx = -w; dx <= w; dx++)
                    sum += row[clamp_index(i + dx, last)];
            }
        }
        last_i = i;
        last_j = j;
        return sum / float(count);
    }
};

float distance_to_segment(float wx, float wz, float ax, float az, float px, float pz)
{
    float sx = px - ax, sz = pz - az;
    float q = (wx - ax) * sx + (wz - az) * sz;
    float len2 = sx * sx + sz * sz;
    if (len2 > 0.0f && q <= 0.0f)
        return std::sqrt((wx - ax) * (wx - ax) + (wz - az) * (wz - az));
    if (q >= len2)
        return std::sqrt((wx - px) * (wx - px) + (wz - pz) * (wz - pz));
    float k = q / len2;
    float cx = ax + sx * k, cz = az + sz * k;
    return std::sqrt((wx - cx) * (wx - cx) + (wz - cz) * (wz - cz));
}

bool is_gradient_mode(int mode)
{
    return mode >= ED_MODE_GRADIENT_LINEAR_PAINT && mode <= ED_MODE_GRADIENT_RADIAL_ADD;
}

}  // namespace

void ed_store_height(terrain* t, int i, int j, float h)
{
    if (t->frozen)
        return;
    t->modified = 1;
    if (h > t->max_height)
        t->max_height = h;
    if (h < t->min_height)
        t->min_height = h;
    t->heights[size_t(j) * size_t(t->verts_per_side) + size_t(i)] = h;
}

float ed_base_vertex_at(const terrain* t, int level, int i, int j)
{
    return coarse_sample(t, level, float(i), float(j));
}

float ed_base_height_at(const terrain* t, int level, float x, float z)
{
    return coarse_sample(t, level, x / t->cell_size, z / t->cell_size);
}

void ed_brush_step()
{
    terrain* t = ed_state.terr;
    if (!t || !ed_state.base_heights)
        return;
    int mode = ed_state.mode;
    int v = t->verts_per_side;
    int last = v - 1;
    float cell = t->cell_size;
    int H = screen_state.height > 0 ? screen_state.height : 1;
    double feet_per_pixel = ed_view_span() / H;
    float R = float(ed_radius_slider.value * feet_per_pixel);
    float Ri = float(ed_radius_slider.value * ed_focus_slider.value * feet_per_pixel);
    float S = float(std::pow(2.0, ed_strength_slider.value));

    float px, pz;
    ed_mouse_world(&px, &pz);

    // Smudge drags the heights found behind the mouse; until it has moved a
    // foot there is no direction to drag along.
    float ex = 0.0f, ez = 0.0f;
    if (mode == ED_MODE_SMUDGE) {
        float lx = ed_state.smudge_x - px, lz = ed_state.smudge_z - pz;
        float len2 = lx * lx + lz * lz;
        if (len2 < 1.0f)
            return;
        float len = std::sqrt(len2);
        ex = lx / len;
        ez = lz / len;
        ed_state.smudge_x = px + ex;
        ed_state.smudge_z = pz + ez;
    }

    float ax, az;
    ed_line_anchor_step(px, pz, &ax, &az);

    int x0 = grid_index(std::floor((double(std::min(ax, px)) - R) / cell), last);
    int x1 = grid_index(std::ceil((double(std::max(ax, px)) + R) / cell), last);
    int z0 = grid_index(std::floor((double(std::min(az, pz)) - R) / cell), last);
    int z1 = grid_index(std::ceil((double(std::max(az, pz)) + R) / cell), last);

    const float* base = ed_state.base_heights;
    int submode = ed_submode_choice.value;
    smooth_disc disc(mode == ED_MODE_SMOOTH ? S : 1.0f);
    // Smudge samples every half cell along its direction up to S cells.
    int smudge_samples = 0;
    if (mode == ED_MODE_SMUDGE)
        while (float(smudge_samples) * cell * 0.5f < S * cell)
            smudge_samples++;
    float rate = std::min(S, 1.0f);

    for (int j = z0; j <= z1; j++) {
        for (int i = x0; i <= x1; i++) {
            float wx = float(i) * cell, wz = float(j) * cell;
            float delta = distance_to_segment(wx, wz, ax, az, px, pz);
            if (delta >= R)
                continue;
            float w = 1.0f;
            if (delta >= Ri) {
                float x = (delta - Ri) / (R - Ri);
                w = 1.0f - 3.0f * x * x + 2.0f * x * x * x;
            }
            float h0 = base[size_t(j) * size_t(v) + size_t(i)];
            float target = h0;
            switch (mode) {
            case ED_MODE_RAISE:
                target = h0 + S;
                break;
            case ED_MODE_LOWER:
                target = h0 - S;
                break;
            case ED_MODE_SMOOTH:
                target = disc.mean(base, v, i, j);
                break;
            case ED_MODE_SMUDGE: {
                float sum = 0.0f;
                for (int k = 0; k < smudge_samples; k++) {
                    float s = float(k) * cell * 0.5f;
                    sum += full_sample(base, v, (wx + s * ex) / cell, (wz + s * ez) / cell);
                }
                target = sum / float(smudge_samples);
                break;
            }
            case ED_MODE_GRADIENT_LINEAR_PAINT:
            case ED_MODE_GRADIENT_LINEAR_ADD:
            case ED_MODE_GRADIENT_RADIAL_PAINT:
            case ED_MODE_GRADIENT_RADIAL_ADD: {
                bool linear = mode <= ED_MODE_GRADIENT_LINEAR_ADD;
                float profile;
                // A gradient whose ends meet has no axis to lay its profile
                // along: it leaves the ground as it is.
                if (!(linear ? ed_gradient_sample_linear(wx, wz, &profile)
                             : ed_gradient_sample_radial(wx, wz, &profile)))
                    continue;
                bool add = mode == ED_MODE_GRADIENT_LINEAR_ADD || mode == ED_MODE_GRADIENT_RADIAL_ADD;
                target = add ? h0 + profile : profile;
                break;
            }
            default:
                break;
            }
            float next = h0 + w * (target - h0);
            float cur = t->heights[size_t(j) * size_t(v) + size_t(i)];
            // A stroke only pushes a vertex further from where it began, so
            // holding the button still adds nothing.
            if (!(std::fabs(next - h0) > std::fabs(cur - h0)))
                continue;
            if (is_gradient_mode(mode)) {
                float step = cur + rate * (next - h0);
                next = next >= h0 ? std::min(next, step) : std::max(next, step);
            }
            if (submode == ED_SUBMODE_RAISE_ONLY)
                next = std::max(next, h0);
            else if (submode == ED_SUBMODE_LOWER_ONLY)
                next = std::min(next, h0);
            ed_store_height(t, i, j, next);
        }
    }
    finish_application(t, x0, z0, x1, z1);
}

void ed_snap_step()
{
    terrain* t = ed_state.terr;
    if (!t || !ed_state.base_heights)
        return;
    int last = t->verts_per_side - 1;
    float cell = t->cell_size;
    double S = std::pow(2.0, ed_strength_slider.value);
    int k = 0;
    while (k < MAX_COARSE_SHIFT && double(cell) * double(1 << k) < S)
        k++;
    int d = 1 << k;
    int level = t->levels - k;

    float px, pz;
    ed_mouse_world(&px, &pz);
    auto corner = [&](float c) {
        double g = std::floor(double(c) / cell);
        // Far off the grid the block is the border one; keep the index an int.
        g = std::clamp(g, -2.0 * d, double(last) + 2.0 * d);
        return clamp_index(int(g) & ~(d - 1), last);
    };
    int xa = corner(px);
    int za = corner(pz);
    int xb = clamp_index(xa + d, last);
    int zb = clamp_index(za + d, last);
    for (int j = za; j <= zb; j++)
        for (int i = xa; i <= xb; i++)
            ed_store_height(t, i, j, ed_base_vertex_at(t, level, i, j));
    finish_application(t, xa - 1, za - 1, xb + 1, zb + 1);
}
