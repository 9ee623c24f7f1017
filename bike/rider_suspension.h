// What holds the rider on the seat and the bike on its wheels, recomputed
// every step from the joints' current state: the two seat springs and the
// rider joint's softness, the fork and the shock as joint motors with a
// spring, damping and (for the fork) an air spring, the brakes as axle
// motors with antilock and the stoppie cut-out, and the damping of front
// wheel wobble. Springs are contact joints in the contact joint group that
// live for one world step; motors get new targets and limits each step.
#pragma once

struct rider;

// The seat springs' constants are written for a rider of this mass and
// scale with the bike's own rider mass.
const float RIDER_SEAT_MASS_FACTOR = 0.21333333333333335f;

// The fore-aft and the vertical seat spring of this step as spring k and
// damping c (already scaled by the rider mass), from the offsets of the
// seat point from the rider body along the frame's z and y axes. The
// fore-aft band is |zdot| <= 0.75, the vertical one -0.75 <= ydot <= 0.5;
// outside it the spring is stiff (2500) to catch the rider. e is the error
// the joint pulls out.
struct rider_seat_spring {
    float k, c, e;
};
rider_seat_spring rider_seat_fore_aft(const rider* r, float ydot, float zdot);
rider_seat_spring rider_seat_vertical(const rider* r, float ydot);

// The two seat springs as joints and the rider joint's softness.
void rider_seat_springs(rider* r);

// The fork's force for slider position x (0 fully extended, negative
// compressed) and rate v; positive pushes toward extension.
float rider_fork_force(const rider* r, float x, float v);
// The shock's torque for swingarm angle a and rate w, likewise.
float rider_shock_torque(const rider* r, float a, float w);
// Both as the motors of their joints.
void rider_suspension_motors(rider* r);

// The brake torques of this step after antilock and the stoppie cut-out.
float rider_front_brake_torque(const rider* r);
float rider_rear_brake_torque(const rider* r);
void rider_brakes(rider* r);

// Opposes every turn of the front wheel but its spin, against the frame.
void rider_wobble_damping(rider* r);
