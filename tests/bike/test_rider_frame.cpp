// The packed rider frame: pack and unpack round trips of both versions on
// riders in many poses (built from frames, and ridden), the clamped borders,
// the state byte with crashes, gears and throttle, the reserved bits, the
// velocity estimates and the refused frames.
#include "bike/rider_controls.h"
#include "bike/rider_frame.h"
#include "ride_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

const float PI = float(M_PI);

// Holds a version-5 frame; a version-4 frame is shorter and uses only the front of the buffer.
struct frame {
    uint8_t b[FRAME_BYTES];
};

// Writes the low byte first: 0x01F8 at offset 37 with size 2 stores F8 in byte 37 and 01 in byte
// 38. Bits above the given size are dropped.
void put(frame* f, int offset, int size, uint32_t v)
{
    for (int k = 0; k < size; k++)
        f->b[offset + k] = uint8_t(v >> (8 * k));
}

// Inverse of put. The bytes are widened before the shift, so a three-byte position comes back
// whole.
uint32_t get(const frame& f, int offset, int size)
{
    uint32_t v = 0;
    for (int k = 0; k < size; k++)
        v |= uint32_t(f.b[offset + k]) << (8 * k);
    return v;
}

// Stores w, x, y, z in that order, each mapped from -1..1 to 0..65535 and rounded down. No
// rotation gives 65535 for w and 32767 for the other three.
void put_rotation(frame* f, int offset, float ax, float ay, float az, float angle)
{
    dQuaternion q;
    dQFromAxisAndAngle(q, ax, ay, az, angle);
    for (int k = 0; k < 4; k++)
        put(f, offset + 2 * k, 2, uint32_t(std::floor((float(q[k]) + 1) * 0.5f * 65535)));
}

// A pose spelled in frame terms: where the bike is and how it is turned,
// the joint bytes, where the rider sits, the state byte and the rpm.
struct pose {
    const char* what;
    float x, y, z;
    float axis[3], angle;
    uint8_t steer, swing, fork;
    float offset[3];
    float rider_axis[3], rider_angle;
    uint8_t front, rear, state;
    uint32_t rpm;
};

// Spells out the version-5 layout by hand, so frame_unpack and frame_pack are checked against an
// independent description of the bytes. Positions are fractions of the world's side in 24 bits and
// must lie within 0 to side; y is counted from the terrain's lowest height.
frame frame_of(const pose& p, float side)
{
    frame f;
    std::memset(f.b, 0, sizeof f.b);
    put(&f, 0, 3, uint32_t(std::floor(p.x / side * 16777215)));
    put(&f, 3, 3, uint32_t(std::floor(p.y / side * 16777215)));
    put(&f, 6, 3, uint32_t(std::floor(p.z / side * 16777215)));
    put_rotation(&f, 9, p.axis[0], p.axis[1], p.axis[2], p.angle);
    f.b[17] = p.steer;
    f.b[18] = p.swing;
    f.b[19] = p.fork;
    // Rider offsets cover -16 to 16 ft in 16 bits: an offset of 2 ft becomes 18 / 32 * 65535,
    // rounded down to 36863.
    for (int k = 0; k < 3; k++)
        put(&f, 20 + 2 * k, 2, uint32_t(std::floor((p.offset[k] + 16) / 32 * 65535)));
    put_rotation(&f, 26, p.rider_axis[0], p.rider_axis[1], p.rider_axis[2], p.rider_angle);
    f.b[34] = p.front;
    f.b[35] = p.rear;
    f.b[36] = p.state;
    put(&f, 37, 2, p.rpm);
    return f;
}

