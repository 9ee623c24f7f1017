/*
 * Packs a rider's pose and state into a fixed block of bytes and rebuilds a rider from it. Packing
 * measures joint angles, travel and offsets; unpacking places the frame first and then each part
 * from the one it hangs on, before the state byte attaches or frees the rider. Velocities are not
 * in the bytes: they are estimated from the poses before and after, using prev_position, which
 * each successful unpack refreshes. World positions are scaled by the loaded terrain's extent, so
 * both ends need the same terrain to agree.
 */
#include "bike/rider_frame.h"

#include "bike/race_session.h"
#include "bike/rider.h"
#include "bike/rider_controls.h"
#include "bike/rider_feet.h"
#include "core/game_globals.h"
#include "track/track_globals.h"

#include <cmath>
#include <cstring>

namespace {

const float PI = float(M_PI);
const float U24_MAX = 16777215.0f;
const float U16_MAX = 65535.0f;
const float RIDER_OFFSET_RANGE = 16.0f;  // ft either way of the frame
const float RPM_RANGE = 32768.0f;
const int STATE_CRASHED = 7;

// Velocity estimates of a remote rider are held to what a bike can do: a
// rider put back on the grid, or a frame after a long gap, would otherwise
// read as a jump of hundreds of feet in one step and send the extrapolation
// off the track.
const float REMOTE_MAX_SPEED = 200.0f;  // ft/s
const float REMOTE_MAX_SPIN = 400.0f;   // rad/s, about half a turn a step

// A value that is not a number takes the low end: a body that blew up
// still packs into defined bytes.
float clamp_to(float x, float lo, float hi)
{
    return !(x > lo) ? lo : (x > hi ? hi : x);
}

// Rounds down, so a decoded value sits up to one step below the packed one. The input must be
// non-negative and fit 32 bits, which the callers ensure by clamping first.
uint32_t to_unsigned(float scaled)
{
    return uint32_t(std::floor(scaled));
}

// Lowest byte first, written byte by byte, so the layout doesn't depend on the machine's byte
// order.
void put_u24(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
}

void put_u16(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}

uint32_t get_u24(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16;
}

uint32_t get_u16(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8;
}

void put_quaternion(uint8_t* p, const dReal* q)
{
    // Maps -1 .. 1 onto 0 .. 65535. Zero gives 32767.5, is stored as 32767 and comes back as about
    // -0.000015, so a decoded quaternion is only nearly of unit length.
    for (int k = 0; k < 4; k++)
        put_u16(p + 2 * k, to_unsigned((clamp_to(float(q[k]), -1, 1) + 1) * 0.5f * U16_MAX));
}

void get_quaternion(const uint8_t* p, dQuaternion q)
{
    for (int k = 0; k < 4; k++)
        q[k] = 2.0f * float(get_u16(p + 2 * k)) / U16_MAX - 1.0f;
}

// The extent of the loaded terrain: side and lowest height (0 without one).
void terrain_extent(float* side, float* low)
{
    *side = track_terrain ? track_terrain->world_size : 0.0f;
    *low = track_terrain ? track_terrain->min_height : 0.0f;
}

uint32_t pack_across(float v, float low, float side)
{
    // Without a terrain there is no scale to divide by, and the position packs as 0.
    if (!(side > 0.0f))
        return 0;
    // With a side of 1000 ft, 250 ft above low becomes 4194303 of 16777215, in steps of about
    // 0.00006 ft. Heights use the side as their range too.
    return to_unsigned((clamp_to(v, low, low + side) - low) / side * U24_MAX);
}

// An angle within -half .. half as a byte; `per_range` is 1 / (2 half).
uint8_t pack_angle_byte(float a, float half, float per_range)
{
    // With half = pi/4 a straight steering angle scales to 127.5 and is stored as 127, which reads
    // back as about -0.003 rad.
    return uint8_t(to_unsigned((clamp_to(a, -half, half) + half) * per_range * 255));
}

uint8_t pack_travel_byte(float a, float range)
{
    if (!(range > 0.0f))
        return 0;
    // Travel runs from -range to 0: no travel packs to 255, full travel to 0, and half of it to
    // 127.
    return uint8_t(to_unsigned((clamp_to(a, -range, 0) + range) / range * 255));
}

uint8_t pack_state(const rider* r)
{
    if (r->crash_counter > 0) {
        // Spreads counters 1 .. 128 over 0 .. 15 and holds longer ones at 15. A counter of 64
        // gives 945 / 127 = 7, which reads back as 7 * 127 / 15 + 1 = 60.
        int64_t nibble = (15 * int64_t(r->crash_counter) - 15) / 127;
        if (nibble > 15)
            nibble = 15;
        return uint8_t(STATE_CRASHED | nibble << 4);
    }
    // The gear stops at 6 because 7 in the low three bits means crashed. Bit 3 carries the
    // foot-down flag and the high four bits the throttle in fifteenths.
    int gear = r->gear < 0 ? 0 : (r->gear > 6 ? 6 : r->gear);
    int throttle = int(clamp_to(r->throttle * 15.0f, 0, 15));
    return uint8_t(gear | (r->foot_down > 0.0f ? 8 : 0) | throttle << 4);
}

void body_position(dBodyID body, float out[3])
{
    const dReal* p = dBodyGetPosition(body);
    for (int k = 0; k < 3; k++)
        out[k] = float(p[k]);
}

// Places `body` at the world point of `offset` in `parent`'s coordinates.
void place_at(dBodyID body, dBodyID parent, const float offset[3])
{
    dVector3 p;
    dBodyGetRelPointPos(parent, offset[0], offset[1], offset[2], p);
    dBodySetPosition(body, p[0], p[1], p[2]);
}

// `body` takes `parent`'s rotation turned by `angle` about the parent-local
// axis.
void rotate_from(dBodyID body, dBodyID parent, float ax, float ay, float az, float angle)
{
    dMatrix3 local, world;
    dRFromAxisAndAngle(local, ax, ay, az, angle);
    dMultiply0_333(world, dBodyGetRotation(parent), local);
    dBodySetRotation(body, world);
}

void sub3(const float a[3], const float b[3], float out[3])
{
    for (int k = 0; k < 3; k++)
        out[k] = a[k] - b[k];
}

float dot3(const float a[3], const float b[3])
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

void cross3(const float a[3], const float b[3], float out[3])
{
    // Computed into locals first, so out may be the same array as a or b.
    float x = a[1] * b[2] - a[2] * b[1];
    float y = a[2] * b[0] - a[0] * b[2];
    float z = a[0] * b[1] - a[1] * b[0];
    out[0] = x;
    out[1] = y;
    out[2] = z;
}

// Unit length in place; a vector of no length stays zero.
void unit3(float v[3])
{
    float l = std::sqrt(dot3(v, v));
    // The negated test also sends a length that is not a number to zero.
    if (!(l > 0.0f)) {
        v[0] = v[1] = v[2] = 0;
        return;
    }
    for (int k = 0; k < 3; k++)
        v[k] /= l;
}

// Scales v down to at most `limit` long; a vector that is not a number
// becomes zero.
void limit_length(float v[3], float limit)
{
    // An infinite length is zeroed as well, since scaling it down would give no usable direction.
    float l = std::sqrt(dot3(v, v));
    if (!std::isfinite(l)) {
        v[0] = v[1] = v[2] = 0;
        return;
    }
    if (l > limit)
        for (int k = 0; k < 3; k++)
            v[k] *= limit / l;
}

// Rebuilds steering, swingarm and fork from bytes 17 to 19. The frame must already be placed, and
// the upper fork comes before the lower, which is positioned in its coordinates.
void place_fork_and_swingarm(rider* r, const uint8_t* f)
{
    const bike_info& b = r->bike;
    dBodyID frame = r->body[RIDER_BODY_FRAME];
    dBodyID upper = r->body[RIDER_BODY_FORK_UPPER];
    dBodyID lower = r->body[RIDER_BODY_FORK_LOWER];
    dBodyID arm = r->body[RIDER_BODY_SWINGARM];

    float steer = float(f[17]) / 255.0f * (PI / 2) - PI / 4;
    float offset[3], axis[3];
    sub3(b.fork_upper_centre, b.frame_centre, offset);
    place_at(upper, frame, offset);
    // The steering axis runs along the fork from lower to upper centre; its length doesn't matter
    // to dRFromAxisAndAngle.
    sub3(b.fork_upper_centre, b.fork_lower_centre, axis);
    rotate_from(upper, frame, axis[0], axis[1], axis[2], steer);

    const float R = b.swingarm_travel;
    float swing = float(f[18]) / 255.0f * R - R;
    dMatrix3 Rs;
    dRFromAxisAndAngle(Rs, 1, 0, 0, swing);
    const float* c = b.swingarm_centre;
    const float* p = b.swingarm_pivot;
    // The arm turns about its pivot, not its centre, so the centre has to swing round too. Turning
    // about x leaves x alone; y and z are written out from the matrix, whose rows are four entries
    // apart.
    float turned[3] = {
        c[0],
        p[1] + float(Rs[4 + 1]) * (c[1] - p[1]) + float(Rs[4 + 2]) * (c[2] - p[2]),
        p[2] + float(Rs[8 + 1]) * (c[1] - p[1]) + float(Rs[8 + 2]) * (c[2] - p[2]),
    };
    sub3(turned, b.frame_centre, offset);
    place_at(arm, frame, offset);
    rotate_from(arm, frame, 1, 0, 0, swing);

    const float T = b.fork_travel;
    float travel = float(f[19]) / 255.0f * T - T;
    float leg[3], u[3];
    sub3(b.fork_lower_centre, b.fork_upper_centre, leg);
    std::memcpy(u, leg, sizeof u);
    unit3(u);
    // Travel is zero or negative, so it shortens the leg: a 2 ft distance with -0.5 ft of travel
    // leaves 1.5 ft. The steering comes in through the upper fork's rotation.
    for (int k = 0; k < 3; k++)
        offset[k] = leg[k] + u[k] * travel;
    place_at(lower, upper, offset);
    dBodySetRotation(lower, dBodyGetRotation(upper));
}

// Hangs the wheels on the lower fork and the swingarm, which must be placed before. Bytes 0 and
// 255 stand for -pi and pi, the same wheel position.
void place_wheels(rider* r, uint8_t front_byte, uint8_t rear_byte)
{
    const bike_info& b = r->bike;
    float offset[3];
    dBodyID lower = r->body[RIDER_BODY_FORK_LOWER];
    dBodyID arm = r->body[RIDER_BODY_SWINGARM];
    // The axle hinges have the wheel as their second body, so the wheel
    // turns the other way about x.
    float front = float(front_byte) / 255.0f * (2 * PI) - PI;
    sub3(b.front_wheel.centre, b.fork_lower_centre, offset);
    place_at(r->body[RIDER_BODY_FRONT_WHEEL], lower, offset);
    rotate_from(r->body[RIDER_BODY_FRONT_WHEEL], lower, -1, 0, 0, front);

    float rear = float(rear_byte) / 255.0f * (2 * PI) - PI;
    sub3(b.rear_wheel.centre, b.swingarm_centre, offset);
    place_at(r->body[RIDER_BODY_REAR_WHEEL], arm, offset);
    rotate_from(r->body[RIDER_BODY_REAR_WHEEL], arm, -1, 0, 0, rear);
}

// The older layout has a single byte for the rider: 0 and 255 are the two ends of his slide range
// along the slide axis, and his rotation is simply the frame's.
void place_rider_v4(rider* r, uint8_t slide)
{
    const bike_info& b = r->bike;
    dBodyID frame = r->body[RIDER_BODY_FRAME];
    float s = b.rider_slide_range[0] + (b.rider_slide_range[1] - b.rider_slide_range[0]) * float(slide) / 255.0f;
    float d[3] = {b.rider_slide_axis[0], b.rider_slide_axis[1], b.rider_slide_axis[2]};
    unit3(d);
    float offset[3];
    for (int k = 0; k < 3; k++)
        offset[k] = b.rider_rest[k] + d[k] * s - b.frame_centre[k];
    place_at(r->body[RIDER_BODY_RIDER], frame, offset);
    dBodySetRotation(r->body[RIDER_BODY_RIDER], dBodyGetRotation(frame));
}

// The newer layout stores the rider's offset from the frame along the world axes, in steps of
// about 0.0005 ft, and his own world rotation, so he can be shown away from the seat.
void place_rider_v5(rider* r, const uint8_t* f, const float frame_position[3])
{
    dBodyID seat = r->body[RIDER_BODY_RIDER];
    float p[3];
    for (int k = 0; k < 3; k++) {
        // The offset on its own first: added to the frame's position before
        // taking off the range's half it would round at the larger sum.
        float offset = float(get_u16(f + 20 + 2 * k)) / U16_MAX * 32.0f - RIDER_OFFSET_RANGE;
        p[k] = frame_position[k] + offset;
    }
    dBodySetPosition(seat, p[0], p[1], p[2]);
    dQuaternion q;
    get_quaternion(f + 26, q);
    dBodySetQuaternion(seat, q);
}

// Crashed: the rider comes off (the feet start where the pose puts them
// when the crash is new). Riding: a rider coming back from a crash is put
// on the seat joint again where the frame says he is.
void apply_state(rider* r, uint8_t state)
{
    dBodyID seat = r->body[RIDER_BODY_RIDER];
    dBodyID frame = r->body[RIDER_BODY_FRAME];
    int low = state & 7;
    int high = state >> 4;
    if (low == STATE_CRASHED) {
        // Only the first crashed frame places the feet; later ones find the counter above zero and
        // leave the feet to their own motion.
        if (r->crash_counter == 0)
            rider_place_loose_feet(r);
        dJointAttach(r->joint[RIDER_JOINT_RIDER], nullptr, nullptr);
        r->throttle = 0;
        // The added 1 keeps the counter above zero even for a stored 0, so the rider still counts
        // as crashed.
        r->crash_counter = high * 127 / 15 + 1;
        return;
    }
    if (r->crash_counter > 0) {
        dVector3 keep_p;
        dQuaternion keep_q;
        // Copied, because ODE returns pointers into the body, and those values change as soon as
        // the body is moved below.
        std::memcpy(keep_p, dBodyGetPosition(seat), sizeof(dReal) * 3);
        std::memcpy(keep_q, dBodyGetQuaternion(seat), sizeof keep_q);
        float offset[3];
        sub3(r->bike.rider_rest, r->bike.frame_centre, offset);
        // The joint is attached with the rider in his rest pose on the frame, so what it takes
        // from the two bodies describes the rest position. The pose just decoded is put back
        // afterwards.
        place_at(seat, frame, offset);
        dBodySetRotation(seat, dBodyGetRotation(frame));
        dJointAttach(r->joint[RIDER_JOINT_RIDER], seat, frame);
        dBodySetPosition(seat, keep_p[0], keep_p[1], keep_p[2]);
        dBodySetQuaternion(seat, keep_q);
    }
    r->crash_counter = 0;
    // A packed 6 is read as 5, and a gear the bike lacks falls to the next lower one it has, or to
    // 0.
    int gear = low > 5 ? 5 : low;
    while (gear > 0 && !(r->bike.gear_ratio[gear] > 0.0f))
        gear--;
    r->gear = gear;
    r->throttle = clamp_to(float(high) / 15.0f, 0, 1);
}

}  // namespace

