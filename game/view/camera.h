// The cameras that feed the scene: the rider camera on the viewed rider's
// head, the trackside view (the track's fixed cameras, the roaming camera,
// or a keyframed path for replays) with its running-order ticker, lap box
// and name tag, the smoothed ground height that keeps free cameras above
// the terrain, and the aiming of trackside cameras. The projection itself
// is scene_set_projection (game/scene.h).
//
// An orientation is 3 x 3 floats row by row whose columns are the camera's
// right, up and back axes in the world; the camera looks along minus its
// back axis.
#pragma once

#include "platform/truv_array.h"
#include "track/track_cameras.h"

#include <ode/ode.h>

#include <cstdint>

struct terrain;

// One point of a replay camera path.
struct camera_keyframe {
    float position[3];
    float rotation[4];  // quaternion x, y, z, w
    float fov;          // degrees
    int32_t tick;       // race tick
};

// The replay path, sorted by tick (the console edits it), and whether the
// trackside view follows it.
extern growable_array camera_keyframes;
extern int32_t keycam_mode;

// The camera the player steers when no track camera is chosen: at the
// origin, level, facing +z, with a field of view of 90 at start.
extern track_camera roaming_camera;

// -1 the roaming camera, else an index into the track cameras; and whether
// the trackside view picks the track camera by itself.
extern int32_t trackside_camera;
extern int32_t trackside_auto;

// Makes the empty keyframe list (program start); later calls do nothing.
void camera_keyframes_init();

// Adds a keyframe of the roaming camera at the race tick, after any
// keyframes of the same tick (the console's "addkey").
void camera_add_keyframe();

// Removes the keyframe nearest the race tick, the earlier one at equal
// distance; fewer than two keyframes all go (the console's "deletekey").
void camera_delete_keyframe();

// Looking along (sin yaw cos pitch, sin pitch, cos yaw cos pitch), level
// sideways: yaw 0 pitch 0 looks along +z with right -x and up +y.
void camera_orient_yaw_pitch(float out[9], float pitch, float yaw);

// Where the path puts the camera at the race tick: held on the first or last
// keyframe outside their ticks, blended between the two around it. 0 with
// the outputs untouched when the list is empty.
int camera_keyframe_pose(const growable_array* keyframes, int32_t tick, float position[3], float orientation[9],
                         float* fov);

// The view from the viewed rider's head (his rider body), the highlighted
// slot being his.
void camera_draw_rider(dBodyID body, int highlighted_slot);

// The trackside view and its overlays.
void camera_draw_trackside();

// The terrain height around (x, z) within the radius, smoothed over the grid
// vertices near it, for keeping free cameras above the ground.
float camera_ground_height(const terrain* t, float x, float z, float radius);

// One step of a trackside camera's turning (null: the roaming camera): by
// hand from the steer and shift channels, or, with trackside_auto, toward
// the target a step ahead; rates change by at most pi rad/s per second.
// Snap jumps onto the target at once.
void camera_aim_chase(track_camera* camera, const float* channels, const float target[3], const float velocity[3],
                      int snap);
