/*
 * Filters what is written into a rider and reads its state back. Control inputs pass through
 * clamp_control, while setup values and adjustments pass through clamp_setup, which can also raise
 * the shared flag setup_out_of_range. Setters only store results in the rider, except the mass
 * distribution, which changes two physics bodies at once and so needs them to exist. Gearing and
 * suspension are worked out from the rider's own bike data at each call, so repeated adjustments
 * replace one another and do not add up.
 */
#include "bike/rider_controls.h"

#include "bike/rider.h"

#include <cmath>

// One flag for all riders; nothing here sets it back to 0.
int32_t setup_out_of_range = 0;

namespace {

const float PI_F = 3.14159265358979f;

// A control input at rest is 0, which lies in every control's range.
float clamp_control(float v, float lo, float hi)
{
    // Both comparisons below are false for not a number, so without this test it would pass
    // through unclamped.
    if (std::isnan(v))
        return 0.0f;
    return v < lo ? lo : v > hi ? hi : v;
}

// The setup pattern: raise the flag for a value more than an eighth of the
// span outside the range, then clamp. Not a number is as wrong as a value
// can be: flagged, and stored as the low end.
float clamp_setup(float v, float lo, float hi)
{
    // For 7..100 the margin is 11.625: 0 is stored as 7 without the flag, while -5 is stored as 7
    // and raises it.
    const float margin = (hi - lo) / 8;
    if (std::isnan(v) || v < lo - margin || v > hi + margin)
        setup_out_of_range = 1;
    // The negated test also sends not a number to the low end.
    if (!(v >= lo))
        return lo;
    return v > hi ? hi : v;
}

// Follows the knock-out counter, not the separate down field that rider_is_down reads.
bool crashed(const rider* r)
{
    return r->crash_counter > 0;
}

void set_bit(uint8_t* byte, uint8_t bit, int v)
{
    *byte = (v & 1) ? (*byte | bit) : (*byte & ~bit);
}

float lerp(const float range[2], float s)
{
    return range[0] + (range[1] - range[0]) * s;
}

// Steps down past gears the bike does not have (ratio 0 or less).
int32_t usable_gear(const rider* r, int32_t g)
{
    g = g < 0 ? 0 : g > BIKE_GEARS - 1 ? BIKE_GEARS - 1 : g;
    // Gear 0 is returned whatever its ratio. The search only goes down, so a missing gear between
    // two present ones stops an upward shift: from 1 with gear 2 missing, asking for 2 gives 1
    // again.
    while (g > 0 && r->bike.gear_ratio[g] <= 0)
        g--;
    return g;
}

float teeth(float stock, float adjustment)
{
    // The sum is rounded down, not the adjustment: 13 + 1.5 gives 14. The floor of 3 keeps the
    // drive ratio's divisor above zero.
    const float t = std::floor(stock + adjustment);
    return t < 3 ? 3 : t;
}

}  // namespace

// The zero is written only when this is called; rider_crash leaves the old throttle in place until
// then. Dab, back-up and lean work the same way, while clutch, brakes and steering stay live
// during a crash.
void rider_set_throttle(rider* r, float v)
{
    r->throttle = crashed(r) ? 0.0f : clamp_control(v, 0, 1);
}

void rider_set_clutch(rider* r, float v)
{
    r->clutch = clamp_control(v, 0, 1);
}

void rider_set_front_brake(rider* r, float v)
{
    r->front_brake = clamp_control(v, 0, 1);
}

void rider_set_rear_brake(rider* r, float v)
{
    r->rear_brake = clamp_control(v, 0, 1);
}

void rider_set_steering(rider* r, float v)
{
    r->steer = clamp_control(v, -1, 1);
}

void rider_set_dab(rider* r, float v)
{
    r->dab = crashed(r) ? 0.0f : clamp_control(v, 0, 1);
}

void rider_set_back_up(rider* r, float v)
{
    r->back_up = crashed(r) ? 0.0f : clamp_control(v, 0, 1);
}

void rider_set_lean(rider* r, float v)
{
    r->lean = crashed(r) ? 0.0f : clamp_control(v, -1, 1);
}

