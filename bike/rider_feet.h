// A crashed rider's feet: each a free point mass that falls, stops on the
// ground, loses speed, is dragged along by the rider body within leg's
// reach of its hip and never rises above the hips. The same step lets the
// foot-down blend fall back after a dab.
#pragma once

#include <ode/ode.h>

struct rider;

void rider_update_loose_feet(rider* r);

// Starts the loose feet where the pose puts them, each moving as the rider
// body moves there: a crash's first step, wherever the crash comes from.
void rider_place_loose_feet(rider* r);

// Keeps the foot p within reach r of anchor A; outward or inward it then
// moves only as fast as the body at A. A foot exactly on the anchor has no
// direction to be pushed along and stays.
void rider_foot_constrain(dBodyID body, const float A[3], float reach, float p[3], float v[3]);

// Keeps p on the far side of the plane through P with unit normal n; across
// the plane it then moves as fast as the body at the new p.
void rider_foot_push(dBodyID body, const float P[3], const float n[3], float p[3], float v[3]);
