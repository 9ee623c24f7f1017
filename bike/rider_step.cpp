/*
 * Runs a rider's controls and crash recovery for one tick, leaving forces and joints for the next
 * world step. Broken states are repaired first, then the crash test may start a crash, which
 * crash_phase carries through to reseating. crash_counter is the shared state: zero means seated,
 * above 511 knocked out, and between them being drawn back. The dab and brake inputs are
 * overridden for the middle of the tick and then put back. The finite-force check comes last,
 * after the calls that may add forces.
 */
#include "bike/rider_step.h"

#include "bike/contact_set.h"
#include "bike/physics_world.h"
#include "bike/race_session.h"
#include "bike/rider.h"
#include "bike/rider_body.h"
#include "bike/rider_crash.h"
#include "bike/rider_engine.h"
#include "bike/rider_feet.h"
#include "bike/rider_math.h"
#include "bike/rider_pose.h"
#include "bike/rider_steer.h"
#include "bike/rider_suspension.h"
#include "bike/rider_upright.h"
#include "core/game_globals.h"
#include "core/msg.h"
#include "track/terrain_query.h"
#include "track/track_globals.h"

#include <cmath>
#include <cstring>

using namespace rider_math;

namespace {

const float PI = 3.14159265358979f;
const int32_t KNOCKED_OUT = 511;  // above it the rider lies where he fell
// Both crash limits are squares, so they compare with dot products and need no root.
const float EJECT_SPEED2 = 961.0f;
const float EJECT_ACCEL2 = 1893376.0f;
const float PULSE = 0.049473900056532176f;

float dtf()
{
    return float(g_settings.step_length);
}

bool finite3(const dReal* v)
{
    return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]);
}

void seat_point(const rider* r, float out[3])
{
    seat_point_local(r->bike.rider_rest, r->bike.frame_centre, out);
}

// ODE refuses a world step with a value that is not a number in it and
// ends the program; a rider gone that way is put back on its wheels where
// it was last seen (or at the origin), and the race goes on.
void recover_non_finite(rider* r)
{
    // ODE returns a pointer into the body, so x and z are copied out before the reset moves it.
    const dReal* p = dBodyGetPosition(r->body[RIDER_BODY_FRAME]);
    float x = 0, z = 0;
    if (finite3(p)) {
        x = float(p[0]);
        z = float(p[2]);
    }
    msg_printf("Rider %d lost its footing in the physics and was set back on its wheels\n", int(r->tag));
    rider_reset(r);
    std::memset(r->joint_feedback, 0, sizeof r->joint_feedback);
    const bike_info& b = r->bike;
    const float fb = b.front_wheel.centre[1] - b.front_wheel.ring_radius - b.front_wheel.tube_radius;
    const float rb = b.rear_wheel.centre[1] - b.rear_wheel.ring_radius - b.rear_wheel.tube_radius;
    const terrain* t = track_terrain;
    const float ground = t && t->heights ? terrain_height_at(t, x, z) : 0.0f;
    // The lower tyre decides the height. With tyre bottoms at -0.2 and -0.1 and the ground at 10,
    // the bike rises by 10.25 and its lower tyre hangs 0.05 above the ground.
    rider_translate(r, x - b.frame_centre[0], ground - (fb < rb ? fb : rb) + 0.05f, z - b.frame_centre[2]);
    for (dBodyID body : r->body) {
        dBodySetForce(body, 0, 0, 0);
        dBodySetTorque(body, 0, 0, 0);
    }
}

bool forces_finite(const rider* r)
{
    for (dBodyID body : r->body)
        if (!finite3(dBodyGetForce(body)) || !finite3(dBodyGetTorque(body)))
            return false;
    return true;
}

void down_flag(rider* r)
{
    const double dt = g_settings.step_length;
    // Waits until two seconds after the start, so riders standing at the gate are not flagged.
    // Nothing here clears the flag again.
    if (r->down == 0 && g_race.tick * dt > g_race.start_tick * dt + 2.0 && speed2(r->body[RIDER_BODY_FRAME]) < 25.0f)
        r->down = 1;
}

