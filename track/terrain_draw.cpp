/*
 * Draws the terrain as a quadtree of triangle fans whose detail falls with distance. A frame first
 * marks nodes as open in node_open, by the forced windows around the viewer and by error against
 * distance, then walks the tree from the root: closed children are covered by their parent's fan,
 * open ones are drawn by recursion. The marking must be finished before the walk, because a fan
 * reads its neighbours' bits to leave out edge vertices that would open cracks. Textures are
 * chosen per node from the clip windows, with the blocks as fallback.
 */
#include "track/terrain_draw.h"

#include "core/game_globals.h"
#include "core/gl_caps.h"
#include "core/shader.h"
#include "platform/truv_log.h"
#include "track/terrain_error.h"

#include <GL/gl.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>

int ground_bound_tex = 0;
int ground_bound_level = -1;
int crack_found = 0;

namespace {

// Room for one fan: the centre and up to nine ring vertices.
constexpr int FAN_VERTICES = 10;

struct fan_buffers {
    float positions[FAN_VERTICES * 3];
    float tex_coords[FAN_VERTICES * 2];
    uint8_t colours[FAN_VERTICES * 4];
};

fan_buffers terrain_fan_buffers;

// The number of nodes above depth d, (4^d - 1) / 3: depth 3 starts after 1 + 4 + 16 = 21 nodes.
const int node_index_base[16] = {0,     1,     5,      21,      85,      341,      1365,     5461,
                                 21845, 87381, 349525, 1398101, 5592405, 22369621, 89478485, 357913941};

// Ring directions of a fan in half-sizes of its node; even ones are edge
// midpoints, odd ones corners.
const int fan_ring[8][2] = {{0, -1}, {-1, -1}, {-1, 0}, {-1, 1}, {0, 1}, {1, 1}, {1, 0}, {1, -1}};

// Children nearest to farthest for each quadrant of the viewer.
const int child_order[4][4] = {{0, 1, 2, 3}, {1, 3, 0, 2}, {2, 0, 3, 1}, {3, 2, 1, 0}};

// Turns the piece table from quadrant 0 to the viewer's quadrant.
const int quadrant_rotation[4] = {0, 6, 2, 4};

// The work for a node with some of its children open: a fan piece (first
// direction, count) over the closed children's quadrants, or a recursion
// into child o_k. The order draws roughly far to near.
struct node_step {
    int8_t child;  // k of o_k, or -1 for a piece
    int8_t first;
    int8_t count;
};

constexpr node_step P(int first, int count)
{
    return {-1, int8_t(first), int8_t(count)};
}
constexpr node_step C(int k)
{
    return {int8_t(k), 0, 0};
}
// Ends a row; without it the zero-filled rest of a short row would read as recursions into child
// 0.
constexpr node_step END = {-2, 0, 0};

// Indexed by the mask of open children, bit 0 for the nearest. In row 1 only the nearest is open:
// seven directions from 2 round to 0 leave out corner 1, and the recursion fills that quadrant.
// There is no row 15 because terrain_draw_node handles four open children itself.
const node_step node_steps[15][5] = {
    {END},
    {P(2, 7), C(0), END},
    {P(3, 4), C(1), P(0, 4), END},
    {P(2, 5), C(1), C(0), END},
    {P(4, 4), C(2), P(7, 4), END},
    {P(4, 5), C(2), C(0), END},
    {P(4, 3), C(1), C(2), P(0, 3), END},
    {P(4, 3), C(2), C(1), C(0), END},
    {C(3), P(6, 7), END},
    {C(3), P(6, 3), P(2, 3), C(0), END},
    {C(3), C(1), P(0, 5), END},
    {C(3), C(1), P(2, 3), C(0), END},
    {C(3), C(2), P(6, 5), END},
    {C(3), C(2), P(6, 3), C(0), END},
    {C(3), C(2), C(1), P(0, 3), END},
};

inline int node_index(int d, int i, int j)
{
    return node_index_base[d] + i + (j << d);
}

inline void set_open(terrain* t, int k)
{
    t->node_open[k >> 3] |= uint8_t(1u << (k & 7));
}

inline int clamp_low_first(int v, int lo, int hi)
{
    // The low bound wins when the range is empty: at depth 1 the last origin is 2 - 4 = -2, and
    // the result is 0.
    return std::max(std::min(v, hi), lo);
}

// The forced windows: around the viewer, the 4 x 4 nodes of every depth are
// open, and each coarser window reaches one node beyond the edges it shares
// with the finer one, so that the finer window's neighbours are open too.
void force_windows(terrain* t)
{
    const int L = t->levels;
    int pxs = -1, pxe = -1, pzs = -1, pze = -1;
    for (int i = L; i >= 1; i--) {
        const int s = 1 << (L - i);
        const int last = (1 << i) - 4;
        // The same origin that terrain_clip_origin gives for level L - i, so the open nodes and
        // the clip textures share their windows.
        int x0 = clamp_low_first(((t->viewer_cell[0] - s) >> (L - i + 1)) - 1, 0, last);
        int z0 = clamp_low_first(((t->viewer_cell[1] - s) >> (L - i + 1)) - 1, 0, last);
        const int side = 1 << i;
        // pxs and its siblings hold the finer window in its own units, two to one of these nodes.
        // If that window starts at 10 and x0 is 5, the edges coincide and this window starts at 4.
        int xs = 2 * x0 == pxs ? std::max(x0 - 1, 0) : std::max(x0, 0);
        int xe = 2 * (x0 + 4) == pxe ? std::min(x0 + 5, side) : std::min(x0 + 4, side);
        int zs = 2 * z0 == pzs ? std::max(z0 - 1, 0) : std::max(z0, 0);
        int ze = 2 * (z0 + 4) == pze ? std::min(z0 + 5, side) : std::min(z0 + 4, side);
        for (int z = zs; z < ze; z++)
            for (int x = xs; x < xe; x++)
                set_open(t, node_index(i, x, z));
        pxs = xs;
        pxe = xe;
        pzs = zs;
        pze = ze;
    }
}

void activate_unit(int unit)
{
    if (gl_ext.glActiveTextureARB)
        gl_ext.glActiveTextureARB(GLenum(GL_TEXTURE0_ARB + unit));
}

// The vertices of one fan piece, written through `emit`; the count of ring
// vertices goes to ground_polys.
template <typename Emit>
void fan_vertices(terrain* t, int d, int i, int j, int first, int count, int level, Emit emit)
{
    const int L = t->levels;
    const int V = t->verts_per_side;
    const int h = (1 << L) >> d;
    // A texture of this level spans 2 << level cells. The node's centre lies inside one texture,
    // so rounding it down finds that texture's first vertex: at level 1 a one-tile node with i = 5
    // has cx = 11 and base 8, and its sides at 10 and 12 get 0.5 and 1.
    const int span = 2 << level;
    const int mask = ~(span - 1);
    const int cx = (2 * i + 1) * h;
    const int cz = (2 * j + 1) * h;
    const int base_x = cx & mask;
    const int base_z = cz & mask;
    const float inv_span = 1.0f / float(span);
    auto vertex = [&](int vx, int vz) {
        float p[3] = {float(vx) * t->cell_size, t->heights[vz * V + vx], float(vz) * t->cell_size};
        float st[2] = {float(vx - base_x) * inv_span, float(vz - base_z) * inv_span};
        emit(p, st);
    };
    vertex(cx, cz);
    const int side = 1 << d;
    for (int k = 0; k < count; k++) {
        const int dir = (first + k) & 7;
        const int ox = fan_ring[dir][0];
        const int oz = fan_ring[dir][1];
        if (ox == 0 || oz == 0) {
            // An edge midpoint exists only where the neighbour is drawn at
            // this depth or finer.
            const int ni = i + ox, nj = j + oz;
            const bool outside = ni < 0 || nj < 0 || ni >= side || nj >= side;
            // Without the midpoint the edge runs straight from corner to corner, with no vertex
            // that the coarser neighbour lacks.
            if (!outside && !terrain_node_is_open(t, node_index(d, ni, nj)))
                continue;
        }
        vertex((2 * i + 1 + ox) * h, (2 * j + 1 + oz) * h);
        t->ground_polys++;
    }
}

void draw_piece(terrain* t, int d, int i, int j, int first, int count, int level)
{
    if (g_settings.immediate_mode)
        terrain_fan_immediate(t, d, i, j, first, count, level);
    else
        terrain_fan_arrays(t, d, i, j, first, count, level);
}

inline int viewer_quadrant(const terrain* t, int i, int j, int h)
{
    return (t->viewer_cell[0] >= (2 * i + 1) * h ? 1 : 0) | (t->viewer_cell[1] >= (2 * j + 1) * h ? 2 : 0);
}

}  // namespace