// The fields of a version-5 frame: offset, size, and how far a repack may
// stray (in units of the field) after the physics library turned angles into
// rotations and back.
struct field {
    const char* name;
    int offset, size, slack;
};
// The swingarm and state bytes have no slack and must come back bit for bit. Fields that pass
// through body rotations or joint angles may differ by rounding.
const field FIELDS[] = {
    {"x", 0, 3, 2},           {"y", 3, 3, 2},         {"z", 6, 3, 2},
    {"frame w", 9, 2, 2},     {"frame qx", 11, 2, 2}, {"frame qy", 13, 2, 2},
    {"frame qz", 15, 2, 2},   {"steering", 17, 1, 1}, {"swingarm", 18, 1, 0},
    {"fork", 19, 1, 2},       {"rider dx", 20, 2, 2}, {"rider dy", 22, 2, 2},
    {"rider dz", 24, 2, 2},   {"rider w", 26, 2, 2},  {"rider qx", 28, 2, 2},
    {"rider qy", 30, 2, 2},   {"rider qz", 32, 2, 2}, {"front wheel", 34, 1, 1},
    {"rear wheel", 35, 1, 1}, {"state", 36, 1, 0},    {"rpm", 37, 2, 1},
};

// The same quaternion may come back negated.
bool quaternion_field(const field& f)
{
    // The bike's rotation fills bytes 9 to 16 and the rider's bytes 26 to 33.
    return (f.offset >= 9 && f.offset < 17) || (f.offset >= 26 && f.offset < 34);
}

void expect_frames_match(const frame& want, const frame& got, const std::string& what)
{
    // One sign per quaternion, the bike's and then the rider's. A negative dot product of the
    // centred components means the repacked one came back negated, which is still the same
    // rotation.
    float sign[2] = {1, 1};
    for (int q = 0; q < 2; q++) {
        int offset = q ? 26 : 9;
        float dot = 0;
        for (int k = 0; k < 4; k++)
            dot += (float(get(want, offset + 2 * k, 2)) - 32767.5f) * (float(get(got, offset + 2 * k, 2)) - 32767.5f);
        sign[q] = dot < 0 ? -1.0f : 1.0f;
    }
    for (const field& f : FIELDS) {
        long a = get(want, f.offset, f.size), b = get(got, f.offset, f.size);
        // Mirrors a component around the middle of its range, which negates it: 60000 becomes
        // 5535. Since packing rounds down, a mirrored value can be one unit off, which the slack
        // of 2 covers.
        if (quaternion_field(f) && sign[f.offset >= 26] < 0)
            b = 65535 - b;
        EXPECT_LE(std::labs(a - b), f.slack) << what << ": " << f.name << " " << a << " vs " << b;
    }
}

// Adds frame helpers to the Ride fixture. The usual path is to pack a source rider, unpack the
// bytes into a receiver and compare the bodies or pack again. Receivers are collected in spare, so
// a test may create as many as it needs without freeing them.
class RiderFrame : public Ride {
protected:
    std::vector<rider*> spare;

    void TearDown() override
    {
        // The receivers go before the base class takes down what it set up. The range flag is a
        // global that one test raises, so it is cleared here even if that test stops early.
        for (rider* r : spare)
            rider_free(r);
        setup_out_of_range = 0;
        Ride::TearDown();
    }
    float side() const { return ground.t->world_size; }

    // A rider outside the stepped list, disabled, to be fed by frames.
    rider* receiver()
    {
        rider* r = rider_create(RIDE_BIKE, 99, "9", nullptr, nullptr, nullptr, nullptr);
        rider_disable(r);
        spare.push_back(r);
        return r;
    }
    frame pack(rider* r)
    {
        frame f;
        // A nonzero filler makes a byte that frame_pack fails to write stand out, where zero could
        // pass for a real value.
        std::memset(f.b, 0xCC, sizeof f.b);
        frame_pack(r, f.b);
        return f;
    }
    // Ticks is the time since the previous frame, which the velocity estimate divides by. The
    // length is that of the full buffer, so tests of exact lengths call frame_unpack directly.
    int unpack(rider* r, const frame& f, int version = FRAME_VERSION, int ticks = 1)
    {
        return frame_unpack(r, f.b, sizeof f.b, version, ticks);
    }
    // The tolerance holds for each axis separately, not for the distance between the bodies.
    static void expect_near_bodies(rider* a, rider* b, float tolerance, const std::string& what)
    {
        for (int i = 0; i < RIDER_BODIES; i++)
            for (int k = 0; k < 3; k++)
                EXPECT_NEAR(pos(a, i)[k], pos(b, i)[k], tolerance) << what << ": body " << i << " axis " << k;
    }
};

