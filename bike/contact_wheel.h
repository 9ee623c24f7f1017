// Wheels against the height-field terrain: which triangles lie under a tyre,
// the deepest and the first penetration among them, and the ground type's
// friction and rolling-resistance curves at the contact. The search over
// the grid's cells is here for every shape: the spheres of contact_set
// walk it with their own kernel.
//
// The terrain's surface is two triangles per grid cell, the ones that
// terrain_height_at interpolates, wound upward for the kernels of
// contact_geom. Outside the grid it continues at the height of the nearest
// border vertex: cells beyond the border are searched like any other.
#pragma once

#include "track/terrain.h"

// The cells a search visits: columns i0 .. i1 and rows j0 .. j1 (inclusive;
// empty when i1 < i0). The square of half-width h around (x, z), in whole
// cells. A centre that is not finite, or more than about a million cells
// off the grid, gives no cells; a window is never more than 256 cells wide.
struct contact_window {
    int i0, i1, j0, j1;
};

contact_window contact_search_window(const terrain* t, float x, float z, float h);

// The same for the box from (x0, z0) to (x1, z1); the window of a square is
// that of its box, so a box around several squares covers all their windows.
contact_window contact_search_box(const terrain* t, float x0, float z0, float x1, float z1);

// The two triangles of cell (i, j), nine floats each (V0 V1 V2): the first
// has the corners (i, j), (i, j + 1) and (i + 1, j + s), the second
// (i + 1, j + 1), (i + 1, j) and (i, j + 1 - s), where s = 1 when i and j
// have the same parity.
void contact_cell_triangles(const terrain* t, int i, int j, float first[9], float second[9]);

// Whether every corner of the window's cells, or of one triangle, lies
// below `bottom` by more than the kernels' rounding: then nothing there can
// reach a shape whose lowest point is at that height (the kernels count a
// shape sunk below the ground as touching it, never one above it), and a
// search for positive depths passes it by.
bool contact_window_below(const terrain* t, contact_window w, float bottom);
bool contact_triangle_below(const float tri[9], float bottom);

// The window of the square of half-width h around (x, z) for a shape whose
// lowest point is at `bottom`: 1 with the window when some ground in it may
// reach the shape, 0 when all of it lies below.
int contact_ground_window(const terrain* t, float x, float z, float h, float bottom, contact_window* w);

// Calls touch(tri) for each triangle of cell (i, j), first then second,
// that does not lie below `bottom`; stops at the first call that returns
// true and returns true, else false.
template <typename Touch>
inline bool contact_cell_visit(const terrain* t, int i, int j, float bottom, Touch&& touch)
{
    float tris[2][9];
    contact_cell_triangles(t, i, j, tris[0], tris[1]);
    for (const float* tri : tris) {
        if (contact_triangle_below(tri, bottom))
            continue;
        if (touch(tri))
            return true;
    }
    return false;
}

// The deepest touch in window w of a shape whose lowest point is at
// `bottom`, where depth(p, n, tri, floor) is the shape's kernel against one
// triangle, which may give 0 with p and n untouched wherever its depth
// could not exceed the floor, the deepest depth so far (0 or more): the
// depth (0 when none is positive) and, when positive, the point and the
// normal as the kernel gave them. Of equal depths the first
// in row, column, triangle order wins. A template, so that the kernel is
// called directly in the race step's hottest loop.
template <typename Depth>
inline float contact_window_deepest(const terrain* t, contact_window w, float bottom, Depth&& depth, float point[3],
                                    float normal[3])
{
    float best = 0.0f;
    for (int j = w.j0; j <= w.j1; j++) {
        for (int i = w.i0; i <= w.i1; i++) {
            contact_cell_visit(t, i, j, bottom, [&](const float* tri) {
                float p[3], n[3];
                float d = depth(p, n, tri, best);
                if (d > best) {
                    best = d;
                    for (int k = 0; k < 3; k++) {
                        point[k] = p[k];
                        normal[k] = n[k];
                    }
                }
                return false;
            });
        }
    }
    return best;
}

// Hands over the deepest touch: 1 with the point, the normal made a ground
// normal (contact_normal_correct) and the depth when `best` is positive; 0
// with the outputs untouched when it is not.
int contact_deepest_give(float best, float best_point[3], float best_normal[3], float point[3], float normal[3],
                         float* depth);

// The lowest point a tyre can reach: the centre's height less ring and
// tube radius.
float contact_torus_bottom(const float W[3], float R, float r);