int terrain_clip_origin(int viewer_cell, int level, int levels)
{
    const int last = (1 << std::max(levels - level, 0)) - 4;
    // Subtracting half a texture before the shift keeps the viewer within half a texture of the
    // window's middle, unless the clamp moves the window. For viewer_cell 100, level 2 and 8
    // levels, (100 - 4) >> 3 = 12 gives origin 11, so the window covers cells 88 to 119.
    return clamp_low_first(((viewer_cell - (1 << level)) >> (level + 1)) - 1, 0, last);
}

void terrain_draw(terrain* t)
{
    const int L = t->levels;
    // Each draw ends by unbinding the texture, so the remembered name is stale; level -1 matches
    // no real level and forces the first bind.
    ground_bound_tex = 0;
    ground_bound_level = -1;
    if (!g_settings.immediate_mode) {
        glVertexPointer(3, GL_FLOAT, 0, terrain_fan_buffers.positions);
        glTexCoordPointer(2, GL_FLOAT, 0, terrain_fan_buffers.tex_coords);
        glColorPointer(4, GL_UNSIGNED_BYTE, 0, terrain_fan_buffers.colours);
        glEnableClientState(GL_VERTEX_ARRAY);
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    }

    const float inv_cell = 1.0f / t->cell_size;
    // The forced windows, viewer quadrants and clip origins below read this cell, so it must be
    // set first.
    t->viewer_cell[0] = int(std::floor(t->viewer[0] * inv_cell));
    t->viewer_cell[1] = int(std::floor(t->viewer[2] * inv_cell));
    t->ground_polys = 0;
    t->view_octant =
        (t->view_dir[0] >= 0.0f ? 1 : 0) | (t->view_dir[1] >= 0.0f ? 2 : 0) | (t->view_dir[2] >= 0.0f ? 4 : 0);

    // Every node of depths 0 to L - 6 and the first of depth L - 5 is open,
    // so no drawn node is larger than one block.
    const int node_count = terrain_node_count(L);
    std::memset(t->node_open, 0, size_t((node_count + 7) / 8));
    const int always = node_index_base[std::max(L - 5, 0)] + 1;
    for (int k = 0; k < always && k < node_count; k++)
        set_open(t, k);
    force_windows(t);
    // Adds to the bits set above and clears none, so a node is open when either rule asks for it.
    terrain_open_nodes(t, 0, 0, 0);

    glDisable(GL_BLEND);
    if (t->terrain_shaders) {
        shader_use(SHADER_TERRAIN);
        for (int unit = 1; unit <= 2; unit++) {
            activate_unit(unit);
            glEnable(GL_TEXTURE_2D);
        }
        activate_unit(0);
    }
    glEnable(GL_TEXTURE_2D);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_DECAL);

    terrain_draw_node(t, 0, 0, 0);

    if (t->terrain_shaders) {
        shader_use(SHADER_FIXED);
        for (int unit = 2; unit >= 1; unit--) {
            activate_unit(unit);
            glBindTexture(GL_TEXTURE_2D, 0);
            glDisable(GL_TEXTURE_2D);
        }
        activate_unit(0);
    }
    glBindTexture(GL_TEXTURE_2D, 0);
    glDisable(GL_TEXTURE_2D);
    if (!g_settings.immediate_mode) {
        glDisableClientState(GL_VERTEX_ARRAY);
        glDisableClientState(GL_TEXTURE_COORD_ARRAY);
        glDisableClientState(GL_COLOR_ARRAY);
    }

    // Never 0 or below: the compositor's dirty stamps count on it.
    t->frame_stamp = t->frame_stamp == INT_MAX ? 1 : t->frame_stamp + 1;
}