void crash_phase(rider* r)
{
    const bike_info& b = r->bike;
    dBodyID body = r->body[RIDER_BODY_RIDER];
    dBodyID fork = r->body[RIDER_BODY_FORK_UPPER];
    dBodyID frame = r->body[RIDER_BODY_FRAME];
    // While the body still moves at 2 ft/s or more the counter stands still, so recovery waits for
    // the tumble to end.
    if (speed2(body) >= 4.0f) {
        // Shorter than the outstretched arm, so the drawn arms keep a bend while the hands hold
        // on.
        const float L = 0.875f * (b.upper_arm_length + b.forearm_length);
        rider_spring_bodies(body, b.shoulder[0], fork, b.grip[0], L);
        rider_spring_bodies(body, b.shoulder[1], fork, b.grip[1], L);
        if (r->crash_counter > KNOCKED_OUT) {
            const float hip[3] = {0, b.hip[1][1], b.hip[1][2]};
            const float grip[3] = {0, b.grip[1][1], b.grip[1][2] + 10.0f};
            rider_spring_bodies(body, hip, fork, grip, 8.0f);
        }
        // The loose body is tested against the frame and the upper fork here, so that it lands on
        // the bike instead of passing through.
        if (r->rider_shape) {
            float rp[3], rr[9];
            contact_body_pose(body, rp, rr);
            if (r->frame_shape) {
                float p[3], m[9];
                contact_body_pose(frame, p, m);
                contact_shape_shape(r->frame_shape, frame, p, m, r->rider_shape, body, rp, rr, 0);
            }
            if (r->fork_upper_shape) {
                float p[3], m[9];
                contact_body_pose(fork, p, m);
                contact_shape_shape(r->fork_upper_shape, fork, p, m, r->rider_shape, body, rp, rr, 0);
            }
        }
    } else {
        r->crash_counter--;
    }
    // Runs after the countdown, so the pull starts in the same tick in which the counter drops to
    // 511.
    if (r->crash_counter <= KNOCKED_OUT)
        rider_pull_back(r);
    // The body is set exactly on the seat, turned like the frame, before the joint is attached;
    // otherwise the joint would start with an error and jerk it into place.
    if (r->crash_counter == 0) {
        float seat[3], W[3];
        seat_point(r, seat);
        world_point(frame, seat, W);
        dBodySetPosition(body, W[0], W[1], W[2]);
        dBodySetRotation(body, dBodyGetRotation(frame));
        dJointAttach(r->joint[RIDER_JOINT_RIDER], body, frame);
        // The record still holds the last report from before the crash.
        std::memset(&r->joint_feedback[RIDER_JOINT_RIDER], 0, sizeof r->joint_feedback[RIDER_JOINT_RIDER]);
    }
}

// Turns the frame about the world's vertical, with at most the given torque. The joint sits in the
// contact group and so has to be made again each tick.
void yaw_motor(dBodyID frame, float velocity, float torque)
{
    dJointID motor = dJointCreateAMotor(physics_world, contact_joint_group);
    dJointAttach(motor, frame, nullptr);
    dJointSetAMotorNumAxes(motor, 1);
    dJointSetAMotorAxis(motor, 0, 0, 0, 1, 0);
    dJointSetAMotorParam(motor, dParamVel, velocity);
    dJointSetAMotorParam(motor, dParamFMax, torque);
}

// The lean below which the auto dab gives up above 15 ft/s.
bool leaning_in_turn(float v, float lean)
{
    // At 22.5 ft/s the threshold is half of 45 degrees, so a lean under about 0.39 rad gives true;
    // from 30 ft/s on it is the full 45.
    return v > 15.0f && std::fabs(lean) < clampf((v - 15.0f) / 15.0f, 0.0f, 1.0f) * (PI / 4);
}

