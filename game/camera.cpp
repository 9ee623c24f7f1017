#include "game/camera.h"

#include "track/terrain_query.h"

roaming_camera_state roaming_camera = {};

void camera_draw_rider(dBodyID body, int slot) {}

void camera_draw_trackside() {}

float camera_ground_height(const terrain* t, float x, float z, float radius)
{
    if (!t || !t->heights)
        return 0.0f;
    return terrain_height_at(t, x, z);
}

void camera_aim_chase(track_camera* camera, const float* channels, const float target[3], const float velocity[3],
                      int snap)
{
}
