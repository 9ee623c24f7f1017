// The track's "cameras" file: the fixed trackside cameras of replays and the
// timing gates each of them covers.
#pragma once
#include "platform/truv_array.h"

struct track_camera {
    float position[3];  // x, ground height plus the given height, z
    float yaw;          // radians, -pi..pi; the aiming state, 0 when read
    float pitch;        // radians, -pi/2..pi/2
    float yaw_rate;     // rad/s
    float pitch_rate;   // rad/s
    float fov;          // degrees, default 90
    float autofovsize;  // default 0
};

const int CAMERA_GATES = 256;

extern growable_array track_cameras;       // of track_camera
extern int camera_for_gate[CAMERA_GATES];  // camera index per gate, -1 none

// Creates the camera list (program start); later calls do nothing.
void track_cameras_init();

// Empties the cameras and the gate map, then reads the file when it exists.
void track_read_cameras(const char* path);

// Empties the cameras and the gate map (the track release); the list keeps
// its storage for the next track.
void track_cameras_clear();
