// The packed rider frame: one rider's whole visible state at one step in a
// few fixed-point bytes, shared by demos, the network and the slot history.
// Version 5 (39 bytes) is the only one written; version 4 (26 bytes, no
// rider offset or rider orientation) is still read from old demos. The
// version travels outside the frame. Positions are stored relative to the
// loaded terrain's square, so a frame only means something on the track it
// was made on; out-of-range values are clamped, never refused.
//
// frame_pack writes a version-5 frame of a live rider. frame_unpack rebuilds
// all seven bodies from a frame, taking everything the frame leaves out from
// the rider's own bike geometry, moves the crash state in and out through
// the state byte, and (with ticks > 0 during a race) estimates the bodies'
// velocities from the previous pose so that a remote rider keeps moving
// between frames. It refuses (0, rider untouched) a version other than 4 or
// 5 and a buffer shorter than that version's frame. Neither allocates.
#pragma once

#include <cstddef>
#include <cstdint>

struct rider;

const int FRAME_VERSION_OLD = 4;
const int FRAME_VERSION = 5;
const int FRAME_BYTES_V4 = 26;
const int FRAME_BYTES = 39;

// 26 for version 4, 39 for version 5, 0 for any other.
int frame_size_for_version(int version);

void frame_pack(rider* r, uint8_t out[FRAME_BYTES]);

// 1 when the frame was applied.
int frame_unpack(rider* r, const uint8_t* frame, size_t length, int version, int ticks);

// The rotation matrix of a unit quaternion, row by row.
void frame_quat_to_matrix(float out[9], float w, float x, float y, float z);

// The angular velocity (world axes, rad/s) that turns orientation q0 into
// q1 (w, x, y, z) in one step.
void frame_angular_velocity(float out[3], const float q0[4], const float q1[4]);

// Turns `axis` in place into axis * angle: the rotation about it that takes
// basis vector p along by difference q.
void frame_rotation_vector(float axis[3], const float p[3], const float q[3]);
