// The rider-frame harnesses: one rider of the first bike on a flat 64 ft
// terrain in the physics world, made once (no OpenGL context, so its look
// stays empty), fed the input as the network and demos feed frames: the
// whole input as one buffer first, then frame after frame of the version,
// the last one short, with the ticks since the previous frame taken from
// the frame itself. Every body must stay at a finite place and turn; packing
// and blending the result must stay in bounds. The flat terrain and its
// world serve the shape harness too.
#pragma once
#include "bike/bike_info.h"
#include "bike/frame_lerp.h"
#include "bike/physics_world.h"
#include "bike/race_session.h"
#include "bike/rider.h"
#include "bike/rider_frame.h"
#include "bike/rider_remote.h"
#include "core/game_globals.h"
#include "fuzz_files.h"
#include "track/terrain.h"
#include "track/track_globals.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace fuzz_rider {

// Levels 3: 8 x 8 tiles, cells of 4 ft.
constexpr int V = 17;

// The track's terrain as a flat field 1 ft high, 64 ft across, and the
// physics world, made once.
inline void flat_world()
{
    static bool made = false;
    if (made)
        return;
    made = true;
    g_settings.step_length = 1.0 / 128;
    static std::vector<float> heights(V * V, 1.0f);
    static std::vector<uint8_t> tiles(64, 0);
    terrain* t = track_terrain;
    terrain_reset(t);
    t->levels = 3;
    t->verts_per_side = V;
    t->cell_size = 4.0f;
    t->tile_size = 8.0f;
    t->world_size = 64.0f;
    t->min_height = -2.0f;
    t->max_height = 1.0f;
    t->tile_count = 1;
    t->heights = heights.data();
    t->tilemap = tiles.data();
    physics_world_create();
}

inline rider* the_rider()
{
    static rider* r = nullptr;
    if (r)
        return r;
    fuzz_files({});
    flat_world();
    r = rider_create(bike_info_table[0]->name, 0, "1", nullptr, nullptr, nullptr, nullptr);
    rider_disable(r);
    return r;
}

inline void check_finite(rider* r)
{
    for (dBodyID body : r->body) {
        const dReal* p = dBodyGetPosition(body);
        const dReal* q = dBodyGetQuaternion(body);
        const dReal* v = dBodyGetLinearVel(body);
        for (int k = 0; k < 3; k++)
            if (!std::isfinite(p[k]) || !std::isfinite(v[k]) || std::fabs(v[k]) > 1000)
                std::abort();
        for (int k = 0; k < 4; k++)
            if (!std::isfinite(q[k]))
                std::abort();
    }
}

inline void frames(int version, const uint8_t* data, size_t size)
{
    rider* r = the_rider();
    rider_reset(r);
    g_race.tick = 1 + int(size % 5);
    frame_unpack(r, data, size, version, 1);
    const size_t step = size_t(frame_size_for_version(version));
    uint8_t previous[FRAME_BYTES] = {}, packed[FRAME_BYTES], between[FRAME_BYTES];
    bool have_previous = false;
    for (size_t at = 0; at < size; at += step) {
        const uint8_t* f = data + at;
        int ticks = int(f[0] % 6) - 1;
        if (frame_unpack(r, f, size - at, version, ticks))
            check_finite(r);
        rider_extrapolate(r, 1 + f[0] % 64);
        check_finite(r);
        frame_pack(r, packed);
        if (have_previous) {
            frame_lerp(between, previous, packed, float(f[0]) / 256.0f);
            frame_unpack(r, between, sizeof between, FRAME_VERSION, 1);
            check_finite(r);
        }
        std::memcpy(previous, packed, sizeof previous);
        have_previous = true;
        g_race.tick++;
    }
}

}  // namespace fuzz_rider
