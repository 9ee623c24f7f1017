// Everything the outside world puts into a rider goes through these: the
// control inputs of each step, the option bits, the numbered setup values
// and the suspension, gearing and mass adjustments. Each setter clamps its
// value into its range (a value that is not a number too); a setup value
// well outside its range also raises setup_out_of_range, which the frame
// writer reports to the race server. The accessors read rider state for
// the display, cameras, sound, results and menus.
#pragma once

#include <ode/ode.h>

#include <cstdint>

struct rider;

// 1 once any setup, adjustment or mass setter was given a value outside its
// range widened by an eighth of the span on each side; never cleared.
extern int32_t setup_out_of_range;

// Control inputs. Throttle, dab, back-up and lean stay 0 while the rider is
// crashed. A value that is not a number counts as the input at rest (0).
void rider_set_throttle(rider* r, float v);
void rider_set_clutch(rider* r, float v);
void rider_set_front_brake(rider* r, float v);
void rider_set_rear_brake(rider* r, float v);
void rider_set_steering(rider* r, float v);
void rider_set_dab(rider* r, float v);
void rider_set_back_up(rider* r, float v);
void rider_set_lean(rider* r, float v);

// -1, 0 or +1. A held shift changes one gear only: it acts when the input
// differs from the last one acted on, not while crashed, and never selects
// a gear the bike lacks.
void rider_shift_gear(rider* r, int32_t shift);
// Selects the gear directly (clamped, then down past missing gears).
void rider_set_gear(rider* r, int32_t gear);

// Option bits; only the bits shown are taken from the value.
void rider_set_air_steer(rider* r, int v);      // bit 0
void rider_set_stop_wheelies(rider* r, int v);  // 0 off, 2 front only, 3 on
void rider_set_front_antilock(rider* r, int v);
void rider_set_rear_antilock(rider* r, int v);
void rider_set_auto_shift(rider* r, int v);
void rider_set_auto_dab(rider* r, int v);
void rider_set_auto_align(rider* r, int v);
void rider_set_arcade(rider* r, int v);

// Setup values, one per slot; a value that is not a number is taken as the
// range's low end and raises the flag.
void rider_set_roll_damping(rider* r, float v);           // 0..100
void rider_set_leveling(rider* r, float v);               // 0..100
void rider_set_roll_limit_factor(rider* r, float v);      // 0..64
void rider_set_roll_limit_angle(rider* r, float v);       // 0..pi rad
void rider_set_steering_damping(rider* r, float v);       // 0..100
void rider_set_steering_strength(rider* r, float v);      // 0..100
void rider_set_max_steering_force(rider* r, float v);     // 0..1000
void rider_set_direct_steering(rider* r, float v);        // 0..1
void rider_set_slow_damping_speed(rider* r, float v);     // 0..100
void rider_set_slow_damping_factor(rider* r, float v);    // 1..10
void rider_set_land_damping_falloff(rider* r, float v);   // 0..0.5
void rider_set_land_damping_factor(rider* r, float v);    // 1..3
void rider_set_auto_clutch_rpms(rider* r, float v);       // 0..5000 rpm
void rider_set_brake_torque(rider* r, float v);           // 0..500
void rider_set_rear_brake_torque(rider* r, float v);      // 0..500
void rider_set_max_dab_speed(rider* r, float v);          // 7..100 ft/s
void rider_set_full_lock_speed(rider* r, float v);        // 1..100
void rider_set_restricted_lock_speed(rider* r, float v);  // 1..100
void rider_set_restricted_lock(rider* r, float v);        // 0..pi/4 rad

// Teeth added to the stock sprockets, each -2..2; sets the final drive.
void rider_set_sprocket_adjustment(rider* r, float front, float rear);
// Damping factors 0.5..2 of the bike's bases; spring, preload and oil level
// settings 0..1 across the bike's ranges.
void rider_set_fork_adjustment(rider* r, float compression, float rebound, float spring, float preload,
                               float oil_level);
void rider_set_shock_adjustment(rider* r, float compression, float rebound, float spring, float preload);
// Seat spring and damping settings 0..1, vertical (y) and fore-aft (z).
void rider_set_rider_springs(rider* r, float y, float z);
void rider_set_rider_damping(rider* r, float y, float z);
// The rider's share 0.33..0.5 of its mass on the rider body, the rest on
// the frame box. Body positions stay; the total mass is not recomputed.
void rider_set_mass_distribution(rider* r, float share);

// Accessors.
int32_t rider_is_down(const rider* r);  // down and not finished
float rider_get_throttle(const rider* r);
float rider_get_clutch(const rider* r);
int32_t rider_get_gear(const rider* r);
dBodyID rider_get_frame_body(const rider* r);
dBodyID rider_get_rider_body(const rider* r);
const char* rider_get_bike_name(const rider* r);
const char* rider_get_bike_class(const rider* r);
const char* rider_get_plate_text(const rider* r);
// -1 for a gate not passed, a negative index or one beyond the record.
int32_t rider_get_gate_tick(const rider* r, int32_t gate);

int rider_get_air_steer(const rider* r);
int rider_get_stop_wheelies(const rider* r);
int rider_get_front_antilock(const rider* r);
int rider_get_rear_antilock(const rider* r);
int rider_get_auto_shift(const rider* r);
int rider_get_auto_dab(const rider* r);
int rider_get_arcade(const rider* r);

float rider_get_roll_damping(const rider* r);
float rider_get_leveling(const rider* r);
float rider_get_roll_limit_factor(const rider* r);
float rider_get_roll_limit_angle(const rider* r);
float rider_get_steering_damping(const rider* r);
float rider_get_steering_strength(const rider* r);
float rider_get_max_steering_force(const rider* r);
float rider_get_direct_steering(const rider* r);
float rider_get_slow_damping_speed(const rider* r);
float rider_get_slow_damping_factor(const rider* r);

float rider_get_max_rpm(const rider* r);
// The frame's speed along its own heading, mph.
float rider_get_speed_mph(const rider* r);