int frame_size_for_version(int version)
{
    if (version == FRAME_VERSION_OLD)
        return FRAME_BYTES_V4;
    if (version == FRAME_VERSION)
        return FRAME_BYTES;
    return 0;
}

void frame_pack(rider* r, uint8_t out[FRAME_BYTES])
{
    float side, low;
    terrain_extent(&side, &low);
    dBodyID frame = r->body[RIDER_BODY_FRAME];
    dBodyID seat = r->body[RIDER_BODY_RIDER];

    float p[3];
    body_position(frame, p);
    put_u24(out + 0, pack_across(p[0], 0, side));
    put_u24(out + 3, pack_across(p[1], low, side));
    put_u24(out + 6, pack_across(p[2], 0, side));
    put_quaternion(out + 9, dBodyGetQuaternion(frame));

    out[17] = pack_angle_byte(float(dJointGetHingeAngle(r->joint[RIDER_JOINT_STEERING])), PI / 4, float(2 / M_PI));
    out[18] = pack_travel_byte(float(dJointGetHingeAngle(r->joint[RIDER_JOINT_SWINGARM])), r->bike.swingarm_travel);
    out[19] = pack_travel_byte(float(dJointGetSliderPosition(r->joint[RIDER_JOINT_FORK])), r->bike.fork_travel);

    const dReal* fp = dBodyGetPosition(frame);
    const dReal* sp = dBodyGetPosition(seat);
    for (int k = 0; k < 3; k++) {
        // An offset in world axes, held to 16 ft each way: a thrown rider farther off is packed at
        // the limit. Zero is stored as 32767 and returns as about -0.0002 ft.
        float d = float(sp[k] - fp[k]);
        put_u16(out + 20 + 2 * k,
                to_unsigned((clamp_to(d, -RIDER_OFFSET_RANGE, RIDER_OFFSET_RANGE) + 16) * (1.0f / 32) * U16_MAX));
    }
    put_quaternion(out + 26, dBodyGetQuaternion(seat));

    out[34] = pack_angle_byte(float(dJointGetHingeAngle(r->joint[RIDER_JOINT_FRONT_AXLE])), PI, float(1 / (2 * M_PI)));
    out[35] = pack_angle_byte(float(dJointGetHingeAngle(r->joint[RIDER_JOINT_REAR_AXLE])), PI, float(1 / (2 * M_PI)));
    out[36] = pack_state(r);
    // From rad/s to rpm; over the range of 32768 one step is about half an rpm.
    float rpm = r->engine_speed * 60.0f / (2 * PI);
    put_u16(out + 37, to_unsigned(clamp_to(rpm, 0, RPM_RANGE) * (1.0f / RPM_RANGE) * U16_MAX));

    // The lowest bit of both travel bytes is given up: set in the first, clear in the second
    // unless setup_out_of_range holds and the low rpm byte is above 247, as 8 of its 256 values
    // are. frame_unpack reads these bits as part of the travel, an error of at most one step in
    // 255.
    out[18] |= 1;
    out[19] &= uint8_t(~1u);
    if (setup_out_of_range && out[37] > 247)
        out[19] |= 1;
}