TEST_F(RiderFrame, PosesBuiltFromFramesPackBackIntoTheSameFrames)
{
    // Swingarm bytes are odd and fork bytes even because packing sets bit 0 of the former and
    // clears bit 0 of the latter; other values could not come back unchanged. In the state byte
    // the low three bits are the gear, with 7 for a crash, bit 3 is the foot, and the high nibble
    // is the throttle or the crash progress.
    const pose poses[] = {
        {"level in the middle",
         500,
         10,
         500,
         {0, 1, 0},
         0,
         127,
         201,
         128,
         {0, 2, 0.3f},
         {0, 1, 0},
         0,
         10,
         200,
         0x82,
         20000},
        {"turned, full left lock, leaning",
         321.5f,
         40,
         700.25f,
         {0.3f, 1, 0.2f},
         2.5f,
         0,
         1,
         0,
         {-1, 2.5f, 1},
         {1, 0, 0},
         0.4f,
         1,
         254,
         0x40,
         0},
        {"upside down, full right lock, crashed",
         100,
         3,
         900,
         {1, 0, 0},
         3.1f,
         255,
         255,
         254,
         {3, -2, 5},
         {0, 0, 1},
         -2.0f,
         128,
         64,
         0xF7,
         65535},
        {"near the far corner, fifth gear, foot down",
         1023,
         1000,
         1.5f,
         {0, 0, 1},
         -1.2f,
         200,
         99,
         60,
         {15, -15, -15},
         {1, 1, 1},
         1.0f,
         37,
         222,
         0xFC,
         40000},
        {"pitched back, crash just begun",
         10,
         500,
         10,
         {1, 0, 0},
         -0.9f,
         90,
         33,
         250,
         {0, 1.5f, 0},
         {0, 1, 0},
         3.0f,
         3,
         250,
         0x07,
         1},
    };
    for (const pose& p : poses) {
        // A new receiver for each pose keeps the previous pose out of the result.
        rider* r = receiver();
        frame want = frame_of(p, side());
        ASSERT_EQ(1, unpack(r, want)) << p.what;
        expect_frames_match(want, pack(r), p.what);
    }
}

TEST_F(RiderFrame, RiddenPosesSurviveAPackAndUnpack)
{
    struct ride {
        const char* what;
        float throttle, steer, brake;
        int gear, ticks;
    };
    const ride rides[] = {
        {"standing", 0, 0, 0, 0, 60},     {"pulling away", 0.8f, 0, 0, 1, 200}, {"turning", 0.6f, 0.7f, 0, 1, 300},
        {"braking", 0, -0.3f, 1, 2, 200}, {"hard left", 1, 1, 0, 1, 250},
    };
    // The same rider goes through all the rides, so each one starts with the speed and place the
    // last one left. Their order matters.
    rider* r = rider_at(500, 500);
    rider* copy = receiver();
    for (const ride& d : rides) {
        rider_set_throttle(r, d.throttle);
        rider_set_steering(r, d.steer);
        rider_set_front_brake(r, d.brake);
        r->gear = d.gear;
        // Checks after each block of 20 ticks. A ride of 250 ticks rounds up to 13 blocks, 260
        // ticks in all.
        for (int i = 0; i < d.ticks; i += 20) {
            run(20);
            frame f = pack(r);
            ASSERT_EQ(1, unpack(copy, f)) << d.what;
            std::string what = std::string(d.what) + " at tick " + std::to_string(g_race.tick);
            // The frame carries the frame body, the rider and the joints; the
            // rest follows from the bike's geometry, which the live joints
            // hold to within their softness.
            expect_near_bodies(r, copy, 0.05f, what);
            expect_frames_match(f, pack(copy), what);
            // Only whether he has crashed is compared, because the counter travels in four bits
            // and loses its exact value.
            EXPECT_EQ(r->crash_counter > 0, copy->crash_counter > 0) << what;
            // A crash takes over the gear and throttle bits of the state byte, so both can be
            // compared only while riding.
            if (r->crash_counter == 0) {
                EXPECT_EQ(r->gear, copy->gear) << what;
                // The throttle has 15 steps and is rounded down, so it can come back up to 1/15
                // lower.
                EXPECT_NEAR(r->throttle, copy->throttle, 1.0f / 15) << what;
            }
            EXPECT_NEAR(r->engine_speed, copy->engine_speed, 0.06f) << what;  // half an rpm
        }
    }
}

