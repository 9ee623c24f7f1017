// The synthesised engine sound of every bike: one looping stream per rider
// slot, fed once a frame from the rider's rpm and torque, its pitch, volume
// and pan set from where the bike is against the listener.
#pragma once
#include "bike/race_session.h"
#include "game/race/engine_sound_load.h"

struct rider;

// The ear: where the camera was at the last drawn frame. The scene sets it;
// until then it sits at the origin, looking down -z with x to the right.
struct engine_listener {
    float position[3];
    float orientation[9];  // rows; the first column is the camera's right
};

extern engine_listener engine_sound_listener;
// The camera velocity the engine sound hears.
extern float listener_velocity[3];
extern engine_sound engine_sound_slots[RIDER_SLOTS];

void engine_sound_set_listener(const float position[3], const float orientation[9]);

// One frame of the slot's sound at the volume (0..1): new samples ahead of
// the play position, then the Doppler rate, distance volume and pan. The
// slot number is not used.
void engine_sound_synthesize(rider* r, engine_sound* es, int slot, float volume);

// 1 when the slot has an engine-sound stream.
int engine_sound_playing(int slot);

// Frees the slot's engine-sound stream, if any.
void engine_sound_free(int slot);