void rider_shift_gear(rider* r, int32_t shift)
{
    // A shift seen while crashed is not remembered, so a key still held
    // when the crash ends shifts then.
    if (crashed(r) || (float)shift == r->last_shift || shift < -1 || shift > 1)
        return;
    // Storing 0 as well is what readies the next shift: inputs 1, 1, 0, 1 change up twice. A shift
    // that finds no usable gear is still remembered.
    r->last_shift = (float)shift;
    r->gear = usable_gear(r, r->gear + shift);
}

// Leaves last_shift alone, so a shift input still held does not act again after a direct
// selection. It works while crashed too.
void rider_set_gear(rider* r, int32_t gear)
{
    r->gear = usable_gear(r, gear);
}

void rider_set_air_steer(rider* r, int v)
{
    set_bit(&r->options, RIDER_OPT_AIR_STEER, v);
}

void rider_set_stop_wheelies(rider* r, int v)
{
    // A two-bit field, cleared before the new value goes in so that old bits do not mix with it.
    // Only the low two bits of v count: 5 is stored as 1.
    r->options = (uint8_t)((r->options & ~RIDER_OPT_STOP_WHEELIES) | ((v & 3) << RIDER_OPT_STOP_WHEELIES_SHIFT));
}

void rider_set_front_antilock(rider* r, int v)
{
    set_bit(&r->options, RIDER_OPT_FRONT_ANTILOCK, v);
}

void rider_set_rear_antilock(rider* r, int v)
{
    set_bit(&r->options, RIDER_OPT_REAR_ANTILOCK, v);
}

void rider_set_auto_shift(rider* r, int v)
{
    set_bit(&r->options, RIDER_OPT_AUTO_SHIFT, v);
}

void rider_set_auto_dab(rider* r, int v)
{
    set_bit(&r->options, RIDER_OPT_AUTO_DAB, v);
}

void rider_set_auto_align(rider* r, int v)
{
    set_bit(&r->options, RIDER_OPT_AUTO_ALIGN, v);
}

// Kept in options2, unlike the other option bits.
void rider_set_arcade(rider* r, int v)
{
    set_bit(&r->options2, RIDER_OPT_ARCADE, v);
}

// Each generated setter writes its one slot and nothing else. The slot and the range stand
// together here, so a getter needs only the same slot.
#define SETUP_SETTER(name, slot, lo, hi) \
    void name(rider* r, float v) \
    { \
        r->setup[slot] = clamp_setup(v, lo, hi); \
    }

SETUP_SETTER(rider_set_roll_damping, RIDER_SETUP_ROLL_DAMPING, 0, 100)
SETUP_SETTER(rider_set_leveling, RIDER_SETUP_LEVELING, 0, 100)
SETUP_SETTER(rider_set_roll_limit_factor, RIDER_SETUP_ROLL_LIMIT_FACTOR, 0, 64)
SETUP_SETTER(rider_set_roll_limit_angle, RIDER_SETUP_ROLL_LIMIT_ANGLE, 0, PI_F)
SETUP_SETTER(rider_set_steering_damping, RIDER_SETUP_STEERING_DAMPING, 0, 100)
SETUP_SETTER(rider_set_steering_strength, RIDER_SETUP_STEERING_STRENGTH, 0, 100)
SETUP_SETTER(rider_set_max_steering_force, RIDER_SETUP_MAX_STEERING_FORCE, 0, 1000)
SETUP_SETTER(rider_set_direct_steering, RIDER_SETUP_DIRECT_STEERING, 0, 1)
SETUP_SETTER(rider_set_slow_damping_speed, RIDER_SETUP_SLOW_DAMPING_SPEED, 0, 100)
SETUP_SETTER(rider_set_slow_damping_factor, RIDER_SETUP_SLOW_DAMPING_FACTOR, 1, 10)
SETUP_SETTER(rider_set_land_damping_falloff, RIDER_SETUP_LAND_DAMPING_FALLOFF, 0, 0.5f)
SETUP_SETTER(rider_set_land_damping_factor, RIDER_SETUP_LAND_DAMPING_FACTOR, 1, 3)
SETUP_SETTER(rider_set_auto_clutch_rpms, RIDER_SETUP_AUTO_CLUTCH_RPMS, 0, 5000)
SETUP_SETTER(rider_set_brake_torque, RIDER_SETUP_BRAKE_TORQUE, 0, 500)
SETUP_SETTER(rider_set_rear_brake_torque, RIDER_SETUP_REAR_BRAKE_TORQUE, 0, 500)
SETUP_SETTER(rider_set_max_dab_speed, RIDER_SETUP_MAX_DAB_SPEED, 7, 100)
SETUP_SETTER(rider_set_full_lock_speed, RIDER_SETUP_FULL_LOCK_SPEED, 1, 100)
SETUP_SETTER(rider_set_restricted_lock_speed, RIDER_SETUP_RESTRICTED_LOCK_SPEED, 1, 100)
SETUP_SETTER(rider_set_restricted_lock, RIDER_SETUP_RESTRICTED_LOCK, 0, PI_F / 4)