void terrain_open_nodes(terrain* t, int d, int i, int j)
{
    const int h = (1 << t->levels) >> d;
    const float dx = float((2 * i + 1) * h) * t->cell_size - t->viewer[0];
    const float dz = float((2 * j + 1) * h) * t->cell_size - t->viewer[2];
    const int k = node_index(d, i, j);
    // node_error is compared with a squared horizontal distance: a value of 10000 opens the node
    // while its centre is less than 100 units away. The negated test keeps the node closed for
    // not-a-number. A closed node ends the descent, so its children are not tested.
    if (!(t->node_error[k] > dx * dx + dz * dz))
        return;
    set_open(t, k);
    if (d == t->levels)
        return;
    terrain_open_nodes(t, d + 1, 2 * i, 2 * j);
    terrain_open_nodes(t, d + 1, 2 * i + 1, 2 * j);
    terrain_open_nodes(t, d + 1, 2 * i, 2 * j + 1);
    terrain_open_nodes(t, d + 1, 2 * i + 1, 2 * j + 1);
}

int terrain_node_texture_level(const terrain* t, int d, int i, int j)
{
    const int L = t->levels;
    const int li = i << (L - d);
    const int lj = j << (L - d);
    // Starts at the level whose texture is as large as the node, so that a node never needs two
    // textures, and goes coarser until one is ready. With L = 8, a node of depth 6 is 4 tiles wide
    // and starts at level 2 or at ground_min_level, whichever is coarser.
    for (int b = std::max(L - d, g_settings.ground_min_level); b < TERRAIN_CLIP_LEVELS; b++) {
        const int x0 = terrain_clip_origin(t->viewer_cell[0], b, L);
        const int z0 = terrain_clip_origin(t->viewer_cell[1], b, L);
        if (li < x0 << b || li >= (x0 + 4) << b || lj < z0 << b || lj >= (z0 + 4) << b)
            continue;
        if (t->clip_ready[b][((lj >> b) - z0) & 3][((li >> b) - x0) & 3] == 1)
            return b;
    }
    return TERRAIN_BLOCK_LEVEL;
}

