// Two riders meeting: every part of the first against the second, as
// contact joints without friction when neither has touched another rider
// earlier in the tick and as clamped spring-damper forces otherwise (which
// have no friction either), and the collision
// timer for the rider who ran into the other (or both, head-on), which
// upsets his self-steering for a second and a half to two.
#pragma once

#include "bike/rider.h"

// The collision timer a head-on touch gives each rider doing at least
// 10 ft/s, and the one a rider gets for running his front into another
// who is up and doing at least 5 ft/s. Both in steps; a timer is only ever
// raised to one of these, never added to.
const float RIDER_TIMER_HEAD_ON = 192.0f;
const float RIDER_TIMER_RAM = 256.0f;

// One tick's contacts between riders a and b, a's parts tested against all
// of b. With the guard set (online, a the local rider) a's rear wheel,
// frame, swingarm and body only detect b's front wheel and fork. Any touch
// records the race tick on both and clears both riders' credited line ids.
void contact_rider_rider(rider* a, rider* b, int guard);

// A rider as the pair test takes him, worked out once for a stretch in
// which no rider moves (the pairs of one race step) instead of again for
// every pair: each body's pose (contact_body_pose) and how far from his
// frame his parts can reach.
struct contact_pair_rider {
    rider* r;
    float position[RIDER_BODIES][3];
    float rotation[RIDER_BODIES][9];
    float reach;
};

void contact_pair_prepare(rider* r, contact_pair_rider* out);

// contact_rider_rider for two riders prepared since either last moved: the
// same tests in the same order, with the same results.
void contact_pair_meet(const contact_pair_rider* a, const contact_pair_rider* b, int guard);