int frame_unpack(rider* r, const uint8_t* f, size_t length, int version, int ticks)
{
    int size = frame_size_for_version(version);
    // Checked before any body is touched, so a refused frame leaves the rider as he was. Extra
    // bytes beyond the size are ignored.
    if (size == 0 || !f || length < size_t(size))
        return 0;
    const bool v4 = version == FRAME_VERSION_OLD;
    const bool racing = g_race.tick > 0;

    // The old rotations must be saved before the bodies are moved; the old positions are already
    // kept in prev_position.
    float old_q[RIDER_BODIES][4];
    if (racing)
        for (int i = 0; i < RIDER_BODIES; i++) {
            const dReal* q = dBodyGetQuaternion(r->body[i]);
            for (int k = 0; k < 4; k++)
                old_q[i][k] = float(q[k]);
        }

    float side, low;
    terrain_extent(&side, &low);
    float fp[3] = {
        side * float(get_u24(f + 0)) / U24_MAX,
        low + side * float(get_u24(f + 3)) / U24_MAX,
        side * float(get_u24(f + 6)) / U24_MAX,
    };
    dBodyID frame = r->body[RIDER_BODY_FRAME];
    dBodySetPosition(frame, fp[0], fp[1], fp[2]);
    dQuaternion q;
    get_quaternion(f + 9, q);
    dBodySetQuaternion(frame, q);

    place_fork_and_swingarm(r, f);
    if (v4)
        place_rider_v4(r, f[20]);
    else
        place_rider_v5(r, f, fp);
    place_wheels(r, v4 ? f[21] : f[34], v4 ? f[22] : f[35]);

    uint8_t state = v4 ? f[23] : f[36];
    // Comes after all parts are placed, since a new crash starts the feet from the pose and a
    // remount keeps the rider's decoded position.
    apply_state(r, state);

    const float dt = float(g_settings.step_length);
    rider_update_loose_feet(r);
    // The feet update has just taken 4 * dt off, so adding 8 * dt makes a net rise of 4 a second,
    // as fast as the blend falls.
    if ((state & 8) || r->crash_counter > 0)
        r->foot_down = std::fmin(r->foot_down + 8 * dt, 1.0f);

    const uint8_t* rpm = v4 ? f + 24 : f + 37;
    r->engine_speed = float(get_u16(rpm)) / U16_MAX * RPM_RANGE * (2 * PI) / 60.0f;

    // ticks is the number of steps the move took: 1 ft in 2 ticks of 0.01 s gives 50 ft/s. With no
    // ticks, or before the race runs, the bodies keep the velocities they had.
    if (ticks > 0 && racing) {
        for (int i = 0; i < RIDER_BODIES; i++) {
            dBodyID body = r->body[i];
            float now[3], v[3];
            body_position(body, now);
            for (int k = 0; k < 3; k++)
                v[k] = (now[k] - r->prev_position[i][k]) / (float(ticks) * dt);
            limit_length(v, REMOTE_MAX_SPEED);
            dBodySetLinearVel(body, v[0], v[1], v[2]);

            const dReal* nq = dBodyGetQuaternion(body);
            float new_q[4] = {float(nq[0]), float(nq[1]), float(nq[2]), float(nq[3])};
            float w[3];
            frame_angular_velocity(w, old_q[i], new_q);
            // frame_angular_velocity treats the whole turn as done in one step, so it is spread
            // over the ticks here.
            for (int k = 0; k < 3; k++)
                w[k] /= float(ticks);
            limit_length(w, REMOTE_MAX_SPIN);
            dBodySetAngularVel(body, w[0], w[1], w[2]);
        }
    }
    // Stored even when no velocity was estimated, so the next frame has a position to measure
    // from.
    for (int i = 0; i < RIDER_BODIES; i++)
        body_position(r->body[i], r->prev_position[i]);
    return 1;
}