void back_up_or_dab(rider* r)
{
    dBodyID frame = r->body[RIDER_BODY_FRAME];
    const float S = speed2(frame);
    const int32_t tick = g_race.tick;
    if (r->back_up > 0 && S < 25.0f) {
        // A smooth push from 0 to 1 and back every 128 ticks. The last tick, 127 * PULSE,
        // completes a full turn of the cosine, so one push joins the next at zero.
        float p = (1.0f - std::cos(float(tick & 127) * PULSE)) / 2.0f;
        // Until the first multiple of 128 after the start tick, three pushes in four are left out.
        // With a start at 300 the boundary is 384: ticks 128 to 383 give no push.
        if (tick < ((g_race.start_tick + 128) & ~127) && (tick & 0x180) != 0)
            p = 0;
        r->dab = r->crash_counter > 0 ? 0.0f : 1.0f;
        float back[3];
        world_vector(frame, 0, 0, 1, back);
        for (float& c : back)
            c *= 4 * p;
        rider_pull_toward(frame, 2000.0f, back);
        yaw_motor(frame, -r->steer * p * PI / 2, 2000.0f);
        return;
    }
    if (!(r->options & RIDER_OPT_AUTO_DAB))
        return;
    const float v = std::sqrt(S);
    const float K = r->setup[RIDER_SETUP_MAX_DAB_SPEED];
    const float lean = rider_lean_angle(frame);
    if (v > K || leaning_in_turn(v, lean))
        return;
    // A nearly upright bike with throttle and clutch both on at 5 ft/s or more needs no foot down.
    if (r->throttle != 0 && r->clutch != 0 && v >= 5.0f && std::fabs(lean) <= PI / 16)
        return;
    if (r->crash_counter > 0)
        r->dab = 0;
    else
        r->dab = clampf(std::fmax(clampf(1.0f - v / K, 0.0f, 1.0f), r->dab), 0.0f, 1.0f);
    // With both wheels on the ground and no throttle or no clutch, a slow bike is held in place by
    // full brakes and a pull toward zero velocity.
    if (v < 5.0f && (r->throttle == 0 || r->clutch == 0) && r->front_contact.depth > 0 && r->rear_contact.depth > 0) {
        r->front_brake = r->rear_brake = 1;
        const float still[3] = {0, 0, 0};
        rider_pull_toward(frame, 1000.0f, still);
    }
}

}  // namespace

int rider_state_finite(const rider* r)
{
    for (dBodyID body : r->body) {
        // A quaternion has four parts and finite3 covers three, so the last is tested on its own.
        const dReal* q = dBodyGetQuaternion(body);
        if (!finite3(dBodyGetPosition(body)) || !finite3(dBodyGetLinearVel(body)) ||
            !finite3(dBodyGetAngularVel(body)) || !finite3(q) || !std::isfinite(q[3]))
            return 0;
    }
    return 1;
}

void rider_eject_test(rider* r)
{
    if (r->crash_counter != 0)
        return;
    dBodyID body = r->body[RIDER_BODY_RIDER];
    const dReal* p = dBodyGetPosition(body);
    dVector3 u;
    // The bike's speed is taken at the rider's centre, so a spinning or pitching frame that
    // carries him along does not count as throwing him off.
    dBodyGetPointVel(r->body[RIDER_BODY_FRAME], p[0], p[1], p[2], u);
    float v[3], d[3];
    copy(dBodyGetLinearVel(body), v);
    for (int k = 0; k < 3; k++)
        d[k] = v[k] - float(u[k]);
    if (dot(d, d) > EJECT_SPEED2) {
        rider_crash(r);
        return;
    }
    // This slot was written four ticks ago and is overwritten at the end of rider_step, so the
    // test has to run before that.
    const float* old = r->velocity_history[g_race.tick & 3];
    float a[3];
    for (int k = 0; k < 3; k++)
        a[k] = (v[k] - old[k]) * (0.25f / dtf());
    // Takes gravity out, so free fall counts as no jolt at all.
    a[1] += 32.0f;
    if (dot(a, a) > EJECT_ACCEL2)
        rider_crash(r);
}