TEST_F(RiderFrame, TheRiderSitsAtTheFramePlusItsOffset)
{
    // The offset is decoded on its own and then added: summing the frame's
    // position with the raw scaled value first rounds at the larger
    // magnitude and puts the rider a little off where the frame says.
    rider* r = receiver();
    for (float x : {100.0f, 500.0f, 1000.0f})
        for (uint32_t u : {0u, 1234u, 20000u, 32768u, 40001u, 65535u}) {
            pose p = {"", x, 10, x, {0, 1, 0}, 0, 127, 255, 128, {0, 0, 0}, {0, 1, 0}, 0, 0, 0, 0, 0};
            frame f = frame_of(p, side());
            // All three offsets get the same raw value, including both ends of the range, 0 for
            // -16 ft and 65535 for +16 ft.
            for (int k = 0; k < 3; k++)
                put(&f, 20 + 2 * k, 2, u);
            ASSERT_EQ(1, unpack(r, f));
            // The check below is for exact equality, so the offset has to be worked out in float
            // and in this order. A raw 32768 gives about 0.00024 ft, which is easily lost when
            // added to a large position too early.
            float offset = float(u) / 65535.0f * 32.0f - 16.0f;
            const float at[3] = {
                side() * float(get(f, 0, 3)) / 16777215.0f,
                ground.t->min_height + side() * float(get(f, 3, 3)) / 16777215.0f,
                side() * float(get(f, 6, 3)) / 16777215.0f,
            };
            for (int k = 0; k < 3; k++)
                EXPECT_EQ(at[k] + offset, float(pos(r, RIDER_BODY_RIDER)[k])) << "x " << x << " u " << u << " axis " << k;
        }
}

TEST_F(RiderFrame, VersionFourCarriesTheRiderOnItsSlide)
{
    rider* source = rider_at(400, 400);
    run(30);
    frame v5 = pack(source);
    // Covers both ends of the slide and a point just past its middle, 128 / 255 or about 0.502 of
    // the range.
    for (int slide : {0, 128, 255}) {
        // Version 4: bytes 0-19 as version 5, then slide, wheels, state, rpm.
        frame v4;
        std::memset(v4.b, 0, sizeof v4.b);
        std::memcpy(v4.b, v5.b, 20);
        v4.b[20] = uint8_t(slide);
        v4.b[21] = v5.b[34];
        v4.b[22] = v5.b[35];
        v4.b[23] = v5.b[36];
        v4.b[24] = v5.b[37];
        v4.b[25] = v5.b[38];
        rider* r = receiver();
        ASSERT_EQ(1, frame_unpack(r, v4.b, FRAME_BYTES_V4, FRAME_VERSION_OLD, 1));
        const bike_info& b = r->bike;
        float d[3] = {b.rider_slide_axis[0], b.rider_slide_axis[1], b.rider_slide_axis[2]};
        // The slide axis need not have unit length, so it is divided by its length before the
        // distance in feet is applied.
        float l = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
        float s = b.rider_slide_range[0] + (b.rider_slide_range[1] - b.rider_slide_range[0]) * slide / 255.0f;
        dVector3 want;
        // The physics library expects a point relative to the body's centre, while the rest
        // position is in the bike's own coordinates, hence the subtraction of the frame's centre.
        dBodyGetRelPointPos(r->body[RIDER_BODY_FRAME], b.rider_rest[0] + d[0] / l * s - b.frame_centre[0],
                            b.rider_rest[1] + d[1] / l * s - b.frame_centre[1],
                            b.rider_rest[2] + d[2] / l * s - b.frame_centre[2], want);
        for (int k = 0; k < 3; k++)
            EXPECT_NEAR(want[k], pos(r, RIDER_BODY_RIDER)[k], 1e-4) << "slide " << slide << " axis " << k;
        // Version 4 has no rotation for the rider, so he must be turned exactly as the frame is.
        const dReal* fr = dBodyGetRotation(r->body[RIDER_BODY_FRAME]);
        const dReal* rr = dBodyGetRotation(r->body[RIDER_BODY_RIDER]);
        for (int k = 0; k < 12; k++)
            EXPECT_NEAR(fr[k], rr[k], 1e-6) << "slide " << slide;
        frame again = pack(r);
        // These bytes belong to fields that both versions carry. The rider's offset and rotation
        // are left out, since here they come from the slide.
        for (int k : {0, 3, 6, 17, 18, 34, 35, 36})
            EXPECT_NEAR(v5.b[k], again.b[k], 2) << "slide " << slide << " byte " << k;
    }
}

