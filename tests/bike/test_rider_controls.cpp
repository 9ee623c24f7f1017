// Control, option, setup and adjustment setters with their clamps and the
// out-of-range flag, the gear-change rules and the accessors, on a rider
// record built from a table bike.
#include "bike/rider.h"
#include "bike/rider_controls.h"
#include "physics_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

namespace {

// Calls the rider's setters directly, then reads back the fields they write, the masses of the two
// physics bodies and the global setup_out_of_range. Tables of cases drive the tests, and the rows
// that change controls or setup each build a new bare_rider, whose constructor clears the record
// and the flag so that no row sees what another left. Values are compared exactly where a setter
// stores its input or a bound, and with a tolerance where arithmetic or a rotation comes in. The
// bodies are created in physics_world, which must exist before a bare_rider is built.
const float NOT_A_NUMBER = std::numeric_limits<float>::quiet_NaN();
// The slot tests compare stored bounds exactly, so the setters' limits of pi and pi/4 must round
// to these same floats.
const float PI_F = 3.14159265358979f;

// An unknown name is recorded as a failure but does not stop the test, and the caller copies
// through the returned pointer, so the name must be in the bike table.
const bike_info* bike_named(const char* name)
{
    const bike_info* b = bike_info_find(name);
    EXPECT_NE(b, nullptr) << name;
    return b;
}

// A rider record with the bike's copy and the two bodies whose masses the
// mass distribution sets; no assets.
struct bare_rider {
    // Freed only after the destructor's body has run, so the bodies and the tick array can still
    // be reached there.
    std::unique_ptr<rider> r = std::make_unique<rider>();
    explicit bare_rider(const char* bike = "crf450(2013)")
    {
        // Must come before the other assignments. It leaves crash_counter at 0, meaning not
        // crashed, and the bodies that are not created here at null.
        std::memset(r.get(), 0, sizeof(rider));
        // A copy by value: the record has its own bike and the table entry stays as it is.
        r->bike = *bike_named(bike);
        // A new body sits at the origin, unrotated, so it heads along -z. The speed checks in the
        // Accessors test start from that.
        r->body[RIDER_BODY_FRAME] = dBodyCreate(physics_world);
        r->body[RIDER_BODY_RIDER] = dBodyCreate(physics_world);
        truv_array_init(&r->gate_ticks, sizeof(int32_t));
        // The flag is global and in-range calls do not clear it, so each new record has to start
        // it at 0.
        setup_out_of_range = 0;
    }
    // Releases just what the constructor made: two bodies and the tick array.
    ~bare_rider()
    {
        dBodyDestroy(r->body[RIDER_BODY_FRAME]);
        dBodyDestroy(r->body[RIDER_BODY_RIDER]);
        truv_array_free(&r->gate_ticks);
    }
};

// Takes each control through an ordinary value, one beyond either end, a NaN and then a crash, on
// one record, so the order of the steps matters.
TEST(RiderControls, ControlsClampAndRestWhileCrashed)
{
    // The pointer to member lets one loop read back a different field for each setter.
    struct {
        const char* what;
        void (*set)(rider*, float);
        float rider::*field;
        float lo, hi;
        bool zero_while_crashed;
    } controls[] = {
        {"throttle", rider_set_throttle, &rider::throttle, 0, 1, true},
        {"clutch", rider_set_clutch, &rider::clutch, 0, 1, false},
        {"front brake", rider_set_front_brake, &rider::front_brake, 0, 1, false},
        {"rear brake", rider_set_rear_brake, &rider::rear_brake, 0, 1, false},
        {"steering", rider_set_steering, &rider::steer, -1, 1, false},
        {"dab", rider_set_dab, &rider::dab, 0, 1, true},
        {"back up", rider_set_back_up, &rider::back_up, 0, 1, true},
        {"lean", rider_set_lean, &rider::lean, -1, 1, true},
    };
    for (const auto& c : controls) {
        bare_rider b;
        rider* r = b.r.get();
        c.set(r, 0.5f);
        EXPECT_EQ(r->*c.field, 0.5f) << c.what;
        c.set(r, 7);
        EXPECT_EQ(r->*c.field, c.hi) << c.what;
        // The lower end is 0 for the one-sided controls but -1 for steering and lean.
        c.set(r, -7);
        EXPECT_EQ(r->*c.field, c.lo) << c.what;
        // The physics library aborts on a NaN force; an input at rest is safe.
        c.set(r, NOT_A_NUMBER);
        // Zero, not the lower bound: a NaN given to steering or lean must not become -1. The setup
        // slots differ here and store their lower bound.
        EXPECT_EQ(r->*c.field, 0.0f) << c.what;
        r->crash_counter = 1;
        c.set(r, 1);
        // A full input during a crash is dropped to 0 for throttle, dab, back up and lean, while
        // clutch, brakes and steering still take it.
        EXPECT_EQ(r->*c.field, c.zero_while_crashed ? 0.0f : 1.0f) << c.what;
        // The 7 given above is far more than an eighth of the range past the end, which would have
        // flagged a setup slot.
        EXPECT_EQ(setup_out_of_range, 0) << c.what << ": controls never raise the flag";
    }
}

// Every setup slot: its clamp, where the flag starts, and the accessor of
// the slots that have one.
TEST(RiderControls, SetupSlotsClampAndFlagBeyondAnEighth)
{
    // A null getter marks a slot that is checked through the setup array alone.
    struct {
        const char* what;
        void (*set)(rider*, float);
        int slot;
        float lo, hi;
        float (*get)(const rider*);
    } slots[] = {
        {"roll damping", rider_set_roll_damping, RIDER_SETUP_ROLL_DAMPING, 0, 100, rider_get_roll_damping},
        {"leveling", rider_set_leveling, RIDER_SETUP_LEVELING, 0, 100, rider_get_leveling},
        {"roll limit factor", rider_set_roll_limit_factor, RIDER_SETUP_ROLL_LIMIT_FACTOR, 0, 64,
         rider_get_roll_limit_factor},
        {"roll limit angle", rider_set_roll_limit_angle, RIDER_SETUP_ROLL_LIMIT_ANGLE, 0, PI_F,
         rider_get_roll_limit_angle},
        {"steering damping", rider_set_steering_damping, RIDER_SETUP_STEERING_DAMPING, 0, 100,
         rider_get_steering_damping},
        {"steering strength", rider_set_steering_strength, RIDER_SETUP_STEERING_STRENGTH, 0, 100,
         rider_get_steering_strength},
        {"max steering force", rider_set_max_steering_force, RIDER_SETUP_MAX_STEERING_FORCE, 0, 1000,
         rider_get_max_steering_force},
        {"direct steering", rider_set_direct_steering, RIDER_SETUP_DIRECT_STEERING, 0, 1, rider_get_direct_steering},
        {"slow damping speed", rider_set_slow_damping_speed, RIDER_SETUP_SLOW_DAMPING_SPEED, 0, 100,
         rider_get_slow_damping_speed},
        {"slow damping factor", rider_set_slow_damping_factor, RIDER_SETUP_SLOW_DAMPING_FACTOR, 1, 10,
         rider_get_slow_damping_factor},
        {"land damping falloff", rider_set_land_damping_falloff, RIDER_SETUP_LAND_DAMPING_FALLOFF, 0, 0.5f, nullptr},
        {"land damping factor", rider_set_land_damping_factor, RIDER_SETUP_LAND_DAMPING_FACTOR, 1, 3, nullptr},
        {"auto clutch rpms", rider_set_auto_clutch_rpms, RIDER_SETUP_AUTO_CLUTCH_RPMS, 0, 5000, nullptr},
        {"brake torque", rider_set_brake_torque, RIDER_SETUP_BRAKE_TORQUE, 0, 500, nullptr},
        {"rear brake torque", rider_set_rear_brake_torque, RIDER_SETUP_REAR_BRAKE_TORQUE, 0, 500, nullptr},
        {"max dab speed", rider_set_max_dab_speed, RIDER_SETUP_MAX_DAB_SPEED, 7, 100, nullptr},
        {"full lock speed", rider_set_full_lock_speed, RIDER_SETUP_FULL_LOCK_SPEED, 1, 100, nullptr},
        {"restricted lock speed", rider_set_restricted_lock_speed, RIDER_SETUP_RESTRICTED_LOCK_SPEED, 1, 100, nullptr},
        {"restricted lock", rider_set_restricted_lock, RIDER_SETUP_RESTRICTED_LOCK, 0, PI_F / 4, nullptr},
    };
    for (const auto& s : slots) {
        // An eighth of the width of the range, not of the bound. For the slow damping factor, 1 to
        // 10, it is 1.125, so the flag starts below -0.125 and above 11.125.
        const float eighth = (s.hi - s.lo) / 8;
        // The factors 0.9 and 1.1 put a value just inside and just outside the tolerated margin
        // without resting on rounding at the edge itself. Both are clamped to the bound; only the
        // outer one raises the flag.
        struct {
            float value, stored;
            int flag;
        } cases[] = {
            {(s.lo + s.hi) / 2, (s.lo + s.hi) / 2, 0},
            {s.lo - eighth * 0.9f, s.lo, 0},
            {s.hi + eighth * 0.9f, s.hi, 0},
            {s.lo - eighth * 1.1f, s.lo, 1},
            {s.hi + eighth * 1.1f, s.hi, 1},
            {NOT_A_NUMBER, s.lo, 1},
            {-std::numeric_limits<float>::infinity(), s.lo, 1},
        };
        for (const auto& c : cases) {
            // Built anew for each case, since a flag raised by one value would still be up for the
            // next.
            bare_rider b;
            s.set(b.r.get(), c.value);
            EXPECT_EQ(b.r->setup[s.slot], c.stored) << s.what << " given " << c.value;
            EXPECT_EQ(setup_out_of_range, c.flag) << s.what << " given " << c.value;
            if (s.get) {
                EXPECT_EQ(s.get(b.r.get()), c.stored) << s.what;
            }
        }
    }
}

// Fixed numbers for the same rule. Dab speed runs from 7 to 100, an eighth is 11.625, so the flag
// starts below -4.625 and above 111.625: 111 passes and 112 does not. The restricted lock ends at
// pi/4, about 0.785, and is flagged from about 0.884, so 0.9 is over.
TEST(RiderControls, FlagEdgesOfTheNamedCases)
{
    struct {
        const char* what;
        void (*set)(rider*, float);
        float value;
        int slot;
        float stored;
        int flag;
    } cases[] = {
        {"dab speed 5", rider_set_max_dab_speed, 5, RIDER_SETUP_MAX_DAB_SPEED, 7, 0},
        {"dab speed -5", rider_set_max_dab_speed, -5, RIDER_SETUP_MAX_DAB_SPEED, 7, 1},
        {"dab speed 111", rider_set_max_dab_speed, 111, RIDER_SETUP_MAX_DAB_SPEED, 100, 0},
        {"dab speed 112", rider_set_max_dab_speed, 112, RIDER_SETUP_MAX_DAB_SPEED, 100, 1},
        {"restricted lock 0.9", rider_set_restricted_lock, 0.9f, RIDER_SETUP_RESTRICTED_LOCK, PI_F / 4, 1},
    };
    for (const auto& c : cases) {
        bare_rider b;
        c.set(b.r.get(), c.value);
        EXPECT_EQ(b.r->setup[c.slot], c.stored) << c.what;
        EXPECT_EQ(setup_out_of_range, c.flag) << c.what;
    }
}

TEST(RiderControls, TheFlagStaysOnceRaised)
{
    bare_rider b;
    rider_set_leveling(b.r.get(), 1000);
    // In range and stored as given, yet the flag from the 1000 before it stays up. Code that wants
    // to judge a single call has to set the flag to 0 first.
    rider_set_leveling(b.r.get(), 50);
    EXPECT_EQ(setup_out_of_range, 1);
    EXPECT_EQ(b.r->setup[RIDER_SETUP_LEVELING], 50);
}

// Gears count from 0, and last_shift holds the last accepted input. A press acts only if it
// differs from last_shift: 1 after 1 is a held lever, and a 0 between them arms it again. A press
// that finds no gear is still remembered, as with -1 in first, while a crashed rider's press
// changes neither field.
TEST(RiderControls, GearChangesOncePerPressAndSkipsMissingGears)
{
    struct {
        const char* what;
        const char* bike;
        int32_t gear;
        float last_shift;
        int32_t crash_counter;
        int32_t shift;
        int32_t gear_after;
        float last_after;
    } cases[] = {
        {"up from first", "crf450(2013)", 0, 0, 0, 1, 1, 1},
        {"held: no second shift", "crf450(2013)", 1, 1, 0, 1, 1, 1},
        {"released re-arms", "crf450(2013)", 1, 1, 0, 0, 1, 0},
        {"down in first stays", "crf450(2013)", 0, 0, 0, -1, 0, -1},
        {"five-speed top gear has no sixth", "crf450(2013)", 4, 0, 0, 1, 4, 1},
        {"six-speed reaches sixth", "kx125", 4, 0, 0, 1, 5, 1},
        {"crashed: ignored and not remembered", "crf450(2013)", 0, 0, 1, 1, 0, 0},
        {"not a shift input", "crf450(2013)", 2, 0, 0, 2, 2, 0},
    };
    for (const auto& c : cases) {
        // The bike decides which gears exist: the same press from gear 4 stays at 4 on
        // crf450(2013) and reaches 5 on kx125.
        bare_rider b(c.bike);
        rider* r = b.r.get();
        r->gear = c.gear;
        r->last_shift = c.last_shift;
        r->crash_counter = c.crash_counter;
        rider_shift_gear(r, c.shift);
        EXPECT_EQ(r->gear, c.gear_after) << c.what;
        EXPECT_EQ(r->last_shift, c.last_after) << c.what;
        EXPECT_EQ(rider_get_gear(r), c.gear_after) << c.what;
    }

    bare_rider b;
    // Out-of-range numbers end at the nearest gear the bike has: 9 gives 4 here, and -3 below
    // gives 0.
    rider_set_gear(b.r.get(), 9);
    EXPECT_EQ(b.r->gear, 4) << "direct selection steps down past the missing sixth";
    rider_set_gear(b.r.get(), -3);
    EXPECT_EQ(b.r->gear, 0);
}

// Compares the whole byte after each call, so a setter that disturbs a neighbouring option fails
// as surely as one that misses its own bit.
TEST(RiderControls, OptionBitsTakeOnlyTheirBits)
{
    struct {
        const char* what;
        void (*set)(rider*, int);
        int (*get)(const rider*);
        uint8_t rider::*byte;
        uint8_t mask;
    } options[] = {
        {"air steer", rider_set_air_steer, rider_get_air_steer, &rider::options, RIDER_OPT_AIR_STEER},
        {"front antilock", rider_set_front_antilock, rider_get_front_antilock, &rider::options,
         RIDER_OPT_FRONT_ANTILOCK},
        {"rear antilock", rider_set_rear_antilock, rider_get_rear_antilock, &rider::options, RIDER_OPT_REAR_ANTILOCK},
        {"auto shift", rider_set_auto_shift, rider_get_auto_shift, &rider::options, RIDER_OPT_AUTO_SHIFT},
        {"auto dab", rider_set_auto_dab, rider_get_auto_dab, &rider::options, RIDER_OPT_AUTO_DAB},
        {"auto align", rider_set_auto_align, nullptr, &rider::options, RIDER_OPT_AUTO_ALIGN},
        {"arcade", rider_set_arcade, rider_get_arcade, &rider::options2, RIDER_OPT_ARCADE},
    };
    for (const auto& o : options) {
        bare_rider b;
        rider* r = b.r.get();
        // Alternating bits, 01010101, so that the options start from both set and clear
        // neighbours.
        r->options = 0x55;
        r->options2 = 0;
        const uint8_t before = r->*o.byte;
        o.set(r, 3);  // only bit 0 counts
        EXPECT_EQ(r->*o.byte, before | o.mask) << o.what;
        if (o.get) {
            EXPECT_EQ(o.get(r), 1) << o.what;
        }
        // Nonzero but with bit 0 clear, so it must switch the option off; a setter testing for
        // nonzero would leave it on.
        o.set(r, 2);
        EXPECT_EQ(r->*o.byte, before & ~o.mask) << o.what;
        if (o.get) {
            EXPECT_EQ(o.get(r), 0) << o.what;
        }
    }

    bare_rider b;
    rider* r = b.r.get();
    r->options = 0xff;
    // The argument is 6, binary 110. Its low two bits, 10, go into bits 1-2 of the byte, which
    // clears bit 1, keeps bit 2 and gives 0xfd.
    rider_set_stop_wheelies(r, 2 | 4);
    EXPECT_EQ(r->options, 0xff & ~2) << "front only is 2 in bits 1-2, the rest of the byte untouched";
    EXPECT_EQ(rider_get_stop_wheelies(r), 2);
    rider_set_stop_wheelies(r, 0);
    // Both bits of the field are now clear: 0xff without 2 and 4.
    EXPECT_EQ(r->options, 0xf9);
}

// The final drive is rear teeth over front teeth after adjustment: 48 + 2 over 13 - 2 gives 50/11.
// Fractions floor, so 0.5 and 1.9 count as 0 and 1. The flag looks at the value before flooring:
// -2.4 would floor to -3, which is flagged, yet -2.4 is not. A NaN counts as the lower limit of
// -2.
TEST(RiderControls, SprocketAdjustment)
{
    struct {
        const char* what;
        const char* bike;
        float front, rear;
        float final_drive;
        int flag;
    } cases[] = {
        {"13/48 by -2/+2", "crf450(2013)", -2, 2, 50.0f / 11.0f, 0},
        {"-3 taken as -2, flagged", "crf450(2013)", -3, 0, 48.0f / 11.0f, 1},
        {"-2.4 taken as -2, not flagged", "crf450(2013)", -2.4f, 0, 48.0f / 11.0f, 0},
        {"fractions floor", "crf450(2013)", 0.5f, 1.9f, 49.0f / 13.0f, 0},
        {"12 teeth less 2 is 10", "rm125", -2, 0, 50.0f / 10.0f, 0},
        {"not a number", "crf450(2013)", NOT_A_NUMBER, 0, 48.0f / 11.0f, 1},
    };
    for (const auto& c : cases) {
        bare_rider b(c.bike);
        rider_set_sprocket_adjustment(b.r.get(), c.front, c.rear);
        EXPECT_FLOAT_EQ(b.r->final_drive, c.final_drive) << c.what;
        EXPECT_EQ(setup_out_of_range, c.flag) << c.what;
    }
}

TEST(RiderControls, ForkAndShockAdjustments)
{
    bare_rider b;
    rider* r = b.r.get();
    const bike_info& k = r->bike;
    rider_set_fork_adjustment(r, 0.4f, 3, 0.25f, 1.1f, 0);
    // Compression and rebound are factors on the bike's base value, held to 0.5 to 2, so 0.4 gives
    // 0.5 and 3 gives 2. Spring rate, preload and oil level are instead shares from 0 to 1 between
    // the two ends of the bike's range.
    EXPECT_EQ(r->fork_compression, 0.5f * k.fork_compression_base);
    EXPECT_EQ(r->fork_rebound, 2 * k.fork_rebound_base);
    EXPECT_FLOAT_EQ(r->fork_spring_rate,
                    k.fork_spring_range[0] + (k.fork_spring_range[1] - k.fork_spring_range[0]) * 0.25f);
    EXPECT_FLOAT_EQ(r->fork_preload, k.fork_preload_range[1]);
    EXPECT_FLOAT_EQ(r->fork_oil_level, k.fork_oil_range[0]);
    EXPECT_EQ(setup_out_of_range, 1) << "a rebound factor of 3 is past 2.1875";

    // Cleared by hand because the record is reused and the rebound of 3 has left the flag up.
    setup_out_of_range = 0;
    rider_set_fork_adjustment(r, 0.4f, 1, 0, 0, 1);
    EXPECT_EQ(setup_out_of_range, 0) << "0.4 is within 0.3125";
    EXPECT_FLOAT_EQ(r->fork_oil_level, k.fork_oil_range[1]);
    // The call before left the flag at 0, so it is this 0.3 that raises it. The margin is an
    // eighth of 1.5, or 0.1875, below 0.5.
    rider_set_fork_adjustment(r, 0.3f, 1, 0, 0, 0);
    EXPECT_EQ(setup_out_of_range, 1) << "0.3 is below 0.3125";

    setup_out_of_range = 0;
    // A factor of 1 gives the base value itself, and a share of 0.5 the middle of the range.
    rider_set_shock_adjustment(r, 1, 1.5f, 0.5f, 0.5f);
    EXPECT_EQ(r->shock_compression, k.shock_compression_base);
    EXPECT_EQ(r->shock_rebound, 1.5f * k.shock_rebound_base);
    EXPECT_FLOAT_EQ(r->shock_spring_rate, (k.shock_spring_range[0] + k.shock_spring_range[1]) / 2);
    EXPECT_FLOAT_EQ(r->shock_preload, (k.shock_preload_range[0] + k.shock_preload_range[1]) / 2);
    EXPECT_EQ(setup_out_of_range, 0);
    // Shares tolerate 0.125 beyond either end, so -0.2 is stored as the low end and flagged.
    rider_set_shock_adjustment(r, 1, 1, -0.2f, 0.5f);
    EXPECT_EQ(r->shock_spring_rate, k.shock_spring_range[0]);
    EXPECT_EQ(setup_out_of_range, 1);
}

TEST(RiderControls, SeatSpringsAndDamping)
{
    bare_rider b;
    rider* r = b.r.get();
    // All four values run from 0 to 1. The 1.1 here and the -0.1 below are clamped but lie within
    // the 0.125 margin.
    rider_set_rider_springs(r, 0.25f, 1.1f);
    rider_set_rider_damping(r, -0.1f, NOT_A_NUMBER);
    EXPECT_EQ(r->yspring, 0.25f);
    EXPECT_EQ(r->zspring, 1.0f);
    EXPECT_EQ(r->ydamping, 0.0f);
    EXPECT_EQ(r->zdamping, 0.0f);
    EXPECT_EQ(setup_out_of_range, 1) << "only the NaN was past the eighth";
}

// The rider body's share is held to 0.33 to 0.5, with a margin of 0.17 / 8 = 0.02125. So 0.31 is
// raised to 0.33 unflagged, while 0.3 lies below 0.30875 and is flagged.
TEST(RiderControls, MassDistributionMovesMassBetweenFrameAndRider)
{
    struct {
        float share;
        double used;
        int flag;
    } cases[] = {{0.4f, 0.4f, 0}, {0.6f, 0.5, 1}, {0.31f, 0.33f, 0}, {0.3f, 0.33f, 1}};
    for (const auto& c : cases) {
        bare_rider b;
        rider* r = b.r.get();
        rider_set_mass_distribution(r, c.share);
        const bike_info& k = r->bike;
        dMass frame, seat;
        dBodyGetMass(r->body[RIDER_BODY_FRAME], &frame);
        dBodyGetMass(r->body[RIDER_BODY_RIDER], &seat);
        // What the rider body does not carry is added to the frame, so the two masses always sum
        // to rider_mass plus frame_mass.
        const double frame_mass = (1 - c.used) * k.rider_mass + k.frame_mass;
        EXPECT_NEAR(frame.mass, frame_mass, 1e-6) << c.share;
        EXPECT_NEAR(seat.mass, c.used * k.rider_mass, 1e-6) << c.share;
        const double y = k.frame_box[1], z = k.frame_box[2];
        // A box with full side lengths y and z has the inertia m/12 * (y² + z²) about x.
        EXPECT_NEAR(frame.I[0], frame_mass / 12 * (y * y + z * z), 1e-6) << "box inertia about x";
        EXPECT_NEAR(seat.I[0], 0.4 * seat.mass, 1e-9) << "solid sphere of radius 1";
        EXPECT_EQ(setup_out_of_range, c.flag) << c.share;
    }
}

TEST(RiderControls, Accessors)
{
    bare_rider b;
    rider* r = b.r.get();
    std::strcpy(r->plate_text, "42");
    r->throttle = 0.25f;
    r->clutch = 0.75f;
    EXPECT_STREQ(rider_get_bike_name(r), "crf450(2013)");
    EXPECT_STREQ(rider_get_bike_class(r), "450f");
    EXPECT_STREQ(rider_get_plate_text(r), "42");
    EXPECT_EQ(rider_get_throttle(r), 0.25f);
    EXPECT_EQ(rider_get_clutch(r), 0.75f);
    EXPECT_EQ(rider_get_frame_body(r), r->body[RIDER_BODY_FRAME]);
    EXPECT_EQ(rider_get_rider_body(r), r->body[RIDER_BODY_RIDER]);
    EXPECT_EQ(rider_get_max_rpm(r), 12000);

    // Any nonzero down, such as 2, reads as 1, and finished overrides it.
    struct {
        int32_t down, finished, result;
    } down_cases[] = {{0, 0, 0}, {1, 0, 1}, {2, 0, 1}, {1, 1, 0}};
    for (const auto& c : down_cases) {
        r->down = c.down;
        r->finished = c.finished;
        EXPECT_EQ(rider_is_down(r), c.result) << c.down << " " << c.finished;
    }

    // A stored tick may itself be -1, the same value the accessor gives for an index outside the
    // record.
    for (int32_t tick : {100, -1, 300}) {
        ASSERT_EQ(truv_array_append(&r->gate_ticks, &tick), 1);
    }
    EXPECT_EQ(rider_get_gate_tick(r, 0), 100);
    EXPECT_EQ(rider_get_gate_tick(r, 2), 300);
    EXPECT_EQ(rider_get_gate_tick(r, -1), -1);
    EXPECT_EQ(rider_get_gate_tick(r, 3), -1) << "the count itself is beyond the record";

    // Heading -z at 22 ft/s is 15 mph; sideways and vertical motion do not count.
    dBodySetLinearVel(r->body[RIDER_BODY_FRAME], 5, -3, -22);
    // The speed is signed and taken along the body's own heading, so the 5 and the -3 drop out.
    EXPECT_FLOAT_EQ(rider_get_speed_mph(r), 15);
    dMatrix3 turned;
    dRFromAxisAndAngle(turned, 0, 1, 0, M_PI / 2);  // now heading -x
    dBodySetRotation(r->body[RIDER_BODY_FRAME], turned);
    dBodySetLinearVel(r->body[RIDER_BODY_FRAME], 22, 0, 0);
    // The body now faces -x and moves along +x, so it is going backwards. The tolerance allows for
    // the rounded sine and cosine of the quarter turn.
    EXPECT_NEAR(rider_get_speed_mph(r), -15, 1e-5);
}

}  // namespace