void terrain_draw_node(terrain* t, int d, int i, int j)
{
    const int L = t->levels;
    const int h = (1 << L) >> d;
    const float cs = t->cell_size;
    // This is the corner of the node's box farthest along view_dir; if even that lies behind the
    // viewer, the whole box does. The box uses the height limits of the whole terrain, so some
    // nodes behind the viewer are still drawn.
    const float corner[3] = {float((t->view_octant & 1) ? (2 * i + 2) * h : 2 * i * h) * cs,
                             (t->view_octant & 2) ? t->max_height : t->min_height,
                             float((t->view_octant & 4) ? (2 * j + 2) * h : 2 * j * h) * cs};
    const float ahead = (corner[0] - t->viewer[0]) * t->view_dir[0] + (corner[1] - t->viewer[1]) * t->view_dir[1] +
                        (corner[2] - t->viewer[2]) * t->view_dir[2];
    if (ahead < 0.0f)
        return;

    int r = 0;
    int w = 0;
    int child[4] = {0, 0, 0, 0};
    if (d < L) {
        r = viewer_quadrant(t, i, j, h);
        for (int k = 0; k < 4; k++) {
            const int c = child_order[r][k];
            child[k] = c;
            // Bit k belongs to the child at place k in near-to-far order, not to the child number:
            // with r = 3 and only child 3 open, w is 1.
            if (terrain_node_is_open(t, node_index(d + 1, 2 * i + (c & 1), 2 * j + (c >> 1))))
                w |= 1 << k;
        }
        if (w == 15) {
            for (int k = 3; k >= 0; k--)
                terrain_draw_node(t, d + 1, 2 * i + (child[k] & 1), 2 * j + (child[k] >> 1));
            return;
        }
    }

    const int level = terrain_node_texture_level(t, d, i, j);
    if (w == 0) {
        terrain_bind_ground(t, d, i, j, level);
        // Nine directions from corner 1 end at corner 1 again, which closes the ring.
        draw_piece(t, d, i, j, 1, 9, level);
        return;
    }
    const int rot = quadrant_rotation[r];
    for (const node_step& s : node_steps[w]) {
        if (s.child == -2)
            break;
        if (s.child >= 0) {
            const int c = child[s.child];
            terrain_draw_node(t, d + 1, 2 * i + (c & 1), 2 * j + (c >> 1));
        } else {
            // A recursion may have bound other textures.
            terrain_bind_ground(t, d, i, j, level);
            // The table is written for quadrant 0: with r = 1 the rotation of 6 turns corner 1
            // into corner 7, where the nearest child then lies.
            draw_piece(t, d, i, j, (s.first + rot) & 7, s.count, level);
        }
    }
}

