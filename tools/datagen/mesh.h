// A small mesh builder for the generated models: boxes, tubes, ellipsoids
// and tori put together in the coordinates of the whole object, each piece
// mapped onto one rectangle of its texture, then written as ".zm" text with
// the origin moved to the body the model is drawn on. Skinned pieces name
// the bone (and optionally a second bone they blend toward) their vertices
// follow.
#pragma once
#include "datagen.h"

#include <functional>
#include <string>
#include <vector>

struct mesh_vec {
    float x, y, z;
};

mesh_vec operator+(mesh_vec a, mesh_vec b);
mesh_vec operator-(mesh_vec a, mesh_vec b);
mesh_vec operator*(mesh_vec a, float s);
float mesh_dot(mesh_vec a, mesh_vec b);
mesh_vec mesh_cross(mesh_vec a, mesh_vec b);
mesh_vec mesh_unit(mesh_vec a);

// A texture rectangle in texture coordinates (v up, as the model files
// store it before the loader flips it).
struct mesh_uv {
    float u0, v0, u1, v1;
};

// The texture rectangle of cell (col, row) of an n × n grid, rows counted
// from the top of the picture, shrunk by half a texel of a `size` picture so
// that filtering never reaches the neighbour.
mesh_uv mesh_cell(int col, int row, int n, int size);

struct mesh_vertex {
    mesh_vec p, n;
    float u, v;
    int bone;       // -1 unskinned
    int bone2;      // blended toward, or -1
    float weight2;  // weight of bone2 (bone gets the rest)
};

struct mesh {
    float shininess = 16.0f;
    float alpha = 1.0f;
    float rgb[3] = {0.25f, 0.25f, 0.25f};  // the specular colour
    std::vector<mesh_vertex> vertices;
    std::vector<int> triangles;
    int bone = -1;  // the bone new pieces follow
};

void mesh_set_material(mesh* m, float shininess, float r, float g, float b);

// Levels of detail. A model's base is level 0; its coarser levels stand beside
// it as "<name>_lod<n>" and are drawn from 2^n ft on at the default model
// detail: 32, 64, 128 and 256 ft for levels 1 to 4. The default chase camera
// sees its own bike's parts from 12 to 15 ft, so it reaches none from a model
// detail of about 40 up; a lower model detail (which scales the distance up
// and, below 30, takes a bias off the levels' distances) or a chase camera set
// back more than about 30 ft brings the first levels onto the own bike too.
// Each level goes round a curve in fewer steps, so that its outline strays from
// the true curve about twice as far on screen as the base's does at 16 ft,
// where riders are plainly seen at full detail (a tenth to a quarter of a
// pixel at 1280 x 720 there, so under half a pixel at the levels); pieces that are hidden or about a
// pixel across at a level's distance are left out there, and parts whose
// materials differ too little to be seen from afar are merged into one mesh.

// The steps round a curve at a level: `steps` on the base, fewer on each
// coarser level, never under `least`.
int mesh_steps(int steps, int level, int least);

// The file name of a level: "a/b.zm" gives "a/b_lod5.zm"; suffix 0 keeps
// the name.
std::string mesh_level_name(const std::string& name, int suffix);

// Adds the model `name` and its lower levels, `build(level)` giving each
// level's ".zm" text; a level no different from the one before it is left
// out.
void mesh_add_levels(saf_writer* archive, const std::string& name, const std::function<std::string(int)>& build);

// Appends every vertex and triangle of `from` to `into`, bones and all; the
// material stays the one of `into`.
void mesh_merge(mesh* into, const mesh& from);

// A box between two corners, each face mapped onto the whole rectangle.
void mesh_box(mesh* m, mesh_vec lo, mesh_vec hi, mesh_uv uv);

// A box whose long axis runs from a to b, `width` across along `side` (made
// square to the axis) and `height` across the third direction.
void mesh_beam(mesh* m, mesh_vec a, mesh_vec b, mesh_vec side, float width, float height, mesh_uv uv);

// A round tube from a to b with flat caps; radii at both ends may differ.
void mesh_tube(mesh* m, mesh_vec a, mesh_vec b, float radius_a, float radius_b, int sides, mesh_uv uv);

// An ellipsoid with its own axes: `x`, `y`, `z` are the half-axes as
// vectors (usually along the coordinate axes).
void mesh_ellipsoid(mesh* m, mesh_vec centre, mesh_vec x, mesh_vec y, mesh_vec z, int slices, int stacks, mesh_uv uv);

// A torus about an axle along x: ring and tube radius; `tiles` repeats of
// the rectangle around the ring (tyre tread), once across the tube.
void mesh_torus_x(mesh* m, mesh_vec centre, float ring, float tube, int ring_steps, int tube_steps, int tiles,
                  mesh_uv uv);

// A flat one-sided quad (corners counter-clockwise seen from the front),
// mapped onto the rectangle: a → (u0, v0), b → (u1, v0), c → (u1, v1),
// d → (u0, v1).
void mesh_quad(mesh* m, mesh_vec a, mesh_vec b, mesh_vec c, mesh_vec d, mesh_uv uv);

// Vertices from index `first` on that lie on the far side of the plane
// through `at` (along `dir`) blend toward `bone2` by up to `weight` over
// `fade` feet: softens the crease where two bones meet.
void mesh_blend(mesh* m, size_t first, mesh_vec at, mesh_vec dir, float fade, int bone2, float weight);

// The ".zm" text: version 1 for unskinned meshes, version 2 with
// `bone_count` weights per vertex for skinned ones. Positions are written
// relative to `origin`.
std::string mesh_write_zm(const std::vector<const mesh*>& meshes, mesh_vec origin, int bone_count);

// Adds a model to the archive gzipped as "<name>.gz": model text packs ten
// to one, and the file layer finds the packed form under the plain name.
void mesh_add_model(saf_writer* archive, const std::string& name, const std::string& zm);

// Texture atlases: a square picture of n × n cells, cell c at column c % n
// and row c / n from the top.
struct rgb {
    unsigned char r, g, b;
};

// Fills the cell, shaded from `top` to `bottom` (factors on the colour).
void atlas_fill(datagen_picture* p, int n, int c, rgb colour, float top, float bottom);
// One texel (x, y) inside the cell.
void atlas_paint(datagen_picture* p, int n, int c, int x, int y, rgb colour);