// Row by row, with w as the first component. The formula holds for a unit quaternion, and q and -q
// give the same matrix.
void frame_quat_to_matrix(float m[9], float w, float x, float y, float z)
{
    m[0] = 1 - 2 * (y * y + z * z);
    m[1] = 2 * (x * y - w * z);
    m[2] = 2 * (x * z + w * y);
    m[3] = 2 * (x * y + w * z);
    m[4] = 1 - 2 * (x * x + z * z);
    m[5] = 2 * (y * z - w * x);
    m[6] = 2 * (x * z - w * y);
    m[7] = 2 * (y * z + w * x);
    m[8] = 1 - 2 * (x * x + y * y);
}

// Takes an axis in a, a point p and its displacement q, and replaces a with the axis scaled to the
// angle turned. With a = (0,0,2), p = (1,0,0) and q = (-1,1,0) the point moves to (0,1,0), so a
// becomes (0,0,1.571). The axis must not be zero, as its squared length is a divisor.
void frame_rotation_vector(float a[3], const float p[3], const float q[3])
{
    float aa = dot3(a, a);
    float along = dot3(p, a) / aa;
    float perp[3];
    for (int k = 0; k < 3; k++)
        perp[k] = p[k] - a[k] * along;
    float unit_axis[3] = {a[0], a[1], a[2]};
    unit3(unit_axis);
    float turn[3];
    cross3(a, perp, turn);
    // The axis may come in pointing either way; it is flipped when the point moves against a
    // positive turn about it.
    if (dot3(q, turn) < 0)
        for (float& c : unit_axis)
            c = -c;
    float moved[3], from[3];
    for (int k = 0; k < 3; k++) {
        moved[k] = perp[k] + q[k];
        from[k] = perp[k];
    }
    unit3(moved);
    unit3(from);
    // Rounding can push the product of two unit vectors just past 1, where acos has no value.
    float angle = std::acos(clamp_to(dot3(moved, from), -1, 1));
    for (int k = 0; k < 3; k++)
        a[k] = unit_axis[k] * angle;
}

