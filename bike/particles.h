// The dirt particles: a fixed pool of 2000, each drawn with one of the track
// billboards the loader reserves for them, thrown by the wheels according to
// the roost kinds of the ground under them, flying under gravity and drag,
// growing and fading, and back in the pool once they fall below the ground.
// A full pool drops new particles silently. Nothing allocates.
#pragma once

#include <cstdint>

struct rider;
struct roost_kind;
struct wheel_contact;

const int PARTICLE_COUNT = 2000;

struct particle {
    float position[3];
    float velocity[3];
    int32_t drawable;  // the billboard that shows it, -1 = none
    const roost_kind* kind;
    particle* next;  // on the active or the free list
};

extern particle particle_pool[PARTICLE_COUNT];
extern particle* particle_active;  // null when none flies
extern particle* particle_free;    // null when the pool is used up

// Fills the track's hook through which the loader hands each node its
// billboard. Called once at start-up.
void particle_fill_track_hooks();

// Node `node` is drawn with billboard `billboard`.
void particle_set_billboard(int node, int billboard);

// Race start: nothing flies, every node back on the free list in pool order
// with its billboard hidden.
void particle_reset_all();

// The dirt of one rider for one step; `fresh` is 1 when its wheel contacts
// were made this step, 0 for a remote rider (then a contact is searched for
// the spray alone).
void particle_roost_emit(rider* r, int fresh);

// One wheel's dirt: at most n particles per roost kind; roost is thrown off
// the tyre over at most max_angle.
void particle_roost_wheel(wheel_contact* c, int fresh, int n, float max_angle);

// 1, or 0 when the pool has no free node.
int particle_spawn(const float position[3], const float velocity[3], const roost_kind* kind);

// Moves every flying particle one step.
void particle_update_all();
