// Entry points the race calls whose real bodies are still being written
// elsewhere: the robots' driver and gate update, the rider frame codec,
// remote motion, particles and erosion. Each does nothing here until its
// own module replaces it.
#pragma once

#include <cstddef>
#include <cstdint>

struct rider;

void robot_step(rider* r);
void robot_set_personality(rider* r, const char* name);
void rider_update_gates(rider* r);

int frame_size_for_version(int version);
void frame_pack(rider* r, uint8_t out[39]);
int frame_unpack(rider* r, const uint8_t* frame, size_t length, int version, int ticks);
void frame_lerp(uint8_t out[39], const uint8_t a[39], const uint8_t b[39], float t);

void rider_extrapolate(rider* r, int ticks);
void rider_save_velocities(rider* r);
void rider_restore_velocities(rider* r);

void particle_reset_all();
void particle_roost_emit(rider* r, int fresh);
void particle_update_all();

void rider_erosion_apply(rider* r);
