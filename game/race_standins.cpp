/*
 * Gives the race's robot, frame, particle and erosion calls bodies that do nothing or return
 * fixed, neutral results.
 */
#include "game/race_standins.h"

#include <cstring>

void robot_step(rider*) {}
void robot_set_personality(rider*, const char*) {}
void rider_update_gates(rider*) {}

// A version other than 4 or 5 gives size 0.
int frame_size_for_version(int version)
{
    return version == 4 ? 26 : version == 5 ? 39 : 0;
}
void frame_pack(rider*, uint8_t out[39])
{
    std::memset(out, 0, 39);
}
int frame_unpack(rider*, const uint8_t*, size_t, int, int)
{
    return 0;
}
// The second frame and the fraction are ignored.
void frame_lerp(uint8_t out[39], const uint8_t a[39], const uint8_t*, float)
{
    std::memcpy(out, a, 39);
}

void rider_extrapolate(rider*, int) {}
void rider_save_velocities(rider*) {}
void rider_restore_velocities(rider*) {}

void particle_reset_all() {}
void particle_roost_emit(rider*, int) {}
void particle_update_all() {}

void rider_erosion_apply(rider*) {}