void rider_pull_back(rider* r)
{
    const bike_info& b = r->bike;
    dBodyID frame = r->body[RIDER_BODY_FRAME];
    dBodyID body = r->body[RIDER_BODY_RIDER];
    // The factor is 1/384: the ropes are about 5 long at 511, 2.5 at 320 and zero from 128 down.
    const float L = 5.0f * clampf(float(r->crash_counter - 128) * 0.0026041667f, 0.0f, 1.0f);
    float o[3];
    seat_point(r, o);
    // Three points not on one line, the same on both bodies. With the ropes at zero length they
    // fix the body's rotation as well as its place.
    const float offsets[3][3] = {{0, 0, 0}, {-5, 10, 0}, {5, 10, 0}};
    for (const float* off : offsets) {
        const float a[3] = {o[0] + off[0], o[1] + off[1], o[2] + off[2]};
        rider_spring_bodies(frame, a, body, off, L);
    }
    if (r->crash_counter > 319)
        return;
    const int side = rider_lean_angle(frame) >= 0 ? 1 : 0;
    const float lifted[3] = {b.peg[side][0], b.peg[side][1] + 3.0f, b.peg[side][2] + 1.0f};
    float target[3];
    world_point(frame, lifted, target);
    rider_foot& foot = r->foot[side];
    float d[3];
    for (int k = 0; k < 3; k++)
        d[k] = (target[k] - foot.position[k]) * 32.0f;
    // Far from the target the foot moves at a steady 4 ft/s; within 1/32 it slows in proportion,
    // so at 1/64 it moves at 2 and does not overshoot.
    if (dot(d, d) > 1.0f)
        normalize(d);
    for (int k = 0; k < 3; k++)
        foot.velocity[k] = 4.0f * d[k];
}

void rider_step(rider* r, int not_remote)
{
    down_flag(r);
    if (!not_remote) {
        for (dBodyID body : r->body) {
            dBodySetForce(body, 0, 0, 0);
            dBodySetTorque(body, 0, 0, 0);
        }
        return;
    }
    if (!rider_state_finite(r))
        recover_non_finite(r);

    r->recover_timer = r->recover_timer > 1 ? r->recover_timer - 1 : 0.0f;
    rider_eject_test(r);
    if (r->crash_counter > 0)
        crash_phase(r);

    // back_up_or_dab overwrites these for this tick. Without the restore below, its maximum with
    // the old dab would hold the foot down after the bike speeds up.
    const float dab = r->dab, front_brake = r->front_brake, rear_brake = r->rear_brake;
    back_up_or_dab(r);

    rider_seat_springs(r);
    rider_suspension_motors(r);
    // The balance controller is called even in a crash, because it clears steer_limit before it
    // leaves. The arcade one has no crash test of its own, so it is made here.
    if (!(r->options2 & RIDER_OPT_ARCADE))
        rider_steer_balance(r);
    else if (r->crash_counter < 1)
        rider_steer_arcade(r);
    rider_auto_shift(r);
    rider_drive(r);
    rider_brakes(r);
    rider_wobble_damping(r);
    rider_balance_joint_reactions(r);
    rider_upright_assist(r);

    r->dab = dab;
    r->front_brake = front_brake;
    r->rear_brake = rear_brake;
    rider_update_loose_feet(r);
    copy(dBodyGetLinearVel(r->body[RIDER_BODY_RIDER]), r->velocity_history[g_race.tick & 3]);

    // One bad value clears the forces on every body, since many of them come in opposite pairs and
    // half a pair would throw the bike.
    if (!forces_finite(r)) {
        msg_printf("Rider %d: a force that is not a number was dropped\n", int(r->tag));
        for (dBodyID body : r->body) {
            dBodySetForce(body, 0, 0, 0);
            dBodySetTorque(body, 0, 0, 0);
        }
    }
}
