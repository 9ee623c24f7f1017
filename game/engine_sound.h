// The synthesised engine sound of every bike.
#pragma once

struct rider;

// One frame of one slot's engine sound at the volume (its body comes later).
void engine_sound_synthesize(rider* r, int slot, float volume);

// 1 when the slot has an engine-sound stream (none yet).
int engine_sound_playing(int slot);

// Frees the slot's engine-sound stream, if any (its body comes later).
void engine_sound_free(int slot);

// Frees the cache of loaded sound tables (its body comes later).
void engine_sound_free_cache();