TEST_F(RiderFrame, BordersAreClamped)
{
    rider* r = receiver();
    struct row {
        const char* what;
        float x;
        uint32_t bytes;
        float back;
    };
    const row rows[] = {
        {"off the low edge", -3, 0, 0},
        {"off the high edge", 0, 0xFFFFFF, 0},
    };
    for (const row& c : rows) {
        // The world's side is known only at run time, so the high row works out its position here,
        // one foot past the edge.
        float x = c.bytes ? side() + 1 : c.x;
        rider_reset(r);
        // A translation moves the rider from where he stands; after the reset, subtracting the
        // frame's centre puts the frame body exactly at x.
        rider_translate(r, x - r->bike.frame_centre[0], 5, 300);
        frame f = pack(r);
        EXPECT_EQ(c.bytes, get(f, 0, 3)) << c.what;
        rider* back = receiver();
        unpack(back, f);
        EXPECT_FLOAT_EQ(c.bytes ? side() : 0.0f, float(pos(back)[0])) << c.what;
    }

    // Steering past the stops, wheels and rpm past their ranges, a rider far
    // off its bike.
    rider_reset(r);
    rider_translate(r, 300, 5, 300);
    dMatrix3 turn;
    const float* up = r->bike.fork_upper_centre;
    const float* low = r->bike.fork_lower_centre;
    // Turns the upper fork about the line through the two fork centres. No simulation step
    // follows, so the joints cannot pull it back before packing.
    dRFromAxisAndAngle(turn, up[0] - low[0], up[1] - low[1], up[2] - low[2], 1.2);
    dBodySetRotation(r->body[RIDER_BODY_FORK_UPPER], turn);
    // In radians per second this is about 9.5 million rpm, far beyond what the two bytes can hold.
    r->engine_speed = 1e6f;
    dBodySetPosition(r->body[RIDER_BODY_RIDER], 300, 60, 300);
    frame f = pack(r);
    EXPECT_EQ(255, f.b[17]) << "steered past the left stop";
    EXPECT_EQ(65535u, get(f, 37, 2)) << "rpm past 32768";
    // The offset range ends at 16 ft, so a rider this high is packed at the top value instead of
    // wrapping round to a low one.
    EXPECT_EQ(65535u, get(f, 22, 2)) << "rider 50 ft above the frame";
    dRFromAxisAndAngle(turn, up[0] - low[0], up[1] - low[1], up[2] - low[2], -1.2);
    dBodySetRotation(r->body[RIDER_BODY_FORK_UPPER], turn);
    EXPECT_EQ(0, pack(r).b[17]) << "steered past the right stop";
}

