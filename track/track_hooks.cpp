/*
 * Holds the track's table of upward calls, empty until it is filled, and gives the core a function
 * that copies the current ambient light out of track_lighting at each call.
 */
#include "track/track_hooks.h"

#include "core/core_hooks.h"
#include "track/track_lighting.h"

#include <cstring>

track_hooks g_track_hooks = {};

namespace {

void lighting_model_ambient(float global_ambient[3], float ambient[3])
{
    std::memcpy(global_ambient, track_lighting.global_ambient, sizeof track_lighting.global_ambient);
    std::memcpy(ambient, track_lighting.ambient, sizeof track_lighting.ambient);
}

}  // namespace

void track_fill_core_hooks()
{
    g_core_hooks.model_ambient = lighting_model_ambient;
}
