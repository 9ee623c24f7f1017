// The bikes: for every model base of the bike table its frame, fork upper,
// fork lower, swingarm, side and front number plate models and its texture,
// and the shared front and rear wheel with their texture. Every model comes
// with its lower levels of detail.
//
// Each model is built in bike coordinates of the rest pose (x right, y up,
// facing -z) from the table's geometry and written relative to the body it
// is drawn on. A bike texture is a 4 × 4 atlas of colour cells; the colours
// come from the maker the model's name points to, the stripes from the
// model base, so no two bases look quite alike.
#include "bike/bike_info.h"
#include "datagen.h"
#include "mesh.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

namespace {

const int TEX = 128;  // side of the bike and wheel atlases
const int CELLS = 4;

// Atlas cells of a bike texture (column, row).
enum bike_cell {
    CELL_PLASTIC,    // (0,0) maker's colour
    CELL_GRAPHICS,   // (1,0) maker's colour with the model's stripes
    CELL_SECONDARY,  // (2,0) second colour
    CELL_SEAT,       // (3,0)
    CELL_FRAME,      // (0,1)
    CELL_ENGINE,     // (1,1) cases and fins
    CELL_CHROME,     // (2,1) fork tubes, pipes
    CELL_RUBBER,     // (3,1) grips, pads
    CELL_FORK_LEG,   // (0,2)
    CELL_RADIATOR,   // (1,2)
    CELL_SILENCER,   // (2,2)
    CELL_SPRING,     // (3,2)
};

mesh_uv cell(int c)
{
    return mesh_cell(c % CELLS, c / CELLS, CELLS, TEX);
}

struct maker_style {
    rgb plastic, secondary, frame, spring;
    rgb plate_bg, plate_fg;
};

// Which maker a model base belongs to, by its name.
maker_style style_of(const std::string& base)
{
    const rgb white = {238, 238, 238}, black = {22, 22, 24}, silver = {178, 180, 186};
    if (base.find("sx") != std::string::npos)
        return {{255, 106, 0}, black, {235, 96, 10}, {250, 210, 0}, white, black};
    if (base.compare(0, 2, "cr") == 0)
        return {{204, 18, 28}, white, silver, {204, 18, 28}, white, black};
    if (base.compare(0, 2, "kx") == 0)
        return {{96, 190, 30}, black, silver, {96, 190, 30}, {96, 190, 30}, white};
    if (base.compare(0, 2, "rm") == 0)
        return {{250, 208, 0}, {24, 48, 150}, silver, {250, 208, 0}, {250, 208, 0}, black};
    return {{22, 60, 190}, white, {40, 70, 170}, {22, 60, 190}, {22, 60, 190}, white};  // yz
}

// A small deterministic hash of the base name for its stripe pattern.
uint32_t name_hash(const std::string& s)
{
    uint32_t h = 2166136261u;
    for (unsigned char c : s)
        h = (h ^ c) * 16777619u;
    return h;
}

std::string bike_texture(const std::string& base)
{
    const maker_style s = style_of(base);
    const unsigned char fill[4] = {s.plastic.r, s.plastic.g, s.plastic.b, 255};
    datagen_picture p = datagen_picture_make(TEX, TEX, fill);
    const int n = TEX / CELLS;
    atlas_fill(&p, CELLS, CELL_PLASTIC, s.plastic, 1.0f, 0.9f);
    atlas_fill(&p, CELLS, CELL_GRAPHICS, s.plastic, 1.0f, 0.9f);
    // Stripes: angle and width from the base name, so the 2011 and the
    // 2013 look of one maker differ.
    const uint32_t h = name_hash(base);
    const int slope = 1 + static_cast<int>(h % 3), width = 3 + static_cast<int>((h >> 4) % 4);
    const int phase = static_cast<int>((h >> 8) % 16);
    for (int y = 0; y < n; y++)
        for (int x = 0; x < n; x++) {
            const int d = (x + y * slope + phase) % 16;
            if (d < width)
                atlas_paint(&p, CELLS, CELL_GRAPHICS, x, y, s.secondary);
            else if (d == width)
                atlas_paint(&p, CELLS, CELL_GRAPHICS, x, y, {20, 20, 20});
        }
    atlas_fill(&p, CELLS, CELL_SECONDARY, s.secondary, 1.0f, 0.92f);
    atlas_fill(&p, CELLS, CELL_SEAT, {30, 30, 32}, 1.1f, 0.9f);
    for (int y = 2; y < n; y += 5)
        for (int x = 0; x < n; x++)
            atlas_paint(&p, CELLS, CELL_SEAT, x, y, {55, 55, 58});
    atlas_fill(&p, CELLS, CELL_FRAME, s.frame, 1.05f, 0.85f);
    atlas_fill(&p, CELLS, CELL_ENGINE, {70, 72, 76}, 1.1f, 0.8f);
    for (int y = 1; y < n; y += 4)
        for (int x = 0; x < n; x++)
            atlas_paint(&p, CELLS, CELL_ENGINE, x, y, {40, 40, 44});
    for (int y = 0; y < n; y++)
        for (int x = 0; x < n; x++) {
            // A highlight band across the tube makes it read as round.
            const float k = 0.55f + 0.6f * std::exp(-std::pow((x - n * 0.35f) / (n * 0.18f), 2.0f));
            const unsigned char v = static_cast<unsigned char>(std::fmin(255.0f, 200 * k));
            atlas_paint(&p, CELLS, CELL_CHROME, x, y, {v, v, static_cast<unsigned char>(std::fmin(255.0f, v * 1.04f))});
        }
    atlas_fill(&p, CELLS, CELL_RUBBER, {26, 26, 26}, 1.0f, 1.0f);
    atlas_fill(&p, CELLS, CELL_FORK_LEG, {52, 52, 58}, 1.1f, 0.8f);
    atlas_fill(&p, CELLS, CELL_RADIATOR, {60, 60, 64}, 1.0f, 1.0f);
    for (int y = 0; y < n; y++)
        for (int x = 0; x < n; x++)
            if (x % 3 == 0 || y % 3 == 0)
                atlas_paint(&p, CELLS, CELL_RADIATOR, x, y, {25, 25, 28});
    atlas_fill(&p, CELLS, CELL_SILENCER, {196, 198, 204}, 1.1f, 0.8f);
    for (int y = 0; y < n; y++)
        for (int x = n - 6; x < n; x++)
            atlas_paint(&p, CELLS, CELL_SILENCER, x, y, {40, 40, 40});
    atlas_fill(&p, CELLS, CELL_SPRING, s.spring, 1.0f, 1.0f);
    for (int y = 0; y < n; y += 4)
        for (int x = 0; x < n; x++)
            atlas_paint(&p, CELLS, CELL_SPRING, x, y, {30, 30, 30});
    return datagen_png(p, true);
}

// The plate colours the rider reads from the texture's info text.
std::string plate_info(const std::string& base)
{
    const maker_style s = style_of(base);
    char text[160];
    std::snprintf(text, sizeof text, "[numberbackground:%.3f,%.3f,%.3f][numberforeground:%.3f,%.3f,%.3f]\n",
                  s.plate_bg.r / 255.0f, s.plate_bg.g / 255.0f, s.plate_bg.b / 255.0f, s.plate_fg.r / 255.0f,
                  s.plate_fg.g / 255.0f, s.plate_fg.b / 255.0f);
    return text;
}

mesh_vec v3(const float p[3])
{
    return {p[0], p[1], p[2]};
}

// Points of the bike's fixed geometry.
struct bike_points {
    mesh_vec frame, fork_upper, fork_lower, swingarm, pivot, front_axle, rear_axle;
    mesh_vec steer;  // unit steering axis, upward
    float leg_x;     // fork legs and swingarm arms at ±leg_x
    float arm_x;
};

bike_points points_of(const bike_info& b)
{
    bike_points p;
    p.frame = v3(b.frame_centre);
    p.fork_upper = v3(b.fork_upper_centre);
    p.fork_lower = v3(b.fork_lower_centre);
    p.swingarm = v3(b.swingarm_centre);
    p.pivot = v3(b.swingarm_pivot);
    p.front_axle = v3(b.front_wheel.centre);
    p.rear_axle = v3(b.rear_wheel.centre);
    p.steer = mesh_unit(p.fork_upper - p.fork_lower);
    p.leg_x = b.fork_leg_spacing / 2;
    p.arm_x = b.frame_box[0] / 2;
    return p;
}

// A point on a fork leg: s feet up the leg from the axle.
mesh_vec leg_point(const bike_points& p, float x, float s)
{
    return mesh_vec{x, 0, 0} + p.front_axle + p.steer * s;
}

mesh_vec with_x(mesh_vec v, float x)
{
    return {x, v.y, v.z};
}

const mesh_vec X = {1, 0, 0};

// A model's meshes at a level: the base and the first level keep every
// kind of surface in its own material; the second merges the meshes of each
// group into the group's first (so the shiny and the dull parts are drawn
// as one each), the third and the fourth merge everything into the first
// mesh.
std::string write_level(const std::vector<mesh*>& meshes, const std::vector<int>& group, int level, mesh_vec origin)
{
    std::vector<const mesh*> out;
    for (size_t i = 0; i < meshes.size(); i++) {
        size_t into = i;
        if (level >= 3)
            into = 0;
        else if (level == 2)
            for (size_t k = 0; k < i && into == i; k++)
                if (group[k] == group[i])
                    into = k;
        if (into == i)
            out.push_back(meshes[i]);
        else
            mesh_merge(meshes[into], *meshes[i]);
    }
    return mesh_write_zm(out, origin, 0);
}

std::string frame_model(const bike_info& b, bool two_stroke, int level)
{
    const bike_points p = points_of(b);
    auto steps = [level](int n) { return mesh_steps(n, level, 3); };
    // Pieces tucked inside or under a pixel across from 64 ft (the shock
    // between the spars, the subframe), from 128 ft (cradle, pegs) and from
    // 256 ft (the exhaust pipe), are left out there.
    const bool fine = level < 2, finest = level < 3;
    mesh frame, engine, plastic, seat, metal;
    mesh_set_material(&frame, 24, 0.35f, 0.35f, 0.35f);
    mesh_set_material(&engine, 12, 0.2f, 0.2f, 0.2f);
    mesh_set_material(&plastic, 32, 0.3f, 0.3f, 0.3f);
    mesh_set_material(&seat, 4, 0.05f, 0.05f, 0.05f);
    mesh_set_material(&metal, 48, 0.6f, 0.6f, 0.6f);

    // Head tube around the steering axis, then twin spars back to the
    // swingarm pivot, a cradle under the engine and the rear subframe.
    const mesh_vec head_lo = p.fork_upper - p.steer * 0.38f, head_hi = p.fork_upper + p.steer * 0.12f;
    mesh_tube(&frame, head_lo, head_hi, 0.13f, 0.13f, steps(10), cell(CELL_FRAME));
    for (int side = -1; side <= 1; side += 2) {
        const float x = 0.28f * side;
        const mesh_vec spar0 = with_x(head_hi - mesh_vec{0, 0.08f, 0}, x * 0.4f);
        const mesh_vec spar1 = {x, 2.55f, 3.55f};
        const mesh_vec spar2 = {x, p.pivot.y + 0.25f, p.pivot.z - 0.05f};
        const mesh_vec spar3 = {x, p.pivot.y - 0.25f, p.pivot.z};
        mesh_beam(&frame, spar0, spar1, X, 0.14f, 0.24f, cell(CELL_FRAME));
        mesh_beam(&frame, spar1, spar2, X, 0.14f, 0.26f, cell(CELL_FRAME));
        mesh_beam(&frame, spar2, spar3, X, 0.16f, 0.2f, cell(CELL_FRAME));
        if (finest) {
            const mesh_vec cradle0 = {x * 0.6f, 1.25f, 2.95f}, cradle1 = {x * 0.8f, 1.2f, 3.95f};
            mesh_tube(&frame, with_x(head_lo, x * 0.3f), cradle0, 0.07f, 0.07f, steps(8), cell(CELL_FRAME));
            mesh_tube(&frame, cradle0, cradle1, 0.07f, 0.07f, steps(8), cell(CELL_FRAME));
            mesh_tube(&frame, cradle1, spar3, 0.07f, 0.07f, steps(8), cell(CELL_FRAME));
        }
        if (fine) {
            // Subframe under the seat and the rear fender.
            const mesh_vec sub0 = {x, 2.95f, 4.0f}, sub1 = {x, 3.15f, 5.9f};
            mesh_tube(&frame, sub0, sub1, 0.06f, 0.05f, steps(8), cell(CELL_CHROME));
            mesh_tube(&frame, spar2 + mesh_vec{0, 0.1f, 0.1f}, sub1 - mesh_vec{0, 0.1f, 0.4f}, 0.05f, 0.05f, steps(8),
                      cell(CELL_CHROME));
        }
        if (finest) {
            // Foot pegs.
            const mesh_vec peg = p.frame + v3(b.peg[side > 0 ? 1 : 0]);
            mesh_beam(&metal, with_x(peg, 0.34f * side), with_x(peg, peg.x + 0.18f * side), {0, 0, 1}, 0.1f, 0.06f,
                      cell(CELL_CHROME));
        }
        // Radiators and their shrouds.
        mesh_box(&engine, {side < 0 ? -0.46f : 0.3f, 2.15f, 2.55f}, {side < 0 ? -0.3f : 0.46f, 2.95f, 3.05f},
                 cell(CELL_RADIATOR));
        mesh_beam(&plastic, {0.47f * side, 3.2f, 2.45f}, {0.5f * side, 2.3f, 2.75f}, {0, 0, 1}, 0.75f, 0.05f,
                  cell(CELL_GRAPHICS));
        // Side panels under the seat carry the side number plates.
        mesh_box(&plastic, {side < 0 ? -0.36f : 0.28f, 2.65f, 4.3f}, {side < 0 ? -0.28f : 0.36f, 3.28f, 5.35f},
                 cell(CELL_SECONDARY));
    }

    // Engine: cases low in the frame, the cylinder leaning forward, a
    // two-stroke's expansion chamber or a four-stroke's header.
    mesh_box(&engine, {-0.27f, 1.3f, 3.0f}, {0.27f, 2.15f, 4.05f}, cell(CELL_ENGINE));
    mesh_box(&engine, {-0.33f, 1.45f, 3.4f}, {0.33f, 1.95f, 3.85f}, cell(CELL_ENGINE));
    const float head_top = two_stroke ? 2.55f : 2.7f;
    mesh_beam(&engine, {0, 2.1f, 3.35f}, {0, head_top, 3.05f}, X, two_stroke ? 0.46f : 0.5f, 0.55f, cell(CELL_ENGINE));
    if (level < 4) {
        if (two_stroke) {
            const mesh_vec pipe[6] = {{0.05f, 2.35f, 2.95f}, {0.05f, 2.0f, 2.45f}, {0.18f, 1.45f, 2.65f},
                                      {0.3f, 1.35f, 3.3f},   {0.34f, 1.8f, 4.2f},  {0.38f, 2.6f, 4.7f}};
            const float r[6] = {0.08f, 0.14f, 0.19f, 0.19f, 0.13f, 0.07f};
            for (int i = 0; i + 1 < 6; i++)
                mesh_tube(&metal, pipe[i], pipe[i + 1], r[i], r[i + 1], steps(10), cell(CELL_CHROME));
        } else {
            const mesh_vec pipe[5] = {
                {0.1f, 2.45f, 2.9f}, {0.2f, 2.1f, 2.6f}, {0.3f, 1.7f, 2.95f}, {0.34f, 2.0f, 4.0f}, {0.38f, 2.6f, 4.7f}};
            for (int i = 0; i + 1 < 5; i++)
                mesh_tube(&metal, pipe[i], pipe[i + 1], 0.075f, 0.075f, steps(8), cell(CELL_CHROME));
        }
    }
    mesh_tube(&metal, {0.4f, 2.55f, 4.6f}, {0.43f, 3.05f, 6.05f}, 0.19f, 0.17f, steps(12), cell(CELL_SILENCER));

    if (fine) {
        // Rear shock: spring from the linkage up under the seat.
        mesh_tube(&metal, {0, 1.45f, p.pivot.z + 0.1f}, {0, 2.9f, 3.95f}, 0.06f, 0.06f, steps(8), cell(CELL_CHROME));
        mesh_tube(&frame, {0, 1.85f, 4.15f}, {0, 2.65f, 4.0f}, 0.12f, 0.12f, steps(10), cell(CELL_SPRING));
    }

    // Tank, seat and rear fender.
    mesh_box(&plastic, {-0.36f, 2.7f, 2.55f}, {0.36f, 3.2f, 3.55f}, cell(CELL_PLASTIC));
    mesh_beam(&seat, {0, 3.28f, 3.2f}, {0, 3.2f, 3.7f}, X, 0.5f, 0.22f, cell(CELL_SEAT));
    mesh_beam(&seat, {0, 3.2f, 3.7f}, {0, 3.3f, 5.6f}, X, 0.56f, 0.24f, cell(CELL_SEAT));
    mesh_beam(&plastic, {0, 3.25f, 5.2f}, {0, 3.52f, 7.05f}, X, 0.62f, 0.06f, cell(CELL_SECONDARY));
    return write_level({&frame, &engine, &plastic, &seat, &metal}, {0, 1, 0, 1, 0}, level, p.frame);
}

std::string side_plates_model(const bike_info& b, int level)
{
    const bike_points p = points_of(b);
    mesh plates;
    mesh_set_material(&plates, 32, 0.3f, 0.3f, 0.3f);
    const float y0 = 2.68f, y1 = 3.25f, z0 = 4.42f, z1 = 5.22f;
    // Read from outside: the left plate faces -x, the right +x. A plate is
    // one quad: its only lower level is none at all, from 128 ft, where it
    // is two pixels across.
    if (level < 3) {
        mesh_quad(&plates, {-0.37f, y0, z0}, {-0.37f, y0, z1}, {-0.37f, y1, z1}, {-0.37f, y1, z0}, {0, 0, 1, 1});
        mesh_quad(&plates, {0.37f, y0, z1}, {0.37f, y0, z0}, {0.37f, y1, z0}, {0.37f, y1, z1}, {0, 0, 1, 1});
    }
    return mesh_write_zm({&plates}, p.frame, 0);
}

std::string fork_upper_model(const bike_info& b, int level)
{
    const bike_points p = points_of(b);
    auto steps = [level](int n) { return mesh_steps(n, level, 3); };
    const bool fine = level < 2;
    mesh clamps, tubes, bar, plastic;
    mesh_set_material(&clamps, 24, 0.3f, 0.3f, 0.3f);
    mesh_set_material(&tubes, 64, 0.8f, 0.8f, 0.8f);
    mesh_set_material(&bar, 32, 0.4f, 0.4f, 0.4f);
    mesh_set_material(&plastic, 32, 0.3f, 0.3f, 0.3f);
    // How far up the legs the clamps sit: the steering head's top and
    // bottom, measured along the legs from the axle.
    const float head_s = mesh_dot(p.fork_upper - p.front_axle, p.steer);
    const float top_s = head_s + 0.22f, bottom_s = head_s - 0.48f;
    for (int side = -1; side <= 1; side += 2) {
        const float x = p.leg_x * side;
        mesh_tube(&tubes, leg_point(p, x, 0.45f), leg_point(p, x, top_s + 0.08f), 0.1f, 0.1f, steps(10),
                  cell(CELL_CHROME));
    }
    mesh_beam(&clamps, leg_point(p, -p.leg_x - 0.12f, top_s), leg_point(p, p.leg_x + 0.12f, top_s), p.steer, 0.3f, 0.1f,
              cell(CELL_FRAME));
    mesh_beam(&clamps, leg_point(p, -p.leg_x - 0.12f, bottom_s), leg_point(p, p.leg_x + 0.12f, bottom_s), p.steer,
              0.32f, 0.14f, cell(CELL_FRAME));
    // The steering stem shows only between the clamps.
    if (fine)
        mesh_tube(&clamps, p.fork_upper - p.steer * 0.5f, p.fork_upper + p.steer * 0.25f, 0.07f, 0.07f, steps(8),
                  cell(CELL_CHROME));

    // Handlebar from grip to grip through two bends, on two risers; a
    // line under a fifth of a pixel thick from 256 ft.
    const mesh_vec g0 = p.fork_upper + v3(b.grip[0]), g1 = p.fork_upper + v3(b.grip[1]);
    if (level < 4) {
        const mesh_vec bend0 = {g0.x * 0.42f, g0.y - 0.07f, g0.z - 0.09f},
                       bend1 = {g1.x * 0.42f, g1.y - 0.07f, g1.z - 0.09f};
        mesh_tube(&bar, g0, bend0, 0.045f, 0.045f, steps(8), cell(CELL_CHROME));
        mesh_tube(&bar, bend0, bend1, 0.05f, 0.05f, steps(8), cell(CELL_CHROME));
        mesh_tube(&bar, bend1, g1, 0.045f, 0.045f, steps(8), cell(CELL_CHROME));
        const mesh_vec top_clamp = leg_point(p, 0, top_s) + (p.fork_upper - p.front_axle - p.steer * head_s);
        for (int side = -1; side <= 1; side += 2) {
            const mesh_vec foot = with_x(top_clamp, 0.22f * side);
            const mesh_vec on_bar = {0.22f * side, bend0.y, bend0.z};
            mesh_beam(&clamps, foot, on_bar, X, 0.1f, 0.12f, cell(CELL_FRAME));
            const mesh_vec g = side < 0 ? g0 : g1;
            mesh_tube(&bar, g - mesh_vec{0.38f * side, 0, 0}, g + mesh_vec{0.05f * side, 0, 0}, 0.075f, 0.075f,
                      steps(10), cell(CELL_RUBBER));
            // Levers ahead of the grips.
            if (fine)
                mesh_beam(&bar, g - mesh_vec{0.3f * side, 0, 0.06f}, g - mesh_vec{-0.05f * side, 0.05f, 0.28f},
                          {0, 1, 0}, 0.04f, 0.05f, cell(CELL_CHROME));
        }
        mesh_box(&bar, {-0.25f, bend0.y - 0.02f, bend0.z - 0.1f}, {0.25f, bend0.y + 0.12f, bend0.z + 0.08f},
                 cell(CELL_RUBBER));
    }

    // Number plate backing ahead of the head, and the high front fender
    // hung from the bottom clamp.
    const mesh_vec plate_c = p.fork_upper + mesh_vec{0, 0.45f, -0.4f};
    const mesh_vec up = mesh_unit(p.steer + mesh_vec{0, 0.3f, 0});
    mesh_beam(&plastic, plate_c - up * 0.38f, plate_c + up * 0.38f, X, 0.82f, 0.05f, cell(CELL_PLASTIC));
    const float r = b.front_wheel.ring_radius + b.front_wheel.tube_radius + 0.16f;
    const int fender_steps = mesh_steps(7, level, 3);
    mesh_vec prev{};
    for (int i = 0; i <= fender_steps; i++) {
        const float a = (-68.0f + 100.0f * static_cast<float>(i) / fender_steps) * 3.14159265f / 180.0f;
        const mesh_vec q = p.front_axle + mesh_vec{0, std::cos(a) * r, std::sin(a) * r};
        if (i > 0)
            mesh_beam(&plastic, prev, q, X, 0.52f, 0.05f, cell(CELL_PLASTIC));
        prev = q;
    }
    mesh_beam(&plastic, p.front_axle + mesh_vec{0, r, 0}, leg_point(p, 0, bottom_s) + mesh_vec{0, -0.05f, 0}, X, 0.3f,
              0.08f, cell(CELL_PLASTIC));
    return write_level({&clamps, &tubes, &bar, &plastic}, {0, 1, 0, 0}, level, p.fork_upper);
}

std::string front_plate_model(const bike_info& b, int level)
{
    const bike_points p = points_of(b);
    mesh plate;
    mesh_set_material(&plate, 32, 0.3f, 0.3f, 0.3f);
    const mesh_vec c = p.fork_upper + mesh_vec{0, 0.45f, -0.4f - 0.03f};
    const mesh_vec up = mesh_unit(p.steer + mesh_vec{0, 0.3f, 0});
    const mesh_vec hx = X * 0.36f, hu = up * 0.34f;
    // Facing forward (-z); none from 128 ft, as the side plates.
    if (level < 3)
        mesh_quad(&plate, c + hx - hu, c - hx - hu, c - hx + hu, c + hx + hu, {0, 0, 1, 1});
    return mesh_write_zm({&plate}, p.fork_upper, 0);
}

std::string fork_lower_model(const bike_info& b, int level)
{
    const bike_points p = points_of(b);
    mesh legs;
    mesh_set_material(&legs, 24, 0.35f, 0.35f, 0.35f);
    for (int side = -1; side <= 1; side += 2) {
        const float x = p.leg_x * side;
        // Short enough that a fully compressed fork stops below the clamp.
        mesh_tube(&legs, leg_point(p, x, -0.12f), leg_point(p, x, 0.55f), 0.13f, 0.13f, mesh_steps(10, level, 3),
                  cell(CELL_FORK_LEG));
        // The axle's bracket at the foot; from 256 ft it is lost in the leg.
        if (level < 4)
            mesh_box(&legs, leg_point(p, x, 0) - mesh_vec{0.09f, 0.1f, 0.12f},
                     leg_point(p, x, 0) + mesh_vec{0.09f, 0.1f, 0.12f}, cell(CELL_FORK_LEG));
    }
    // Brake calliper behind the left leg, on the disc, and the axle: from
    // 64 ft they are hidden in the wheel.
    if (level < 2) {
        mesh_box(&legs, p.front_axle + mesh_vec{-0.32f, 0.05f, 0.2f}, p.front_axle + mesh_vec{-0.2f, 0.3f, 0.42f},
                 cell(CELL_ENGINE));
        mesh_tube(&legs, p.front_axle - X * (p.leg_x + 0.1f), p.front_axle + X * (p.leg_x + 0.1f), 0.05f, 0.05f,
                  mesh_steps(8, level, 3), cell(CELL_CHROME));
    }
    return mesh_write_zm({&legs}, p.fork_lower, 0);
}

std::string swingarm_model(const bike_info& b, int level)
{
    const bike_points p = points_of(b);
    mesh arm, chain;
    mesh_set_material(&arm, 32, 0.45f, 0.45f, 0.45f);
    mesh_set_material(&chain, 8, 0.1f, 0.1f, 0.1f);
    const mesh_vec along = mesh_unit(p.rear_axle - p.pivot);
    for (int side = -1; side <= 1; side += 2) {
        const float x = p.arm_x * side;
        mesh_beam(&arm, with_x(p.pivot, x * 0.85f), with_x(p.rear_axle + along * 0.15f, x), X, 0.13f, 0.22f,
                  cell(CELL_FRAME));
    }
    // From 256 ft the two arms alone.
    if (level >= 4)
        return mesh_write_zm({&arm}, p.swingarm, 0);
    const mesh_vec brace = p.pivot + along * 0.45f;
    mesh_beam(&arm, with_x(brace, -p.arm_x), with_x(brace, p.arm_x), {0, 1, 0}, 0.2f, 0.12f, cell(CELL_FRAME));
    mesh_tube(&arm, with_x(p.pivot, -p.arm_x), with_x(p.pivot, p.arm_x), 0.08f, 0.08f, mesh_steps(8, level, 3),
              cell(CELL_CHROME));
    // The axle is under a pixel across from 64 ft, the chain from 128 ft.
    if (level < 2)
        mesh_tube(&arm, with_x(p.rear_axle, -p.arm_x - 0.05f), with_x(p.rear_axle, p.arm_x + 0.05f), 0.05f, 0.05f,
                  mesh_steps(8, level, 3), cell(CELL_CHROME));
    if (level >= 3)
        return mesh_write_zm({&arm}, p.swingarm, 0);
    // The chain on the left, from the gearbox sprocket round the rear one.
    const mesh_vec front = {-0.33f, p.pivot.y + 0.12f, p.pivot.z - 0.25f};
    const float rear_r = 0.42f, front_r = 0.12f;
    const mesh_vec rear = with_x(p.rear_axle, -0.33f);
    mesh_beam(&chain, front + mesh_vec{0, front_r, 0}, rear + mesh_vec{0, rear_r, 0}, X, 0.04f, 0.04f,
              cell(CELL_RUBBER));
    mesh_beam(&chain, front - mesh_vec{0, front_r, 0}, rear - mesh_vec{0, rear_r, 0}, X, 0.04f, 0.04f,
              cell(CELL_RUBBER));
    return write_level({&arm, &chain}, {0, 0}, level, p.swingarm);
}

// Wheel atlas cells.
enum wheel_cell { WCELL_TREAD, WCELL_SIDEWALL, WCELL_RIM, WCELL_HUB, WCELL_SPOKE, WCELL_DISC, WCELL_SPROCKET };

mesh_uv wcell(int c)
{
    return mesh_cell(c % CELLS, c / CELLS, CELLS, TEX);
}

// The rims of the stock wheels and of the robots' two wheel variants.
const rgb WHEEL_RIMS[3] = {{40, 40, 44}, {200, 200, 206}, {196, 150, 30}};

std::string wheels_texture(int variant)
{
    const unsigned char dark[4] = {30, 30, 30, 255};
    datagen_picture p = datagen_picture_make(TEX, TEX, dark);
    const int n = TEX / CELLS;
    // Knobs: raised blocks across the tread, staggered row by row.
    atlas_fill(&p, CELLS, WCELL_TREAD, {34, 34, 34}, 1.0f, 1.0f);
    for (int y = 0; y < n; y++)
        for (int x = 0; x < n; x++) {
            const int row = y / 8;
            const int xx = (x + (row % 2) * 8) % 16;
            if (xx >= 3 && xx < 12 && y % 8 >= 2 && y % 8 < 7)
                atlas_paint(&p, CELLS, WCELL_TREAD, x, y, {62, 62, 62});
        }
    atlas_fill(&p, CELLS, WCELL_SIDEWALL, {38, 38, 38}, 1.0f, 1.0f);
    atlas_fill(&p, CELLS, WCELL_RIM, WHEEL_RIMS[variant], 1.3f, 0.9f);
    atlas_fill(&p, CELLS, WCELL_HUB, {160, 162, 168}, 1.1f, 0.8f);
    atlas_fill(&p, CELLS, WCELL_SPOKE, {200, 200, 205}, 1.0f, 1.0f);
    atlas_fill(&p, CELLS, WCELL_DISC, {150, 150, 154}, 1.0f, 1.0f);
    for (int y = 0; y < n; y++)
        for (int x = 0; x < n; x++)
            if ((x % 6 < 2) && (y % 6 < 2))
                atlas_paint(&p, CELLS, WCELL_DISC, x, y, {50, 50, 50});
    atlas_fill(&p, CELLS, WCELL_SPROCKET, {90, 90, 94}, 1.0f, 1.0f);
    return datagen_png(p, true);
}

// A spoked wheel about the x axis through its centre: knobbly tyre, rim,
// hub, spokes laced to both flanges, a brake disc and, at the back, the
// sprocket. Coarser levels go round the tyre and rim in fewer steps, with
// fewer, larger knobs; the spokes, a fiftieth of a foot thick (a fifth of a
// pixel at 32 ft at 1280 x 720), go from 32 ft on, where the hub's flanges
// join the hub.
std::string wheel_model(const bike_wheel& w, bool rear, int level)
{
    struct wheel_steps {
        int tyre_ring, tyre_tube, knobs, rim_ring, rim_tube, spokes;
    };
    static const wheel_steps LEVELS[5] = {
        {48, 10, 16, 48, 6, 32}, {24, 5, 12, 24, 3, 0}, {16, 4, 8, 16, 3, 0}, {12, 3, 6, 12, 3, 0}, {8, 3, 4, 0, 0, 0},
    };
    const wheel_steps& st = LEVELS[level];
    auto steps = [level](int n) { return mesh_steps(n, level, 4); };
    mesh tyre, rim, spokes;
    mesh_set_material(&tyre, 4, 0.05f, 0.05f, 0.05f);
    mesh_set_material(&rim, 48, 0.5f, 0.5f, 0.5f);
    mesh_set_material(&spokes, 64, 0.7f, 0.7f, 0.7f);
    const mesh_vec c = v3(w.centre);
    mesh_torus_x(&tyre, c, w.ring_radius, w.tube_radius, st.tyre_ring, st.tyre_tube, st.knobs, wcell(WCELL_TREAD));
    // From 256 ft, four pixels across, the tyre alone.
    if (level >= 4)
        return mesh_write_zm({&tyre}, c, 0);
    const float rim_r = w.ring_radius - w.tube_radius * 0.8f;
    mesh_torus_x(&rim, c, rim_r, 0.06f, st.rim_ring, st.rim_tube, 4, wcell(WCELL_RIM));
    if (level < 1) {
        mesh_tube(&rim, c - X * 0.24f, c + X * 0.24f, 0.12f, 0.12f, steps(12), wcell(WCELL_HUB));
        for (int side = -1; side <= 1; side += 2)
            mesh_tube(&rim, c + X * (0.17f * side), c + X * (0.2f * side), 0.2f, 0.2f, steps(12), wcell(WCELL_HUB));
    } else {
        mesh_tube(&rim, c - X * 0.2f, c + X * 0.2f, 0.2f, 0.2f, steps(12), wcell(WCELL_HUB));
    }
    const int count = st.spokes;
    for (int i = 0; i < count; i++) {
        const float a = 2.0f * 3.14159265f * static_cast<float>(i) / count;
        const float side = i % 2 ? 0.185f : -0.185f;
        // Tangential lacing: each spoke leaves the flange a little ahead.
        const float a0 = a + (i % 4 < 2 ? 0.5f : -0.5f);
        const mesh_vec hub = c + mesh_vec{side, std::cos(a0) * 0.18f, std::sin(a0) * 0.18f};
        const mesh_vec out = c + mesh_vec{side * 0.15f, std::cos(a) * (rim_r - 0.03f), std::sin(a) * (rim_r - 0.03f)};
        mesh_beam(&spokes, hub, out, X, 0.02f, 0.02f, wcell(WCELL_SPOKE));
    }
    const float disc_x = rear ? 0.23f : -0.23f;
    mesh_tube(&rim, c + X * disc_x, c + X * (disc_x + 0.02f), rear ? 0.36f : 0.44f, rear ? 0.36f : 0.44f, steps(20),
              wcell(WCELL_DISC));
    if (rear)
        mesh_tube(&rim, c + X * -0.27f, c + X * -0.25f, 0.42f, 0.42f, steps(24), wcell(WCELL_SPROCKET));
    if (level == 0)
        return mesh_write_zm({&tyre, &rim, &spokes}, c, 0);
    // From 128 ft the rim is a line inside the tyre and takes its material.
    if (level < 3)
        return mesh_write_zm({&tyre, &rim}, c, 0);
    mesh_merge(&tyre, rim);
    return mesh_write_zm({&tyre}, c, 0);
}

std::string member(const char* name)
{
    return name[0] == '@' ? name + 1 : name;
}

// The model base word of a record: its frame model's name without "@" and
// "_frame.zm".
std::string model_base(const bike_info& b)
{
    const std::string frame = member(b.frame_model_file);
    return frame.substr(0, frame.size() - std::string("_frame.zm").size());
}

bool is_two_stroke(const bike_info& b)
{
    const std::string c = b.bike_class;
    return c == "125" || c == "250" || c == "50";
}

}  // namespace

