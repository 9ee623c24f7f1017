// Cameras: the rider camera, the trackside cameras and what the free camera
// needs of the ground.
#pragma once

#include <ode/ode.h>

struct terrain;
struct track_camera;

// The free trackside camera the player can drive.
struct roaming_camera_state {
    float position[3];
    float yaw, pitch;
    float fov;
};

extern roaming_camera_state roaming_camera;

// The rider camera on the body of the viewed slot (its body comes later).
void camera_draw_rider(dBodyID body, int slot);

// The trackside view (its body comes later).
void camera_draw_trackside();

// The highest ground around (x, z) within the radius, for keeping a camera
// above it (for now the height at the point).
float camera_ground_height(const terrain* t, float x, float z, float radius);

// Turns a camera toward a target (its body comes later). The camera is a
// track camera, or null for the roaming camera.
void camera_aim_chase(track_camera* camera, const float* channels, const float target[3], const float velocity[3],
                      int snap);