// Finds the turn from how the body's three axes move, since each displacement is perpendicular to
// the rotation axis and the cross product of two lies along it. For a quarter turn about z the x
// axis moves by (-1,1,0) and the y axis by (-1,-1,0); their cross product is (0,0,2). A turn of
// more than half a circle reads as the shorter one the other way.
void frame_angular_velocity(float out[3], const float q0[4], const float q1[4])
{
    float A[9], B[9];
    frame_quat_to_matrix(A, q0[0], q0[1], q0[2], q0[3]);
    frame_quat_to_matrix(B, q1[0], q1[1], q1[2], q1[3]);
    float d[3][3], col[3][3];
    for (int c = 0; c < 3; c++)
        for (int k = 0; k < 3; k++) {
            col[c][k] = A[k * 3 + c];
            d[c][k] = B[k * 3 + c] - A[k * 3 + c];
        }
    float c01[3], c12[3], c20[3];
    cross3(d[0], d[1], c01);
    cross3(d[1], d[2], c12);
    cross3(d[2], d[0], c20);
    float n01 = dot3(c01, c01), n12 = dot3(c12, c12), n20 = dot3(c20, c20);
    // No pair of displacements spans a plane, as when the body hasn't turned, so there is no axis
    // to find.
    if (!(n01 > 0) && !(n12 > 0) && !(n20 > 0)) {
        out[0] = out[1] = out[2] = 0;
        return;
    }
    float axis[3];
    int k;
    // The longest cross product gives the steadiest axis: a body axis close to the rotation axis
    // hardly moves, and its products nearly vanish. k names one of the two axes in the chosen
    // pair, whose movement then measures the angle.
    if (n01 >= n12 && n01 >= n20) {
        std::memcpy(axis, c01, sizeof axis);
        k = 0;
    } else if (n12 >= n01 && n12 >= n20) {
        std::memcpy(axis, c12, sizeof axis);
        k = 1;
    } else {
        std::memcpy(axis, c20, sizeof axis);
        k = 2;
    }
    frame_rotation_vector(axis, col[k], d[k]);
    const float dt = float(g_settings.step_length);
    for (int c = 0; c < 3; c++)
        out[c] = axis[c] / dt;
}