#undef SETUP_SETTER

void rider_set_sprocket_adjustment(rider* r, float front, float rear)
{
    front = clamp_setup(front, -2, 2);
    rear = clamp_setup(rear, -2, 2);
    // Only the ratio is kept, not the tooth counts. Stock 13 and 50 with front +1 and rear -1 give
    // 49 / 14 = 3.5.
    r->final_drive = teeth(r->bike.rear_sprocket, rear) / teeth(r->bike.front_sprocket, front);
}

void rider_set_fork_adjustment(rider* r, float compression, float rebound, float spring, float preload, float oil_level)
{
    // Damping scales a base, so 1 means stock; the other settings pick a point in a range, so 0.25
    // across 40..60 gives 45. The default setup equals 1, 1, 0.5, 0.5 and oil level 0.
    r->fork_compression = clamp_setup(compression, 0.5f, 2) * r->bike.fork_compression_base;
    r->fork_rebound = clamp_setup(rebound, 0.5f, 2) * r->bike.fork_rebound_base;
    r->fork_spring_rate = lerp(r->bike.fork_spring_range, clamp_setup(spring, 0, 1));
    r->fork_preload = lerp(r->bike.fork_preload_range, clamp_setup(preload, 0, 1));
    r->fork_oil_level = lerp(r->bike.fork_oil_range, clamp_setup(oil_level, 0, 1));
}

void rider_set_shock_adjustment(rider* r, float compression, float rebound, float spring, float preload)
{
    r->shock_compression = clamp_setup(compression, 0.5f, 2) * r->bike.shock_compression_base;
    r->shock_rebound = clamp_setup(rebound, 0.5f, 2) * r->bike.shock_rebound_base;
    r->shock_spring_rate = lerp(r->bike.shock_spring_range, clamp_setup(spring, 0, 1));
    r->shock_preload = lerp(r->bike.shock_preload_range, clamp_setup(preload, 0, 1));
}

void rider_set_rider_springs(rider* r, float y, float z)
{
    // Stored as plain 0..1 settings, not resolved against a range of the bike as the fork and
    // shock values are.
    r->yspring = clamp_setup(y, 0, 1);
    r->zspring = clamp_setup(z, 0, 1);
}

void rider_set_rider_damping(rider* r, float y, float z)
{
    r->ydamping = clamp_setup(y, 0, 1);
    r->zdamping = clamp_setup(z, 0, 1);
}

// Moves mass between two bodies without changing their sum, which is why total_mass stays right.
// With a rider of 10, a frame of 15 and a share of 0.4, the frame body gets 6 + 15 = 21 and the
// rider body 4. The inertia of both is rebuilt from the box and a sphere of radius 1.
void rider_set_mass_distribution(rider* r, float share)
{
    const double c = clamp_setup(share, 0.33f, 0.5f);
    const bike_info& b = r->bike;
    dMass m;
    dMassSetBoxTotal(&m, (1 - c) * b.rider_mass + b.frame_mass, b.frame_box[0], b.frame_box[1], b.frame_box[2]);
    dBodySetMass(r->body[RIDER_BODY_FRAME], &m);
    dMassSetSphereTotal(&m, c * b.rider_mass, 1.0);
    dBodySetMass(r->body[RIDER_BODY_RIDER], &m);
}

// A rider who has finished reads as not down, even with the down field set.
int32_t rider_is_down(const rider* r)
{
    return r->down && !r->finished ? 1 : 0;
}

float rider_get_throttle(const rider* r)
{
    return r->throttle;
}

float rider_get_clutch(const rider* r)
{
    return r->clutch;
}

int32_t rider_get_gear(const rider* r)
{
    return r->gear;
}