void datagen_bikes(saf_writer* archive)
{
    std::set<std::string> bases, textures;
    for (const bike_info* const* it = bike_info_table; *it; it++) {
        const bike_info& b = **it;
        const std::string base = model_base(b);
        if (bases.insert(base).second) {
            const bool two_stroke = is_two_stroke(b);
            mesh_add_levels(archive, member(b.frame_model_file),
                            [&](int level) { return frame_model(b, two_stroke, level); });
            mesh_add_levels(archive, member(b.side_plates_model_file),
                            [&](int level) { return side_plates_model(b, level); });
            mesh_add_levels(archive, member(b.fork_upper_model_file),
                            [&](int level) { return fork_upper_model(b, level); });
            mesh_add_levels(archive, member(b.front_plate_model_file),
                            [&](int level) { return front_plate_model(b, level); });
            mesh_add_levels(archive, member(b.fork_lower_model_file),
                            [&](int level) { return fork_lower_model(b, level); });
            mesh_add_levels(archive, member(b.swingarm_model_file),
                            [&](int level) { return swingarm_model(b, level); });
        }
        const std::string texture = member(b.bike_texture_file);
        if (textures.insert(texture).second) {
            // The texture's own name picks its look: a special edition
            // shares its models but not its paint.
            const std::string look = texture.substr(0, texture.size() - 4);
            datagen_add(archive, texture, bike_texture(look));
            datagen_add(archive, texture + ".info", plate_info(look));
        }
    }
    const bike_info& first = *bike_info_table[0];
    mesh_add_levels(archive, member(first.front_wheel_model_file),
                    [&](int level) { return wheel_model(first.front_wheel, false, level); });
    mesh_add_levels(archive, member(first.rear_wheel_model_file),
                    [&](int level) { return wheel_model(first.rear_wheel, true, level); });
    const std::string wheels = member(first.wheels_texture_file);
    datagen_add(archive, wheels, wheels_texture(0));
    // The robots' looks: two more paints of each bike they ride, two more
    // wheel sets. A variant's name gives its stripes.
    const std::string stem = wheels.substr(0, wheels.size() - 4);
    for (int v = 1; v <= 2; v++)
        datagen_add(archive, stem + "-alt" + std::to_string(v) + ".png", wheels_texture(v));
    const char* const robot_bikes[] = {"kx125",        "yz125",        "cr125",        "rm125",          "crf250(2008)",
                                       "kx250f(2008)", "rmz250(2008)", "yz250f(2008)", "yz250f_se(2006)"};
    for (const char* name : robot_bikes) {
        const bike_info* b = bike_info_find(name);
        if (!b)
            continue;
        const std::string texture = member(b->bike_texture_file);
        const std::string look = texture.substr(0, texture.size() - 4);
        for (int v = 1; v <= 2; v++) {
            const std::string variant = look + "-alt" + std::to_string(v);
            datagen_add(archive, variant + ".png", bike_texture(variant));
            datagen_add(archive, variant + ".png.info", plate_info(look));
        }
    }
}
