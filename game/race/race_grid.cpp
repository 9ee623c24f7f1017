/*
 * Turns a grid number into a spot on the track and sets a rider down there. The spot comes from
 * the start gate pieces or, without them, from the terrain's middle; the height comes from one
 * terrain vertex, and repeated contact tests then raise the rider until it is clear.
 */
#include "game/race/race_grid.h"

#include "bike/contact_rider.h"
#include "bike/physics_world.h"
#include "bike/rider.h"
#include "game/race/race_test.h"
#include "track/terrain.h"
#include "track/timing_gates.h"
#include "track/track_globals.h"

#include <algorithm>
#include <cmath>

namespace {

// The height of the terrain's grid vertex under (x, z), without
// interpolation.
float vertex_height(float x, float z)
{
    const terrain* t = track_terrain;
    int V = t->verts_per_side;
    if (V <= 0 || t->cell_size <= 0.0f)
        return 0.0f;
    auto index = [&](float v) {
        // The range is tested on the float, before the conversion, because a huge value does not
        // fit an int.
        float f = v / t->cell_size;
        int i = f >= float(V) ? V - 1 : f <= 0.0f ? 0 : int(f);
        return std::clamp(i, 0, V - 1);
    };
    return t->heights[index(z) * V + index(x)];
}

// Puts the rider at (x, z) facing a, then lifts it a quarter foot at a time
// until nothing touches the ground.
void place_rider(rider* r, float x, float y, float z, float a)
{
    for (int tries = 0; tries < 4096; tries++) {
        // Each try starts again from a reset rider, so turns and moves do not add up; 4096 tries
        // lift it at most about 1024 ft.
        rider_reset(r);
        rider_rotate(r, 0.0f, 1.0f, 0.0f, a);
        rider_translate(r, x, y, z);
        y += 0.25f;
        int touching = contact_rider_terrain(r);
        dJointGroupEmpty(contact_joint_group);
        if (!touching)
            break;
    }
}

}  // namespace

race_grid_place race_grid_position(int n)
{
    int G = std::min(start_gate_count, START_GATE_MAX);
    if (G > 0) {
        // With 40 pieces, n = 42 gives row 1, piece 2, and stands 10.625 ft from it along its
        // heading.
        int row = n / G, k = n % G;
        const start_gate_piece& p = start_gate[k];
        return {p.position[0] + std::sin(p.heading) * (float(row) + 0.0625f) * 10.0f,
                p.position[2] + std::cos(p.heading) * (float(row) + 0.0625f) * 10.0f, p.heading};
    }
    float W = track_terrain->world_size;
    return {W / 2 + 5.0f * float(n), W / 2, 0.0f};
}

void race_place_rider(rider* r, float x, float z, float heading)
{
    place_rider(r, x, vertex_height(x, z), z, heading);
}

void race_place_on_grid(rider* r, int n)
{
    race_grid_place at = race_grid_position(n);
    race_place_rider(r, at.x, at.z, at.heading);
}
