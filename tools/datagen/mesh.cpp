// The mesh builder of the generated models.
#include "mesh.h"

#include "tools/lib/scram_writer.h"

#include <cmath>
#include <cstdio>

namespace {

// Rounded to float, so the sine of a full turn comes out near 1e-7 rather than 0; the last column
// of a round piece meets the first only to within that rounding.
const float PI = 3.14159265f;

std::string num(float v)
{
    // Tiny values print as exponents otherwise, and -0 as "-0".
    if (std::fabs(v) < 1e-6f)
        v = 0.0f;
    char text[32];
    // Five significant digits: 0.123456 is written as 0.12346.
    std::snprintf(text, sizeof text, "%.5g", v);
    return text;
}

// Callers may pass a normal of any length, since it is made unit here. The vertex follows the
// mesh's current bone alone until mesh_blend gives it a second one.
void push(mesh* m, mesh_vec p, mesh_vec n, float u, float v)
{
    m->vertices.push_back({p, mesh_unit(n), u, v, m->bone, -1, 0.0f});
}

// The indices count from the start of the whole mesh, so a piece must add the vertex count it
// started at.
void tri(mesh* m, int a, int b, int c)
{
    m->triangles.push_back(a);
    m->triangles.push_back(b);
    m->triangles.push_back(c);
}

// Any unit vector square to `a`.
mesh_vec square_to(mesh_vec a)
{
    // `a` must be unit length. The y axis serves unless `a` runs close to it, where the cross
    // product would shrink toward zero; x takes over there.
    mesh_vec t = std::fabs(a.y) < 0.9f ? mesh_vec{0, 1, 0} : mesh_vec{1, 0, 0};
    return mesh_unit(mesh_cross(a, t));
}

float lerp(float a, float b, float t)
{
    return a + (b - a) * t;
}

// The levels a model is built at: n of "_lod<n>" for levels 1 to 4.
const int LEVELS = 5;
// The suffix is the power of two of the drawing distance: level 1 is "_lod5", from 32 ft. 0 marks
// the base, which keeps its plain name.
const int LEVEL_SUFFIX[LEVELS] = {0, 5, 6, 7, 8};

}  // namespace

mesh_vec operator+(mesh_vec a, mesh_vec b)
{
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}

mesh_vec operator-(mesh_vec a, mesh_vec b)
{
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}

mesh_vec operator*(mesh_vec a, float s)
{
    return {a.x * s, a.y * s, a.z * s};
}