TEST_F(RiderFrame, SwingarmAndForkBytesWithTheirReservedBits)
{
    rider* r = receiver();
    rider_translate(r, 300, 5, 300);
    frame f = pack(r);
    EXPECT_EQ(255, f.b[18]) << "swingarm at rest, fully extended";
    // The fork at rest would also be 255, but bit 0 is kept for the out-of-range mark, which
    // leaves 254.
    EXPECT_EQ(254, f.b[19]) << "fork at rest, its bit 0 clear";

    // Out-of-range setups mark the frame when the rpm's low byte is high.
    struct row {
        const char* what;
        int flag;
        uint32_t rpm;
        int bit;
    };
    const row rows[] = {
        {"flag, low byte 248", 1, 0x01F8, 1},
        {"flag, low byte 247", 1, 0x01F7, 0},
        {"no flag, low byte 255", 0, 0x01FF, 0},
    };
    for (const row& c : rows) {
        setup_out_of_range = c.flag;
        // Inverts the packing, where a unit is 32768 / 65535 rpm, and converts to radians per
        // second. For 0x01F8, which is 504, that is about 252 rpm or 26.4 rad/s.
        r->engine_speed = float(c.rpm) / 65535.0f * 32768.0f * 2 * PI / 60;
        frame g = pack(r);
        // The engine speed is chosen so that it packs to the wanted rpm bytes
        // up to one unit.
        uint32_t packed = get(g, 37, 2);
        ASSERT_NEAR(double(c.rpm), double(packed), 1) << c.what;
        // The expected bit follows the low byte that was really packed, since losing one unit
        // would turn 248 into 247 and cross the limit.
        EXPECT_EQ(g.b[37] > 247 && c.flag ? 1 : 0, g.b[19] & 1) << c.what;
        // The swingarm's bit 0 stays set whatever the flag says.
        EXPECT_EQ(1, g.b[18] & 1) << c.what;
    }
}

TEST_F(RiderFrame, StateByteCarriesGearThrottleFootAndCrash)
{
    struct row {
        const char* what;
        int crash_counter, gear;
        float throttle, foot_down;
        uint8_t byte;
        int read_counter;  // after unpacking, 0 = riding
        int read_gear;
        float read_throttle;
    };
    // Throttle 0.99 * 15 is 14.85, cut to 14, and with gear 3 gives 0xE3. Crash counters from 128
    // up share the top nibble, so 640 reads back as 128. That last row also has a foot down, yet
    // bit 3 stays clear in a crash.
    const row rows[] = {
        {"gear 3, throttle 0.99 truncated", 0, 3, 0.99f, 0, 0xE3, 0, 3, 14.0f / 15},
        {"first gear, foot down", 0, 0, 0, 0.2f, 0x08, 0, 0, 0},
        {"full throttle fifth gear", 0, 4, 1, 0, 0xF4, 0, 4, 1},
        {"crash counter 1", 1, 2, 0.5f, 0, 0x07, 1, 0, 0},
        {"crash counter 128", 128, 2, 0.5f, 0, 0xF7, 128, 0, 0},
        {"crash counter 640", 640, 2, 0.5f, 1, 0xF7, 128, 0, 0},
    };
    for (const row& c : rows) {
        rider* r = receiver();
        rider_translate(r, 300, 5, 300);
        r->crash_counter = c.crash_counter;
        r->gear = c.gear;
        r->throttle = c.throttle;
        r->foot_down = c.foot_down;
        frame f = pack(r);
        EXPECT_EQ(c.byte, f.b[36]) << c.what;
        rider* back = receiver();
        unpack(back, f);
        EXPECT_EQ(c.read_counter, back->crash_counter) << c.what;
        if (c.read_counter == 0) {
            EXPECT_EQ(c.read_gear, back->gear) << c.what;
            EXPECT_FLOAT_EQ(c.read_throttle, back->throttle) << c.what;
        } else {
            // The crashed rows pack a throttle of 0.5, so zero shows that the high nibble was not
            // read as throttle.
            EXPECT_EQ(0.0f, back->throttle) << c.what;
        }
    }
}

TEST_F(RiderFrame, AGearTheBikeLacksStepsDownToOneItHas)
{
    rider* source = receiver();
    rider_translate(source, 300, 5, 300);
    source->gear = 3;
    frame f = pack(source);
    rider* r = receiver();
    // A negative ratio marks a missing gear. With 3 and 2 gone from the receiver's bike, the
    // search goes down from 3 and stops at 1.
    r->bike.gear_ratio[3] = -1;
    r->bike.gear_ratio[2] = -1;
    // The result means something only if this bike has gear 1, so that is made certain first.
    ASSERT_GT(r->bike.gear_ratio[1], 0.0f);
    unpack(r, f);
    EXPECT_EQ(1, r->gear);
}

