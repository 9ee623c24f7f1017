// The handlebar is never steered directly: each step one torque about the
// steering axis comes from the steering input, the bike's lean and roll
// rate, its speed, the grip under the front wheel and the setup. The
// balance controller does it normally; in arcade mode a servo on the
// direction of travel and an upright motor take its place. The slip angle
// and the servo also serve the robot driver.
#pragma once

struct rider;

// torque about the steering axis on the front wheel, and its reaction on
// the frame. A bike whose fork centres coincide has no axis: nothing.
void rider_apply_steer_torque(rider* r, float torque);

// The front wheel's slip angle: 0 rolling straight, positive sliding
// toward its left; 0 below about 1 ft/s.
float rider_steer_slip_angle(const rider* r);

// A rate command for the steering joint toward the target angle, limited
// to +-2/3.
float rider_steer_servo(const rider* r, float target);

// The greatest lean the balance steering asks for at frame speed s with
// the given roll limit and dab speed K: 0 at rest, rising to the roll limit
// by 15 ft/s, then opening to a full turn at K. A dab speed of 15 ft/s or
// less leaves no middle band (no division by its zero width).
float rider_steer_max_lean(float s, float roll_limit_angle, float K);

// The steering lock limit at front wheel speed v on ground of friction mu.
float rider_steer_lock_limit(const rider* r, float v, float mu);

// The balance controller of one step; sets steer_limit and land_damping.
void rider_steer_balance(rider* r);

// Arcade mode: the upright motor, the servo on the direction of travel and
// the tail damping.
void rider_steer_arcade(rider* r);
