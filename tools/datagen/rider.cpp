// The rider: the skinned body (and its first-person cut without the chest),
// the back number plate skinned to the same bones, the helmeted head and
// their textures, shared by every bike; the body, plate and head with their
// lower levels of detail.
//
// The body is modelled in its bind pose around the rest centres of the nine
// bones of the bike table: arms straight out along x, legs straight down,
// the front of the rider toward -z. Each piece follows one bone; pieces
// that meet at a joint blend a little toward the neighbouring bone so the
// joint bends instead of cracking open. The head is modelled around its
// pivot at the top of the neck, facing -z.
#include "bike/bike_info.h"
#include "datagen.h"
#include "mesh.h"

#include <cmath>
#include <string>

namespace {

const int TEX = 128;
const int CELLS = 4;

enum bone {
    LEFT_FOREARM,
    RIGHT_FOREARM,
    LEFT_UPPER_ARM,
    RIGHT_UPPER_ARM,
    LEFT_SHIN,
    RIGHT_SHIN,
    LEFT_THIGH,
    RIGHT_THIGH,
    PELVIS,
};

enum body_cell {
    CELL_JERSEY,  // (0,0)
    CELL_SLEEVE,  // (1,0) with stripes
    CELL_PANTS,   // (2,0)
    CELL_KNEE,    // (3,0) pants with the knee panel
    CELL_BOOT,    // (0,1)
    CELL_GLOVE,   // (1,1)
    CELL_SOLE,    // (2,1)
    CELL_BRACE,   // (3,1) neck brace
};

enum head_cell {
    HCELL_SHELL,   // (0,0) with stripes
    HCELL_TRIM,    // (1,0)
    HCELL_LENS,    // (2,0)
    HCELL_GOGGLE,  // (3,0) frame and strap
    HCELL_VENT,    // (0,1)
};

mesh_uv cell(int c)
{
    return mesh_cell(c % CELLS, c / CELLS, CELLS, TEX);
}

mesh_vec centre_of(int b)
{
    const float* c = rider_bone_centres[b];
    return {c[0], c[1], c[2]};
}

// The bones of the bike table are the body's joints.
struct skeleton {
    mesh_vec shoulder[2], elbow[2], hand[2], hip[2], knee[2], ankle[2], pelvis, neck_top;
};

skeleton skeleton_of(const bike_info& b)
{
    skeleton s;
    for (int side = 0; side < 2; side++) {
        const float out = side ? 1.0f : -1.0f;
        s.shoulder[side] = centre_of(LEFT_UPPER_ARM + side);
        s.elbow[side] = centre_of(LEFT_FOREARM + side);
        s.hand[side] = s.elbow[side] + mesh_vec{out * b.forearm_length, 0, 0};
        s.hip[side] = centre_of(LEFT_THIGH + side);
        s.knee[side] = centre_of(LEFT_SHIN + side);
        s.ankle[side] = s.knee[side] - mesh_vec{0, b.shin_length, 0};
    }
    s.pelvis = centre_of(PELVIS);
    // The head's pivot lies on the line of the spine, this far above the
    // shoulders.
    const float* sh = b.shoulder[0];
    const float* hd = b.head_point;
    const float dy = hd[1] - sh[1], dz = hd[2] - sh[2];
    const float rise = std::sqrt(dy * dy + dz * dz);
    s.neck_top = {0, s.shoulder[0].y + rise, s.shoulder[0].z};
    return s;
}

// One piece on one bone, softened toward another near a joint.
void on_bone(mesh* m, int b)
{
    m->bone = b;
}

void blend_from(mesh* m, size_t first, mesh_vec joint, mesh_vec away, float fade, int other, float weight)
{
    mesh_blend(m, first, joint, away, fade, other, weight);
}

// Steps round the limbs and the body's curves at a level of detail.
struct body_steps {
    int level;
    // Slices and tube sides; stacks.
    int around(int n) const { return mesh_steps(n, level, level < 3 ? 4 : 3); }
    int down(int n) const { return mesh_steps(n, level, 2); }
};

void add_arms(mesh* m, const skeleton& s, const body_steps& st)
{
    for (int side = 0; side < 2; side++) {
        const float out = side ? 1.0f : -1.0f;
        const mesh_vec ox = {out, 0, 0};
        on_bone(m, LEFT_UPPER_ARM + side);
        mesh_ellipsoid(m, s.shoulder[side], {0.21f, 0, 0}, {0, 0.21f, 0}, {0, 0, 0.21f}, st.around(10), st.down(6),
                       cell(CELL_SLEEVE));
        mesh_tube(m, s.shoulder[side], s.elbow[side], 0.17f, 0.135f, st.around(10), cell(CELL_SLEEVE));
        const size_t first = m->vertices.size();
        on_bone(m, LEFT_FOREARM + side);
        mesh_ellipsoid(m, s.elbow[side], {0.14f, 0, 0}, {0, 0.14f, 0}, {0, 0, 0.14f}, st.around(8), st.down(6),
                       cell(CELL_SLEEVE));
        mesh_tube(m, s.elbow[side], s.hand[side] - ox * 0.12f, 0.135f, 0.1f, st.around(10), cell(CELL_SLEEVE));
        blend_from(m, first, s.elbow[side] + ox * 0.15f, ox * -1.0f, 0.15f, LEFT_UPPER_ARM + side, 0.4f);
        // The gloves are the forearms' ends from 256 ft.
        if (st.level < 4)
            mesh_ellipsoid(m, s.hand[side] - ox * 0.02f, {0.14f, 0, 0}, {0, 0.1f, 0}, {0, 0, 0.12f}, st.around(8),
                           st.down(6), cell(CELL_GLOVE));
    }
}

void add_legs(mesh* m, const skeleton& s, const body_steps& st)
{
    const mesh_vec down = {0, -1, 0};
    for (int side = 0; side < 2; side++) {
        size_t first = m->vertices.size();
        on_bone(m, LEFT_THIGH + side);
        mesh_tube(m, s.hip[side] + mesh_vec{0, 0.1f, 0}, s.knee[side], 0.26f, 0.19f, st.around(12), cell(CELL_PANTS));
        blend_from(m, first, s.hip[side] + mesh_vec{0, 0.1f, 0}, down, 0.35f, PELVIS, 0.5f);
        first = m->vertices.size();
        on_bone(m, LEFT_SHIN + side);
        if (st.level < 4)
            mesh_ellipsoid(m, s.knee[side] + mesh_vec{0, 0, -0.04f}, {0.2f, 0, 0}, {0, 0.2f, 0}, {0, 0, 0.2f},
                           st.around(10), st.down(6), cell(CELL_KNEE));
        mesh_tube(m, s.knee[side], s.knee[side] + down * 0.45f, 0.19f, 0.18f, st.around(12), cell(CELL_KNEE));
        blend_from(m, first, s.knee[side] + mesh_vec{0, 0.1f, 0}, down * -1.0f, 0.2f, LEFT_THIGH + side, 0.3f);
        // Tall boots with the foot forward; the sole sits just under the
        // peg, which the shin's end reaches.
        mesh_tube(m, s.knee[side] + down * 0.42f, s.ankle[side] + mesh_vec{0, 0.05f, 0}, 0.21f, 0.18f, st.around(12),
                  cell(CELL_BOOT));
        const mesh_vec a = s.ankle[side];
        mesh_box(m, {a.x - 0.14f, a.y - 0.1f, a.z - 0.62f}, {a.x + 0.14f, a.y + 0.18f, a.z + 0.2f}, cell(CELL_BOOT));
        // The sole is a line under the boot from 64 ft.
        if (st.level < 2)
            mesh_box(m, {a.x - 0.15f, a.y - 0.16f, a.z - 0.64f}, {a.x + 0.15f, a.y - 0.09f, a.z + 0.22f},
                     cell(CELL_SOLE));
    }
}

// The hips and belly always; the chest, shoulders and neck only when
// `chest` (the first-person body leaves them out, they would fill the view).
void add_torso(mesh* m, const skeleton& s, bool chest, const body_steps& st)
{
    on_bone(m, PELVIS);
    const float mid = (s.pelvis.y + s.shoulder[0].y) / 2;
    mesh_ellipsoid(m, s.pelvis + mesh_vec{0, -0.05f, 0.1f}, {0.5f, 0, 0}, {0, 0.36f, 0}, {0, 0, 0.38f}, st.around(14),
                   st.down(8), cell(CELL_PANTS));
    mesh_ellipsoid(m, {0, mid - 0.25f, 0.02f}, {0.47f, 0, 0}, {0, 0.62f, 0}, {0, 0, 0.32f}, st.around(14), st.down(8),
                   cell(CELL_JERSEY));
    if (!chest)
        return;
    mesh_ellipsoid(m, {0, s.shoulder[0].y - 0.35f, 0.0f}, {0.6f, 0, 0}, {0, 0.55f, 0}, {0, 0, 0.37f}, st.around(14),
                   st.down(8), cell(CELL_JERSEY));
    mesh_tube(m, {0, s.shoulder[0].y - 0.05f, 0.02f}, s.neck_top - mesh_vec{0, 0.05f, 0}, 0.17f, 0.14f, st.around(10),
              cell(CELL_BRACE));
    mesh_tube(m, {0, s.shoulder[0].y + 0.02f, 0.02f}, {0, s.shoulder[0].y + 0.12f, 0.02f}, 0.33f, 0.26f, st.around(12),
              cell(CELL_BRACE));
}

// The body at a level of detail; every level is skinned to the same nine
// bones, so the lower levels move as the base does.
std::string body_model(const bike_info& b, bool first_person, int level)
{
    const skeleton s = skeleton_of(b);
    const body_steps st = {level};
    mesh m;
    mesh_set_material(&m, 8, 0.12f, 0.12f, 0.12f);
    add_torso(&m, s, !first_person, st);
    add_arms(&m, s, st);
    add_legs(&m, s, st);
    return mesh_write_zm({&m}, {0, 0, 0}, RIDER_BONES);
}

// The number plate on the rider's back, skinned to the pelvis; none from
// 128 ft, as the bike's plates.
std::string plate_model(const bike_info& b, int level)
{
    const skeleton s = skeleton_of(b);
    mesh m;
    mesh_set_material(&m, 16, 0.2f, 0.2f, 0.2f);
    on_bone(&m, PELVIS);
    const float y0 = s.pelvis.y + 0.75f, y1 = s.shoulder[0].y - 0.12f, z = 0.4f;
    if (level < 3)
        mesh_quad(&m, {-0.34f, y0, z}, {0.34f, y0, z}, {0.34f, y1, z}, {-0.34f, y1, z}, {0, 0, 1, 1});
    return mesh_write_zm({&m}, {0, 0, 0}, RIDER_BONES);
}

// The helmet; from 64 ft the goggles are one mesh with the shell and their
// strap goes, from 128 ft the chin vent goes too, from 256 ft the chin bar,
// the peak and the lens.
std::string head_model(int level)
{
    auto around = [level](int n) { return mesh_steps(n, level, 4); };
    auto down = [level](int n) { return mesh_steps(n, level, 2); };
    mesh shell, goggles;
    mesh_set_material(&shell, 48, 0.5f, 0.5f, 0.5f);
    mesh_set_material(&goggles, 64, 0.8f, 0.8f, 0.8f);
    // Shell around the head, chin bar forward and low, peak over the eyes.
    mesh_ellipsoid(&shell, {0, 0.42f, 0.04f}, {0.46f, 0, 0}, {0, 0.5f, 0}, {0, 0, 0.54f}, around(16), down(10),
                   cell(HCELL_SHELL));
    if (level < 4) {
        mesh_ellipsoid(&shell, {0, 0.12f, -0.34f}, {0.3f, 0, 0}, {0, 0.2f, 0}, {0, 0, 0.3f}, around(12), down(8),
                       cell(HCELL_TRIM));
        if (level < 3)
            mesh_box(&shell, {-0.14f, 0.02f, -0.66f}, {0.14f, 0.2f, -0.56f}, cell(HCELL_VENT));
        mesh_beam(&shell, {0, 0.82f, -0.36f}, {0, 0.7f, -0.86f}, {1, 0, 0}, 0.62f, 0.04f, cell(HCELL_TRIM));
    }
    // Goggles across the face opening, strap round the shell.
    mesh_box(&goggles, {-0.34f, 0.36f, -0.6f}, {0.34f, 0.6f, -0.46f}, cell(HCELL_GOGGLE));
    if (level < 4)
        mesh_quad(&goggles, {0.3f, 0.39f, -0.615f}, {-0.3f, 0.39f, -0.615f}, {-0.3f, 0.57f, -0.615f},
                  {0.3f, 0.57f, -0.615f}, cell(HCELL_LENS));
    if (level >= 2) {
        mesh_merge(&shell, goggles);
        return mesh_write_zm({&shell}, {0, 0, 0}, 0);
    }
    mesh_tube(&goggles, {-0.47f, 0.48f, -0.1f}, {0.47f, 0.48f, -0.1f}, 0.045f, 0.045f, mesh_steps(8, level, 3),
              cell(HCELL_GOGGLE));
    return mesh_write_zm({&shell, &goggles}, {0, 0, 0}, 0);
}

// Jersey and helmet colours: the stock look, then the robots' three
// variants ("-alt1" to "-alt3").
struct rider_colours {
    rgb main, trim, accent;
};
const rider_colours RIDER_LOOKS[4] = {
    {{24, 44, 120}, {230, 230, 230}, {210, 30, 30}},
    {{200, 24, 30}, {240, 240, 240}, {20, 20, 24}},
    {{40, 150, 40}, {20, 20, 24}, {240, 240, 240}},
    {{240, 120, 10}, {24, 44, 120}, {250, 250, 250}},
};

std::string body_texture(int look)
{
    const unsigned char fill[4] = {200, 200, 200, 255};
    datagen_picture p = datagen_picture_make(TEX, TEX, fill);
    const int n = TEX / CELLS;
    const rgb jersey = RIDER_LOOKS[look].main, trim = RIDER_LOOKS[look].trim, accent = RIDER_LOOKS[look].accent;
    atlas_fill(&p, CELLS, CELL_JERSEY, jersey, 1.1f, 0.85f);
    for (int y = 0; y < n; y++)
        for (int x = 0; x < n; x++)
            if ((x + y) % 16 < 3)
                atlas_paint(&p, CELLS, CELL_JERSEY, x, y, accent);
    atlas_fill(&p, CELLS, CELL_SLEEVE, jersey, 1.0f, 1.0f);
    for (int y = 0; y < n; y++)
        for (int x = 0; x < n; x++)
            if (y % 10 < 2)
                atlas_paint(&p, CELLS, CELL_SLEEVE, x, y, trim);
    atlas_fill(&p, CELLS, CELL_PANTS, {36, 36, 40}, 1.1f, 0.9f);
    atlas_fill(&p, CELLS, CELL_KNEE, {36, 36, 40}, 1.0f, 1.0f);
    for (int y = 0; y < n; y++)
        for (int x = 0; x < n; x++)
            if (y < n / 3)
                atlas_paint(&p, CELLS, CELL_KNEE, x, y, accent);
    atlas_fill(&p, CELLS, CELL_BOOT, {235, 235, 235}, 1.0f, 0.8f);
    for (int y = 0; y < n; y += 8)
        for (int x = 0; x < n; x++)
            atlas_paint(&p, CELLS, CELL_BOOT, x, y, {60, 60, 60});
    atlas_fill(&p, CELLS, CELL_GLOVE, {30, 30, 30}, 1.0f, 1.0f);
    atlas_fill(&p, CELLS, CELL_SOLE, {18, 18, 18}, 1.0f, 1.0f);
    atlas_fill(&p, CELLS, CELL_BRACE, {50, 50, 55}, 1.0f, 1.0f);
    return datagen_png(p, true);
}

std::string head_texture(int look)
{
    const rgb stripe = RIDER_LOOKS[look].accent, band = RIDER_LOOKS[look].main;
    const unsigned char fill[4] = {230, 230, 230, 255};
    datagen_picture p = datagen_picture_make(TEX, TEX, fill);
    const int n = TEX / CELLS;
    atlas_fill(&p, CELLS, HCELL_SHELL, {240, 240, 240}, 1.0f, 0.9f);
    for (int y = 0; y < n; y++)
        for (int x = 0; x < n; x++) {
            const int d = (x + n - y / 2) % 16;
            if (d < 3)
                atlas_paint(&p, CELLS, HCELL_SHELL, x, y, look ? band : stripe);
            else if (d < 5)
                atlas_paint(&p, CELLS, HCELL_SHELL, x, y, look ? stripe : band);
        }
    atlas_fill(&p, CELLS, HCELL_TRIM, band, 1.1f, 0.9f);
    atlas_fill(&p, CELLS, HCELL_LENS, {250, 150, 30}, 1.2f, 0.6f);
    atlas_fill(&p, CELLS, HCELL_GOGGLE, {20, 20, 20}, 1.0f, 1.0f);
    atlas_fill(&p, CELLS, HCELL_VENT, {60, 60, 64}, 1.0f, 1.0f);
    for (int y = 0; y < n; y++)
        for (int x = 0; x < n; x++)
            if (x % 4 == 0)
                atlas_paint(&p, CELLS, HCELL_VENT, x, y, {15, 15, 15});
    return datagen_png(p, true);
}

std::string member(const char* name)
{
    return name[0] == '@' ? name + 1 : name;
}

}  // namespace

void datagen_rider(saf_writer* archive)
{
    const bike_info& b = *bike_info_table[0];
    // The first-person body is only ever seen from inside the helmet: it
    // has no lower levels.
    mesh_add_model(archive, member(b.body_fp_model_file), body_model(b, true, 0));
    mesh_add_levels(archive, member(b.body_model_file), [&](int level) { return body_model(b, false, level); });
    mesh_add_levels(archive, member(b.plate_model_file), [&](int level) { return plate_model(b, level); });
    mesh_add_levels(archive, member(b.head_model_file), head_model);
    const std::string body = member(b.body_texture_file), head = member(b.helmet_texture_file);
    datagen_add(archive, body, body_texture(0));
    datagen_add(archive, head, head_texture(0));
    for (int look = 1; look <= 3; look++) {
        const std::string alt = "-alt" + std::to_string(look) + ".png";
        datagen_add(archive, body.substr(0, body.size() - 4) + alt, body_texture(look));
        datagen_add(archive, head.substr(0, head.size() - 4) + alt, head_texture(look));
    }
}