TEST_F(RiderFrame, ACrashFrameDetachesTheRiderAndARidingFrameSeatsHimAgain)
{
    rider* source = rider_at(300, 300);
    run(20);
    rider* r = receiver();
    frame riding = pack(source);
    ASSERT_EQ(1, unpack(r, riding));
    // A nonzero value, so that the zero expected after the crash frame proves a reset.
    r->throttle = 0.7f;
    ASSERT_NE(nullptr, dJointGetBody(r->joint[RIDER_JOINT_RIDER], 0));

    frame crashed = riding;
    crashed.b[36] = 0x57;  // crashed, crash nibble 5
    // The rider thrown 3 ft up from his seat.
    put(&crashed, 22, 2, get(riding, 22, 2) + uint32_t(3.0 / 32 * 65535));
    ASSERT_EQ(1, unpack(r, crashed));
    // With no body on either side the joint holds nothing, and the rider can lie anywhere.
    EXPECT_EQ(nullptr, dJointGetBody(r->joint[RIDER_JOINT_RIDER], 0));
    EXPECT_EQ(nullptr, dJointGetBody(r->joint[RIDER_JOINT_RIDER], 1));
    EXPECT_EQ(0.0f, r->throttle);
    // The nibble is spread back over 1 to 128 in whole numbers: 5 * 127 / 15 is 42, plus 1 makes
    // 43.
    EXPECT_EQ(5 * 127 / 15 + 1, r->crash_counter);
    EXPECT_GT(r->foot_down, 0.0f) << "feet go down while crashed";
    float thrown_y = float(pos(r, RIDER_BODY_RIDER)[1]);

    ASSERT_EQ(1, unpack(r, riding));
    EXPECT_EQ(0, r->crash_counter);
    // The order counts: the rider is the joint's first body and the frame its second, as before
    // the crash.
    EXPECT_EQ(r->body[RIDER_BODY_RIDER], dJointGetBody(r->joint[RIDER_JOINT_RIDER], 0));
    EXPECT_EQ(r->body[RIDER_BODY_FRAME], dJointGetBody(r->joint[RIDER_JOINT_RIDER], 1));
    // Seated on the joint, yet where the riding frame puts him.
    float offset_y = float(get(riding, 22, 2)) / 65535 * 32 - 16;
    EXPECT_NEAR(pos(r)[1] + offset_y, pos(r, RIDER_BODY_RIDER)[1], 1e-3);
    // The bike is in the same place in both frames, so he drops by about the 3 ft he was thrown;
    // half a foot is left as margin.
    EXPECT_LT(pos(r, RIDER_BODY_RIDER)[1], thrown_y - 2.5f);
}

TEST_F(RiderFrame, VelocitiesAreEstimatedFromThePreviousPoseDuringARace)
{
    rider* source = rider_at(300, 300);
    rider_set_throttle(source, 0.8f);
    run(100);
    frame a = pack(source);
    run(4);
    frame b = pack(source);

    rider* r = receiver();
    // A nonzero tick means the race is on, which the estimate requires.
    g_race.tick = 50;
    // The first frame only supplies the earlier pose. The second is then divided by the four ticks
    // between them.
    ASSERT_EQ(1, unpack(r, a));
    ASSERT_EQ(1, unpack(r, b, FRAME_VERSION, 4));
    EXPECT_NEAR(speed(source), speed(r), 1.0f) << "four ticks apart";
    const dReal* w = dBodyGetAngularVel(r->body[RIDER_BODY_REAR_WHEEL]);
    const dReal* ws = dBodyGetAngularVel(source->body[RIDER_BODY_REAR_WHEEL]);
    // A wheel's angle travels in a single byte, so its spin is only roughly known and gets a wide
    // tolerance.
    EXPECT_NEAR(ws[0], w[0], 0.15 * std::fabs(ws[0]) + 1) << "the rear wheel's spin";

    // No movement between equal frames gives exactly zero, and the old velocities are overwritten.
    ASSERT_EQ(1, unpack(r, b));
    for (int i = 0; i < RIDER_BODIES; i++) {
        const dReal* v = dBodyGetLinearVel(r->body[i]);
        const dReal* av = dBodyGetAngularVel(r->body[i]);
        for (int k = 0; k < 3; k++) {
            EXPECT_EQ(0.0, v[k]) << "the same frame again, body " << i;
            EXPECT_EQ(0.0, av[k]) << "the same frame again, body " << i;
        }
    }

    // Ticks 0: velocities kept, the previous positions still move on.
    dBodySetLinearVel(r->body[RIDER_BODY_FRAME], 1, 2, 3);
    ASSERT_EQ(1, unpack(r, a, FRAME_VERSION, 0));
    EXPECT_EQ(2.0, dBodyGetLinearVel(r->body[RIDER_BODY_FRAME])[1]);
    // The stored position must follow even without an estimate, or the next one would measure from
    // an outdated place.
    for (int k = 0; k < 3; k++)
        EXPECT_EQ(float(pos(r)[k]), r->prev_position[RIDER_BODY_FRAME][k]);

    // Before the race (tick 0) nothing is estimated.
    g_race.tick = 0;
    ASSERT_EQ(1, unpack(r, b, FRAME_VERSION, 4));
    // The pose changes and four ticks are given, yet the velocity set by hand survives, so the
    // race tick alone decides.
    EXPECT_EQ(2.0, dBodyGetLinearVel(r->body[RIDER_BODY_FRAME])[1]);
}

