// The rider setters that setup_apply_to_bike calls, so a test can record
// the calls in order instead of driving a real rider.
#pragma once

// A table of function pointers that stands between setup_apply_to_bike and the rider, so the
// values it pushes can be observed without a rider object. The table is one shared global:
// functions put into setup_setters stay in force for later calls until others are assigned.
struct rider;

struct setup_rider_setters {
    void (*leveling)(rider*, float);
    void (*roll_damping)(rider*, float);
    void (*roll_limit_angle)(rider*, float);
    void (*roll_limit_factor)(rider*, float);
    void (*steering_damping)(rider*, float);
    void (*steering_strength)(rider*, float);
    void (*max_steering_force)(rider*, float);
    void (*arcade)(rider*, int);
    void (*front_antilock)(rider*, int);
    void (*rear_antilock)(rider*, int);
    void (*stop_wheelies)(rider*, int);
    void (*auto_shift)(rider*, int);
    void (*auto_dab)(rider*, int);
    void (*auto_align)(rider*, int);
    void (*direct_steering)(rider*, float);
    void (*slow_damping_speed)(rider*, float);
    void (*slow_damping_factor)(rider*, float);
    void (*land_damping_falloff)(rider*, float);
    void (*land_damping_factor)(rider*, float);
    void (*full_lock_speed)(rider*, float);
    void (*restricted_lock_speed)(rider*, float);
    void (*restricted_lock)(rider*, float);
    void (*auto_clutch_rpms)(rider*, float);
    void (*brake_torque)(rider*, float);
    void (*rear_brake_torque)(rider*, float);
    void (*max_dab_speed)(rider*, float);
    // From here on some setters take several floats told apart by position alone, so swapping two
    // of them still compiles.
    void (*sprocket_adjustment)(rider*, float, float);
    void (*fork_adjustment)(rider*, float, float, float, float, float);
    void (*shock_adjustment)(rider*, float, float, float, float);
    void (*rider_springs)(rider*, float, float);
    void (*rider_damping)(rider*, float, float);
    void (*mass_distribution)(rider*, float);
};

// The real setters unless a test put others in.
extern setup_rider_setters setup_setters;
// Being const, this table keeps its entries when a test overwrites setup_setters, which can then
// be assigned from it again.
extern const setup_rider_setters SETUP_RIDER_SETTERS;