void terrain_bind_ground(terrain* t, int d, int i, int j, int level)
{
    const int L = t->levels;
    const int li = i << (L - d);
    const int lj = j << (L - d);
    const texture_id* colour;
    const texture_id* normal = nullptr;
    const texture_id* specular = nullptr;
    int index;
    if (level >= TERRAIN_BLOCK_LEVEL) {
        // Blocks are 64 tiles wide: with L = 8 there are 4 in a row, and tile (130, 70) lies in
        // block 1 * 4 + 2 = 6.
        index = (lj >> 6) * (1 << (L - 6)) + (li >> 6);
        colour = t->block_tex;
        normal = t->block_norm_tex;
        specular = t->block_spec_tex;
    } else {
        const int x0 = terrain_clip_origin(t->viewer_cell[0], level, L);
        const int z0 = terrain_clip_origin(t->viewer_cell[1], level, L);
        index = ((((lj >> level) - z0) & 3) << 2) | (((li >> level) - x0) & 3);
        colour = &t->clip_tex[level][0][0];
        normal = &t->clip_norm_tex[level][0][0];
        specular = &t->clip_spec_tex[level][0][0];
    }
    const int name = colour[index];
    if (name == ground_bound_tex && level == ground_bound_level)
        return;
    ground_bound_tex = name;
    ground_bound_level = level;
    glBindTexture(GL_TEXTURE_2D, GLuint(name));
    if (t->terrain_shaders && normal && specular) {
        activate_unit(1);
        glBindTexture(GL_TEXTURE_2D, GLuint(normal[index]));
        activate_unit(2);
        glBindTexture(GL_TEXTURE_2D, GLuint(specular[index]));
        // The next colour bind goes to the active unit, so unit 0 must be active again.
        activate_unit(0);
    }
}

void terrain_fan_immediate(terrain* t, int d, int i, int j, int first, int count, int level)
{
    if (count < 1)
        return;
    glColor3f(1.0f, 1.0f, 1.0f);
    glBegin(GL_TRIANGLE_FAN);
    fan_vertices(t, d, i, j, first, count, level, [](const float* p, const float* st) {
        glTexCoord2fv(st);
        glVertex3fv(p);
    });
    glEnd();
}

void terrain_fan_arrays(terrain* t, int d, int i, int j, int first, int count, int level)
{
    if (count < 1)
        return;
    glColor3f(1.0f, 1.0f, 1.0f);
    glDisableClientState(GL_COLOR_ARRAY);
    int n = 0;
    fan_vertices(t, d, i, j, first, count, level, [&n](const float* p, const float* st) {
        std::memcpy(&terrain_fan_buffers.positions[3 * n], p, 3 * sizeof(float));
        std::memcpy(&terrain_fan_buffers.tex_coords[2 * n], st, 2 * sizeof(float));
        n++;
    });
    // n can be less than count + 1, because fan_vertices skips some midpoints.
    glDrawArrays(GL_TRIANGLE_FAN, 0, n);
}

void terrain_check_cracks(terrain* t, int d, int i, int j)
{
    const int L = t->levels;
    // crack_found also stops the branches still waiting in the recursion, so one crack logs one
    // message.
    if (d >= L || crack_found)
        return;
    if (terrain_node_is_open(t, node_index(d, i, j))) {
        terrain_check_cracks(t, d + 1, 2 * i, 2 * j);
        terrain_check_cracks(t, d + 1, 2 * i + 1, 2 * j);
        terrain_check_cracks(t, d + 1, 2 * i, 2 * j + 1);
        terrain_check_cracks(t, d + 1, 2 * i + 1, 2 * j + 1);
        return;
    }
    // The nodes one depth finer that touch this closed node from outside, two per edge. An open
    // one has a corner in the middle of that edge, where the fan covering this node has no vertex,
    // so a gap can show.
    const int around[8][2] = {{2 * i, 2 * j - 1},     {2 * i + 1, 2 * j - 1}, {2 * i + 2, 2 * j},
                              {2 * i + 2, 2 * j + 1}, {2 * i + 1, 2 * j + 2}, {2 * i, 2 * j + 2},
                              {2 * i - 1, 2 * j + 1}, {2 * i - 1, 2 * j}};
    const int side = 2 << d;
    for (const auto& n : around) {
        if (n[0] < 0 || n[1] < 0 || n[0] >= side || n[1] >= side)
            continue;
        if (terrain_node_is_open(t, node_index(d + 1, n[0], n[1]))) {
            crack_found = 1;
            truv_log("Found a crack!\n");
            return;
        }
    }
}
