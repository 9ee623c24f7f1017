// The engine is no physics body but a speed inside the rider, coupled to
// the rear wheel by a torsional spring and damper that stands for clutch,
// chain and gearbox. Each step the automatic gearbox may change gear, the
// torque comes from the bike's curves, the coupling drives the rear wheel
// against the frame and the engine speed and the engine side of the
// coupling are integrated. Here too: the balance that takes the joints'
// net reaction of the last world step away from the frame.
#pragma once

struct rider;

const float RIDER_RAD_S_TO_RPM = 9.549296585513721f;

float rider_get_rpm(const rider* r);

// Torque at the current engine speed and throttle, the curves' first point
// below 0 rpm and their last above 24500; none while the bike stands on
// its back wheel with the stop-wheelies option, unless already pitching
// down.
float rider_engine_torque(const rider* r);

// The overall ratio of the gear in use (0 for a gear the bike lacks).
float rider_overall_ratio(const rider* r);

// Every 32nd tick with auto shift, the rear suspension loaded and the rear
// wheel gripping: one gear down below the bike's shift-down rpm, one up
// above its shift-up rpm.
void rider_auto_shift(rider* r);

// Engine, clutch and the drive torque on the rear wheel.
void rider_drive(rider* r);

// The clutch engagement at rpm: none below the auto clutch rpm, closing
// over the next 2000 rpm, never more than the lever.
float rider_clutch_engagement(const rider* r, float rpm);

void rider_balance_joint_reactions(rider* r);