// A ground contact's normal, as a kernel returned it (any length), made a
// unit vector that never points down: a downward normal with a noticeable
// horizontal part (x^2 + z^2 >= 1/1024) loses its vertical part, one that
// points almost straight down becomes (0, 1, 0).
void contact_normal_correct(float n[3]);

// Deepest penetration of the tyre (centre W, axle a, ring radius R, tube
// radius r) into the terrain: 1 with point, unit normal and depth (> 0);
// 0 with the outputs untouched. Of equal depths the first in row, column,
// triangle order wins. A pose that is not finite touches nothing.
int contact_torus_terrain_deepest(const terrain* t, const float W[3], const float a[3], float R, float r,
                                  float point[3], float normal[3], float* depth);

// The first penetration found visiting rows and columns from the centre
// outward, with the kernel that skips the edge and corner distances; the
// dirt spray's cheaper test. Outputs as above.
int contact_torus_terrain_first(const terrain* t, const float W[3], const float a[3], float R, float r, float point[3],
                                float normal[3], float* depth);

// The ground type under a contact point, 0 .. 255, from the tile map.
int contact_tile_type(const terrain* t, const float point[3]);

// The ground type's friction coefficient at contact-point speed |v|, given
// as its square: linear in the squared speed between the curve's keys, the
// first value below the first key, the last value past the last key (or a
// key of 0).
float contact_friction(const terrain* t, int type, float speed2);

// The ground type's rolling-resistance pair (lo, hi) at tangential speed s,
// linear in s between the keys, clamped at the ends as the friction is.
void contact_rolling_resistance(const terrain* t, int type, float speed, float out[2]);

// How soft a tyre's ground contact is at a depth: the sinking m =
// min(depth / tube radius, 1) and from it the spring k = 24000 m^3 + 1000
// and the damping c = 2300 m^3 + 200 (a tyre sunk by its whole tube is
// 25 times stiffer than one that only touches).
void contact_wheel_softness(float depth, float tube_radius, float* m, float* k, float* c);

// A spring k and damping c as the physics library's soft contact over a
// step dt: CFM = 1 / (k dt + c), ERP = k dt * CFM, each rounded to a float.
void contact_soft_erp_cfm(float k, float c, double dt, float* erp, float* cfm);

// The first friction direction of a wheel's contact with normal n, where
// the contact point moves at v: along n x v, or along n x axle (the axle in
// world coordinates) when n x v is shorter than 1/32 (the point barely
// moves, or moves along n). 1 with the unit direction; 0 when neither
// gives one.
int contact_friction_direction(const float n[3], const float v[3], const float axle[3], float out[3]);

// The rolling-resistance force on a wheel whose centre moves at u, on
// ground type `type` with contact normal n and sinking m (as from
// contact_wheel_softness): against the motion along the ground, of
// magnitude lo + (hi - lo) m from the type's curve at that speed, fading
// linearly to zero below 1 ft/s.
void contact_rolling_force(const terrain* t, int type, const float u[3], const float n[3], float m, float out[3]);

// ---- a rider's wheel ----------------------------------------------------
//
// The tyre's pose comes from its wheel body: the centre is the body's
// position, the axle the wheel_contact's axle carried into the world.

struct wheel_contact;
struct dContact;

// The deepest and the first-hit search for a wheel (outputs as above). The
// dirt spray passes the wheel_contact's own fields as the outputs.
int contact_wheel_terrain_deepest(const terrain* t, const wheel_contact* wc, float point[3], float normal[3],
                                  float* depth);
int contact_wheel_terrain_first(const terrain* t, const wheel_contact* wc, float point[3], float normal[3],
                                float* depth);

// The contact joint's description for a wheel whose point, point velocity,
// normal and depth are this step's: ground-type friction times grip,
// softness from the depth over a step of dt, the first friction direction
// from the axle in world coordinates where one exists. Sets *m to the
// tyre's sinking for the rolling resistance.
void contact_wheel_joint_params(const terrain* t, const wheel_contact* wc, const float axle[3], float grip, double dt,
                                dContact* out, float* m);

// The wheel's ground contact of this step: 1 when the tyre touches the
// ground, with the contact written into the wheel_contact, one contact joint
// (wheel body against the static world) in the contact joint group
// reporting into the wheel_contact's feedback record, and the rolling
// resistance added to the wheel body. 0 when it does not: only the depth is
// set, to 0.
int contact_wheel_terrain(const terrain* t, wheel_contact* wc, float grip);