// The body belongs to the rider and is destroyed by rider_free, so the handle must not outlive it.
dBodyID rider_get_frame_body(const rider* r)
{
    return r->body[RIDER_BODY_FRAME];
}

dBodyID rider_get_rider_body(const rider* r)
{
    return r->body[RIDER_BODY_RIDER];
}

const char* rider_get_bike_name(const rider* r)
{
    return r->bike.name;
}

const char* rider_get_bike_class(const rider* r)
{
    return r->bike.bike_class;
}

// Points into the rider itself, so it is valid only until rider_free.
const char* rider_get_plate_text(const rider* r)
{
    return r->plate_text;
}

int32_t rider_get_gate_tick(const rider* r, int32_t gate)
{
    // rider_reset sets the count to 0, so every gate gives -1 after it, whatever the array still
    // holds.
    if (gate < 0 || gate >= r->gate_ticks.count)
        return -1;
    return *static_cast<const int32_t*>(truv_array_at(&r->gate_ticks, gate));
}

int rider_get_air_steer(const rider* r)
{
    return r->options & RIDER_OPT_AIR_STEER ? 1 : 0;
}

int rider_get_stop_wheelies(const rider* r)
{
    // Gives back the stored 0..3, not a yes or no like the other option getters.
    return (r->options & RIDER_OPT_STOP_WHEELIES) >> RIDER_OPT_STOP_WHEELIES_SHIFT;
}

int rider_get_front_antilock(const rider* r)
{
    return r->options & RIDER_OPT_FRONT_ANTILOCK ? 1 : 0;
}

int rider_get_rear_antilock(const rider* r)
{
    return r->options & RIDER_OPT_REAR_ANTILOCK ? 1 : 0;
}

int rider_get_auto_shift(const rider* r)
{
    return r->options & RIDER_OPT_AUTO_SHIFT ? 1 : 0;
}

int rider_get_auto_dab(const rider* r)
{
    return r->options & RIDER_OPT_AUTO_DAB ? 1 : 0;
}

int rider_get_arcade(const rider* r)
{
    return r->options2 & RIDER_OPT_ARCADE ? 1 : 0;
}

// The setup getters return the clamped value, which can differ from the one passed to the setter.
float rider_get_roll_damping(const rider* r)
{
    return r->setup[RIDER_SETUP_ROLL_DAMPING];
}

float rider_get_leveling(const rider* r)
{
    return r->setup[RIDER_SETUP_LEVELING];
}

float rider_get_roll_limit_factor(const rider* r)
{
    return r->setup[RIDER_SETUP_ROLL_LIMIT_FACTOR];
}

float rider_get_roll_limit_angle(const rider* r)
{
    return r->setup[RIDER_SETUP_ROLL_LIMIT_ANGLE];
}

float rider_get_steering_damping(const rider* r)
{
    return r->setup[RIDER_SETUP_STEERING_DAMPING];
}

float rider_get_steering_strength(const rider* r)
{
    return r->setup[RIDER_SETUP_STEERING_STRENGTH];
}

float rider_get_max_steering_force(const rider* r)
{
    return r->setup[RIDER_SETUP_MAX_STEERING_FORCE];
}

float rider_get_direct_steering(const rider* r)
{
    return r->setup[RIDER_SETUP_DIRECT_STEERING];
}

float rider_get_slow_damping_speed(const rider* r)
{
    return r->setup[RIDER_SETUP_SLOW_DAMPING_SPEED];
}

float rider_get_slow_damping_factor(const rider* r)
{
    return r->setup[RIDER_SETUP_SLOW_DAMPING_FACTOR];
}

float rider_get_max_rpm(const rider* r)
{
    return r->bike.max_rpm;
}

float rider_get_speed_mph(const rider* r)
{
    dBodyID frame = r->body[RIDER_BODY_FRAME];
    const dReal* v = dBodyGetLinearVel(frame);
    const dReal* m = dBodyGetRotation(frame);
    // Forward is minus the body's local z axis: column 2 of the 3x4 rows.
    const dReal along = -(v[0] * m[2] + v[1] * m[6] + v[2] * m[10]);
    // Feet per second to miles per hour: 22 becomes 15. Rolling backwards gives a negative speed,
    // and sliding square to the heading gives 0.
    return (float)(along * (15.0 / 22.0));
}
