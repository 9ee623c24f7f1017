// Remote riders between their frames: dead reckoning from the last received
// pose, and the velocities frame_unpack estimated kept safe across a world
// step that would otherwise change them.
#pragma once

struct rider;

// Puts every body at its last received position moved by the frame body's
// velocity times `ticks` steps, lifted so the rear tyre does not sink into
// the ground. Rotations and velocities stay.
void rider_extrapolate(rider* r, int ticks);

void rider_save_velocities(rider* r);
void rider_restore_velocities(rider* r);