TEST_F(RiderFrame, AJumpBetweenFramesGivesNoMoreThanABikesSpeed)
{
    rider* r = receiver();
    rider_translate(r, 100, 5, 100);
    frame near = pack(r);
    // The move is relative and along x only, so the second frame lies 800 ft further on, a
    // distance no bike covers in one tick.
    rider_translate(r, 800, 0, 0);
    frame far = pack(r);
    g_race.tick = 50;
    rider* back = receiver();
    ASSERT_EQ(1, unpack(back, near));
    ASSERT_EQ(1, unpack(back, far, FRAME_VERSION, 1));
    for (int i = 0; i < RIDER_BODIES; i++) {
        // The limit is 200, with a little room for rounding. The next check shows that the
        // velocity is shortened along its direction, not set to zero.
        EXPECT_LE(speed(back, i), 200.5f) << "body " << i;
        EXPECT_GT(dBodyGetLinearVel(back->body[i])[0], 150.0) << "still along the jump, body " << i;
    }
}

TEST_F(RiderFrame, ShortBuffersAndUnknownVersionsAreRefused)
{
    rider* source = receiver();
    rider_translate(source, 100, 5, 100);
    frame f = pack(source);
    rider* r = receiver();
    // The receiver stands 500 ft from the packed pose, so its x tells whether a frame was applied
    // or refused.
    rider_translate(r, 600, 7, 600);
    r->gear = 4;
    struct row {
        const char* what;
        size_t length;
        int version;
        int ok;
    };
    // The exact version-4 row reads the front of version-5 bytes. That works because the position
    // has the same place in both, and only x is compared.
    const row rows[] = {
        {"version 5, one byte short", FRAME_BYTES - 1, 5, 0},
        {"version 4, one byte short", FRAME_BYTES_V4 - 1, 4, 0},
        {"version 3", FRAME_BYTES, 3, 0},
        {"version 6", FRAME_BYTES, 6, 0},
        {"nothing", 0, 5, 0},
        {"version 4, exact", FRAME_BYTES_V4, 4, 1},
        {"version 5, exact", FRAME_BYTES, 5, 1},
    };
    for (const row& c : rows) {
        // Puts the rider back each time, so an accepted frame cannot decide the outcome of the
        // next row.
        rider_reset(r);
        rider_translate(r, 600, 7, 600);
        EXPECT_EQ(c.ok, frame_unpack(r, f.b, c.length, c.version, 1)) << c.what;
        EXPECT_NEAR(r->bike.frame_centre[0] + (c.ok ? 100.0f : 600.0f), float(pos(r)[0]), 1e-3f) << c.what;
    }
    EXPECT_EQ(0, frame_unpack(r, nullptr, FRAME_BYTES, 5, 1)) << "no buffer";
}

}  // namespace