float mesh_dot(mesh_vec a, mesh_vec b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

mesh_vec mesh_cross(mesh_vec a, mesh_vec b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

mesh_vec mesh_unit(mesh_vec a)
{
    float l = std::sqrt(mesh_dot(a, a));
    // A zero vector becomes straight up instead of dividing by zero, so a beam or tube with both
    // ends at one point still gets finite axes.
    return l > 0.0f ? a * (1.0f / l) : mesh_vec{0, 1, 0};
}

mesh_uv mesh_cell(int col, int row, int n, int size)
{
    const float cell = 1.0f / static_cast<float>(n);
    const float half_texel = 0.5f / static_cast<float>(size);
    // Rows from the top of the picture; v runs upward.
    const float top = 1.0f - cell * static_cast<float>(row);
    // Cell (1, 0) of a 4 × 4 grid in a 256 picture: the half texel is 0.00195, so u runs from
    // 0.25195 to 0.49805 and v from 0.75195 to 0.99805.
    return {cell * col + half_texel, top - cell + half_texel, cell * (col + 1) - half_texel, top - half_texel};
}

// Alpha is left as it was; a see-through mesh sets it separately.
void mesh_set_material(mesh* m, float shininess, float r, float g, float b)
{
    m->shininess = shininess;
    m->rgb[0] = r;
    m->rgb[1] = g;
    m->rgb[2] = b;
}

int mesh_steps(int steps, int level, int least)
{
    // The steps an outline needs grow with the square root of its size on
    // screen: sqrt(16 / 2^n) of the base's at 2^n ft keeps the base's stray
    // at 16 ft, and half of that again lets it stray twice as far, still
    // under half a pixel for the limbs and tubes at 1280 x 720.
    static const float SHARE[LEVELS] = {1.0f, 0.5f, 0.35f, 0.25f, 0.18f};
    // The base returns `steps` untouched, even when that is under `least`.
    if (level <= 0)
        return steps;
    // Levels past the last share its factor. With 24 steps and a least of 6, level 2 gives 24 *
    // 0.35 = 8.4, so 8, while level 4 gives 4 and is raised to 6.
    const int n = static_cast<int>(std::lround(steps * SHARE[level < LEVELS ? level : LEVELS - 1]));
    return n > least ? n : least;
}

std::string mesh_level_name(const std::string& name, int suffix)
{
    if (suffix == 0)
        return name;
    // The name needs a dot once the suffix isn't 0: without one, the second substr throws.
    const size_t dot = name.rfind('.');
    return name.substr(0, dot) + "_lod" + std::to_string(suffix) + name.substr(dot);
}

void mesh_add_levels(saf_writer* archive, const std::string& name, const std::function<std::string(int)>& build)
{
    std::string before;
    for (int level = 0; level < LEVELS; level++) {
        std::string zm = build(level);
        // Equal text means the coarser level saved nothing. `before` starts empty, so the base is
        // added whenever it has any text.
        if (zm != before)
            mesh_add_model(archive, mesh_level_name(name, LEVEL_SUFFIX[level]), zm);
        // Moved only after the text has been added, since the move gives `zm` away.
        before = std::move(zm);
    }
}

void mesh_merge(mesh* into, const mesh& from)
{
    // Taken before the insert, as it is the offset of the appended indices: onto 24 vertices,
    // triangle 0 1 2 becomes 24 25 26. `from` must be a different mesh, because a vector can't
    // insert its own range.
    const int first = static_cast<int>(into->vertices.size());
    into->vertices.insert(into->vertices.end(), from.vertices.begin(), from.vertices.end());
    for (int t : from.triangles)
        into->triangles.push_back(first + t);
}

void mesh_quad(mesh* m, mesh_vec a, mesh_vec b, mesh_vec c, mesh_vec d, mesh_uv uv)
{
    // The normal comes from corners a, b and d, so c has to lie in their plane. The four vertices
    // are new for each quad, which keeps the edges between faces hard.
    const mesh_vec n = mesh_cross(b - a, d - a);
    const int first = static_cast<int>(m->vertices.size());
    push(m, a, n, uv.u0, uv.v0);
    push(m, b, n, uv.u1, uv.v0);
    push(m, c, n, uv.u1, uv.v1);
    push(m, d, n, uv.u0, uv.v1);
    tri(m, first, first + 1, first + 2);
    tri(m, first, first + 2, first + 3);
}

void mesh_box(mesh* m, mesh_vec lo, mesh_vec hi, mesh_uv uv)
{
    // Bit 0 of the index picks high x, bit 1 high y and bit 2 high z, so c[5] is high x, low y,
    // high z. `lo` must be the lower corner on each axis; swapping a single axis turns the faces
    // inward.
    const mesh_vec c[8] = {
        {lo.x, lo.y, lo.z}, {hi.x, lo.y, lo.z}, {lo.x, hi.y, lo.z}, {hi.x, hi.y, lo.z},
        {lo.x, lo.y, hi.z}, {hi.x, lo.y, hi.z}, {lo.x, hi.y, hi.z}, {hi.x, hi.y, hi.z},
    };
    // Counter-clockwise seen from outside.
    mesh_quad(m, c[5], c[1], c[3], c[7], uv);  // +x
    mesh_quad(m, c[0], c[4], c[6], c[2], uv);  // -x
    mesh_quad(m, c[6], c[7], c[3], c[2], uv);  // +y
    mesh_quad(m, c[0], c[1], c[5], c[4], uv);  // -y
    mesh_quad(m, c[4], c[5], c[7], c[6], uv);  // +z
    mesh_quad(m, c[1], c[0], c[2], c[3], uv);  // -z
}

void mesh_beam(mesh* m, mesh_vec a, mesh_vec b, mesh_vec side, float width, float height, mesh_uv uv)
{
    const mesh_vec axis = mesh_unit(b - a);
    // Takes out the part of `side` that runs along the axis: for an axis along z, (1, 0, 0.5)
    // becomes (1, 0, 0).
    mesh_vec s = side - axis * mesh_dot(side, axis);
    // When `side` is zero or parallel to the axis nothing usable is left, and an arbitrary square
    // direction stands in.
    s = mesh_dot(s, s) > 1e-8f ? mesh_unit(s) : square_to(axis);
    const mesh_vec t = mesh_unit(mesh_cross(axis, s));
    const mesh_vec hs = s * (width / 2), ht = t * (height / 2);
    const mesh_vec e[2] = {a, b};
    mesh_vec c[8];
    // Four corners round each end in the same order, a's at 0 to 3 and b's at 4 to 7, so corner k
    // and corner 4 + k share a long edge.
    for (int i = 0; i < 2; i++) {
        c[i * 4 + 0] = e[i] - hs - ht;
        c[i * 4 + 1] = e[i] + hs - ht;
        c[i * 4 + 2] = e[i] + hs + ht;
        c[i * 4 + 3] = e[i] - hs + ht;
    }
    for (int k = 0; k < 4; k++) {
        int k1 = (k + 1) % 4;
        mesh_quad(m, c[k], c[k1], c[4 + k1], c[4 + k], uv);
    }
    // The cap at a lists its corners backwards so that it faces away from b.
    mesh_quad(m, c[3], c[2], c[1], c[0], uv);
    mesh_quad(m, c[4], c[5], c[6], c[7], uv);
}

void mesh_tube(mesh* m, mesh_vec a, mesh_vec b, float radius_a, float radius_b, int sides, mesh_uv uv)
{
    const mesh_vec axis = mesh_unit(b - a);
    const mesh_vec s = square_to(axis);
    const mesh_vec t = mesh_cross(axis, s);
    const float len = std::sqrt(mesh_dot(b - a, b - a));
    // The side leans when the radii differ; its normal leans with it.
    const float slope = (radius_a - radius_b) / (len > 0 ? len : 1.0f);
    const int first = static_cast<int>(m->vertices.size());
    // One column more than there are sides: the last lies on the first but carries u1, or the
    // closing side would run the texture backwards across its whole width.
    for (int i = 0; i <= sides; i++) {
        const float ang = 2.0f * PI * static_cast<float>(i) / static_cast<float>(sides);
        const mesh_vec r = s * std::cos(ang) + t * std::sin(ang);
        // Radii 0.2 and 0.1 over a length of 0.5 give a slope of 0.2, tipping the normal toward
        // the thinner end. push makes it unit again.
        const mesh_vec n = r + axis * slope;
        const float u = lerp(uv.u0, uv.u1, static_cast<float>(i) / static_cast<float>(sides));
        push(m, a + r * radius_a, n, u, uv.v0);
        push(m, b + r * radius_b, n, u, uv.v1);
    }
    for (int i = 0; i < sides; i++) {
        // Each column is a pair, the vertex at a followed by the one at b, hence the step of 2.
        const int v = first + i * 2;
        tri(m, v, v + 2, v + 3);
        tri(m, v, v + 3, v + 1);
    }
    // Caps: fans around their centres.
    const float uc = (uv.u0 + uv.u1) / 2, vc = (uv.v0 + uv.v1) / 2;
    for (int end = 0; end < 2; end++) {
        const mesh_vec c = end ? b : a;
        const float r = end ? radius_b : radius_a;
        const mesh_vec n = end ? axis : axis * -1.0f;
        const int centre = static_cast<int>(m->vertices.size());
        // The caps get their own vertices, since the rim needs the flat axis normal here and the
        // leaning one on the side.
        push(m, c, n, uc, vc);
        for (int i = 0; i < sides; i++) {
            const float ang = 2.0f * PI * static_cast<float>(i) / static_cast<float>(sides);
            const float ca = std::cos(ang), sa = std::sin(ang);
            // The rim maps to the ellipse inscribed in the rectangle, so the cap shows the middle
            // of the texture and not its corners.
            push(m, c + (s * ca + t * sa) * r, n, uc + (uv.u1 - uv.u0) * 0.5f * ca, vc + (uv.v1 - uv.v0) * 0.5f * sa);
        }
        for (int i = 0; i < sides; i++) {
            // No seam copy exists on a cap, so the last step wraps round to the first rim vertex.
            const int p = centre + 1 + i, q = centre + 1 + (i + 1) % sides;
            // Both rims turn the same way round the axis, so the cap at a needs the opposite
            // winding to face outward.
            if (end)
                tri(m, centre, p, q);
            else
                tri(m, centre, q, p);
        }
    }
}

// The half-axes must be non-zero, because the normals divide by their squared lengths, and square
// to each other. They must also be right-handed (x cross y along z), or the triangles face inward.
void mesh_ellipsoid(mesh* m, mesh_vec centre, mesh_vec x, mesh_vec y, mesh_vec z, int slices, int stacks, mesh_uv uv)
{
    const int first = static_cast<int>(m->vertices.size());
    // The normal of a stretched sphere: the unit normal divided through by
    // the half-axes' squared lengths.
    const float lx = mesh_dot(x, x), ly = mesh_dot(y, y), lz = mesh_dot(z, z);
    for (int j = 0; j <= stacks; j++) {
        const float phi = PI * static_cast<float>(j) / static_cast<float>(stacks);  // 0 at the top
        // The extra column closes the texture seam as on the tube. The pole rows repeat one point,
        // each copy with its own u.
        for (int i = 0; i <= slices; i++) {
            const float th = 2.0f * PI * static_cast<float>(i) / static_cast<float>(slices);
            const float cx = std::sin(phi) * std::sin(th), cy = std::cos(phi), cz = std::sin(phi) * std::cos(th);
            const mesh_vec p = centre + x * cx + y * cy + z * cz;
            const mesh_vec n = x * (cx / lx) + y * (cy / ly) + z * (cz / lz);
            push(m, p, n, lerp(uv.u0, uv.u1, static_cast<float>(i) / static_cast<float>(slices)),
                 lerp(uv.v1, uv.v0, static_cast<float>(j) / static_cast<float>(stacks)));
        }
    }
    const int row = slices + 1;
    for (int j = 0; j < stacks; j++)
        for (int i = 0; i < slices; i++) {
            const int a = first + j * row + i;
            // At the top row the second triangle collapses to nothing, at the bottom row the
            // first, leaving a plain fan at each pole.
            tri(m, a, a + row, a + row + 1);
            tri(m, a, a + row + 1, a + 1);
        }
}

void mesh_torus_x(mesh* m, mesh_vec centre, float ring, float tube, int ring_steps, int tube_steps, int tiles,
                  mesh_uv uv)
{
    // `ring_steps` should be a multiple of `tiles` and never smaller, as a result of 0 would break
    // the remainders below. 24 steps and 6 tiles give 4 per tile; 26 steps would begin a seventh.
    const int per_tile = ring_steps / tiles;
    const int first = static_cast<int>(m->vertices.size());
    // Each tile has its own seam vertices so the rectangle repeats.
    for (int i = 0; i <= ring_steps; i++) {
        const float a = 2.0f * PI * static_cast<float>(i) / static_cast<float>(ring_steps);
        const mesh_vec radial = {0, std::cos(a), std::sin(a)};
        for (int copy = 0; copy < 2; copy++) {
            // copy 0 ends the tile before, copy 1 starts the next.
            float u = static_cast<float>(i % per_tile) / static_cast<float>(per_tile);
            // With 4 steps per tile, step 4 gets u = 1 on copy 0 and u = 0 on copy 1. Between
            // borders both copies are alike.
            if (copy == 0 && i % per_tile == 0)
                u = 1.0f;
            for (int j = 0; j <= tube_steps; j++) {
                const float b = 2.0f * PI * static_cast<float>(j) / static_cast<float>(tube_steps);
                const mesh_vec n = radial * std::cos(b) + mesh_vec{std::sin(b), 0, 0};
                const mesh_vec p = centre + radial * ring + n * tube;
                push(m, p, n, lerp(uv.u0, uv.u1, u),
                     lerp(uv.v0, uv.v1, static_cast<float>(j) / static_cast<float>(tube_steps)));
            }
        }
    }
    const int col = tube_steps + 1;
    for (int i = 0; i < ring_steps; i++) {
        // Joining a start copy to the next end copy keeps u rising inside a tile: from step 3 to
        // step 4 it goes 0.75 to 1, not 0.75 back to 0.
        const int a = first + (i * 2 + 1) * col;    // start copy of ring step i
        const int b = first + ((i + 1) * 2) * col;  // end copy of ring step i + 1
        for (int j = 0; j < tube_steps; j++) {
            tri(m, a + j, b + j + 1, a + j + 1);
            tri(m, a + j, b + j, b + j + 1);
        }
    }
}

// `first` is the vertex count noted before the piece was added. `fade` must be above zero.
void mesh_blend(mesh* m, size_t first, mesh_vec at, mesh_vec dir, float fade, int bone2, float weight)
{
    const mesh_vec d = mesh_unit(dir);
    for (size_t i = first; i < m->vertices.size(); i++) {
        mesh_vertex& v = m->vertices[i];
        float s = mesh_dot(v.p - at, d) / fade;
        s = s < 0 ? 0 : s > 1 ? 1 : s;
        // Full weight at the plane and behind it, falling to none at `fade` ahead along `dir`.
        // With weight 0.5 and fade 0.2, a vertex 0.05 ahead has s = 0.25 and gets 0.375.
        const float w = weight * (1.0f - s);
        // Vertices out of reach keep the second bone an earlier call gave them; those within reach
        // have it replaced.
        if (w > 0.0f) {
            v.bone2 = bone2;
            v.weight2 = w;
        }
    }
}

std::string mesh_write_zm(const std::vector<const mesh*>& meshes, mesh_vec origin, int bone_count)
{
    // The bone count alone picks the version; a skinned mesh written with 0 loses its weights.
    std::string out = bone_count > 0 ? "ZM2\n" + std::to_string(bone_count) + " rider\n" : "ZM1\n";
    for (const mesh* m : meshes) {
        out += num(m->shininess) + " " + num(m->alpha) + " " + num(m->rgb[0]) + " " + num(m->rgb[1]) + " " +
               num(m->rgb[2]) + " " + std::to_string(m->vertices.size()) + " " +
               std::to_string(m->triangles.size() / 3) + "\n";
        for (const mesh_vertex& v : m->vertices) {
            // Only positions move with the origin; normals are directions and stay as they are.
            const mesh_vec p = v.p - origin;
            out += num(p.x) + " " + num(p.y) + " " + num(p.z) + " " + num(v.n.x) + " " + num(v.n.y) + " " + num(v.n.z) +
                   " " + num(v.u) + " " + num(v.v);
            // One weight per bone, zeros included. Bone 2 blended 0.375 toward bone 3 of 4 writes
            // 0 0 0.625 0.375. Both bones must be below `bone_count` for the sum to be 1, and a
            // vertex with no bone gets all zeros.
            for (int b = 0; b < bone_count; b++) {
                float w = 0.0f;
                if (b == v.bone)
                    w += 1.0f - (v.bone2 >= 0 ? v.weight2 : 0.0f);
                if (b == v.bone2)
                    w += v.weight2;
                out += " " + num(w);
            }
            out += "\n";
        }
        // Indices start from 0 again in each mesh, matching the vertices listed just above them.
        for (size_t t = 0; t < m->triangles.size(); t += 3)
            out += std::to_string(m->triangles[t]) + " " + std::to_string(m->triangles[t + 1]) + " " +
                   std::to_string(m->triangles[t + 2]) + "\n";
    }
    return out;
}

void atlas_fill(datagen_picture* p, int n, int c, rgb colour, float top, float bottom)
{
    // In a 256 picture of 4 × 4 cells, cell 6 is column 2, row 1, so its corner is at (128, 64).
    const int side = p->width / n, x0 = (c % n) * side, y0 = (c / n) * side;
    for (int y = 0; y < side; y++) {
        // The last row lands exactly on `bottom`. A cell must be at least two texels high, or this
        // divides by zero.
        const float k = top + (bottom - top) * static_cast<float>(y) / static_cast<float>(side - 1);
        for (int x = 0; x < side; x++) {
            unsigned char* px = p->at(x0 + x, y0 + y);
            // A factor above 1 brightens and is capped at 255; factors must not be negative, which
            // nothing here clamps.
            px[0] = static_cast<unsigned char>(std::fmin(255.0f, colour.r * k));
            px[1] = static_cast<unsigned char>(std::fmin(255.0f, colour.g * k));
            px[2] = static_cast<unsigned char>(std::fmin(255.0f, colour.b * k));
            px[3] = 255;
        }
    }
}

void atlas_paint(datagen_picture* p, int n, int c, int x, int y, rgb colour)
{
    const int side = p->width / n;
    // x and y count from the cell's top left corner and must stay below `side`, or the texel falls
    // outside the cell. Alpha keeps the value atlas_fill gave it.
    unsigned char* px = p->at((c % n) * side + x, (c / n) * side + y);
    px[0] = colour.r;
    px[1] = colour.g;
    px[2] = colour.b;
}

void mesh_add_model(saf_writer* archive, const std::string& name, const std::string& zm)
{
    // The level suffix must already be in the name, since mesh_level_name splits at the last dot.
    // A refused name ends the program in datagen_add.
    datagen_add(archive, name + ".gz", gzip_encode(zm));
}
