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
// every pair: each body's pose (as contact_body_pose gives it), the sphere
// around each part that the part tests weigh first (a set's bound about its
// body, a tyre's ring plus tube about its wheel's centre), and how far from
// his frame his parts can reach.
struct contact_pair_rider {
    rider* r;
    dBodyID body[RIDER_BODIES];
    float position[RIDER_BODIES][3];
    float rotation[RIDER_BODIES][9];
    sphere_set* set[RIDER_BODIES];  // by body, null without one
    float bound[RIDER_BODIES];      // of the body's set
    float tyre_centre[2][3];        // front, rear
    float tyre_reach[2];
    float tyre_ring[2], tyre_tube[2];
    float tyre_axle[2][3];  // of unit length, 0 where it has none
    float reach;
    // Worked out by contact_pair_meet the first time a part test asks for
    // it (bits in `boxed`), or for every set by contact_pair_prepare_placed:
    // the box around each body's set placed, as contact_shape_shape weighs
    // it (endless for a set never placed).
    int boxed;
    float box_lo[RIDER_BODIES][3], box_hi[RIDER_BODIES][3];
};

void contact_pair_prepare(rider* r, contact_pair_rider* out);

// contact_pair_prepare with every set placed and boxed, for a rider whose
// bodies are at hand: after his contacts with the track with the placement
// memory open, the frame, fork, swingarm and body sets are where the track
// placed them, and only the wheels' sets are placed afresh.
void contact_pair_prepare_placed(rider* r, contact_pair_rider* out);

// Which of a's parts (bit 1 << body) come near enough to some part of b
// for the part tests to look closer: the part tests' own first test, on the
// spheres prepared. 0 when the riders cannot touch, and contact_pair_meet
// then does nothing at all.
int contact_pair_reach(const contact_pair_rider* a, const contact_pair_rider* b);

// A box around every placed sphere of the rider's sets and around each
// tyre (ring and tube about the wheel's centre), grown well beyond the
// rounding of the part tests, so that no part of one rider touches any of
// another whose box does not overlap his (on every axis, strictly). 0 when
// the box would not say so: a set not boxed (contact_pair_prepare_placed
// boxes them all), or places or sizes beyond its limits.
int contact_pair_box(const contact_pair_rider* r, float lo[3], float hi[3]);

// contact_rider_rider for two riders prepared since either last moved: the
// same tests in the same order, with the same results.
void contact_pair_meet(contact_pair_rider* a, contact_pair_rider* b, int guard);
