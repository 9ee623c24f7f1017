// Helps a rider with a foot down at low speed: raises foot_down, pushes a
// leaning bike back toward upright with a sideways force high on the
// frame, and with auto align turns a stopped, leaning bike toward the
// racing line with a yaw motor. Runs after the steering controller (it
// reads this step's steer_limit) and before the step's dab override is
// undone.
#pragma once

struct rider;

void rider_upright_assist(rider* r);

// The lean at which the upright force starts to act at squared frame speed
// S: 0 at rest, the roll limit by 15 ft/s, a full turn from the dab speed
// K on. A dab speed of 15 ft/s or less leaves no middle band.
float rider_upright_lean_limit(float S, float roll_limit_angle, float K);

// Auto align's yaw motor toward the world point: 1 when it is made (the
// bike has a horizontal heading), 0 when not. With the point outside a
// narrow cone ahead, the motor gets full torque, both grounded wheels are
// lifted and *done is set (the step ends); inside it the torque fades
// toward straight ahead.
int rider_auto_align_turn(rider* r, const float target[3], int* done);
