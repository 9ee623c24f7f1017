/*
 * Raises the rider's foot and applies forces or a yaw motor to a slow, leaning bike, all for the
 * coming world step. The assist passes a chain of early exits on crash, dab, ground, speed and
 * lean. The foot rises before the arcade and recovery exit, so those cases lose only the forces.
 * Auto align goes first: if it reports done the upright push is skipped, otherwise both can act in
 * one step.
 */
#include "bike/rider_upright.h"

#include "bike/contact_set.h"
#include "bike/lines.h"
#include "bike/physics_world.h"
#include "bike/rider.h"
#include "bike/rider_body.h"
#include "bike/rider_gates.h"
#include "bike/rider_math.h"
#include "core/game_globals.h"
#include "track/timing_gates.h"
#include "track/track_globals.h"

#include <cmath>

using namespace rider_math;

namespace {

const float PI = 3.14159265358979f;
const float PUSH = 400.0f;

void raise_foot_down(rider* r)
{
    // Eight per second, so a foot goes from 0 to fully down in an eighth of a second.
    float f = r->foot_down + 8.0f * float(g_settings.step_length);
    r->foot_down = f < 1.0f ? f : 1.0f;
}

bool near_ground(const rider* r)
{
    if (r->front_contact.depth > 0)
        return true;
    const terrain* t = track_terrain;
    if (!t || !t->heights)
        return false;
    // Without front wheel contact, a sphere around the rider's body, one foot larger than its rest
    // height, probes for ground.
    float centre[3], point[3], normal[3], depth;
    copy(dBodyGetPosition(r->body[RIDER_BODY_RIDER]), centre);
    return contact_sphere_terrain_find(t, centre, r->bike.rider_rest[1] + 1.0f, point, normal, &depth) != 0;
}

void upright_force(rider* r, float S, float lean, float w)
{
    float local_w[3];
    local_angular_velocity(r->body[RIDER_BODY_FRAME], local_w);
    const float roll = local_w[2];
    // F is the roll rate to reach, pi/8 against the lean, fading below a lean of pi/16. The push
    // acts only while the roll falls short of it, so a bike already righting itself that fast gets
    // none.
    float F = lean >= 0 ? -0.3926991f : 0.3926991f;
    if (w < PI / 16)
        F = float(F * w * 16 / PI);
    float g = 0;
    if (F > 0 && roll < F)
        g = -PUSH;
    else if (F < 0 && roll > F)
        g = PUSH;
    if (w < PI / 32)
        g *= w * 32 / PI;
    if (r->back_up < 0.125f) {
        const float f =
            rider_upright_lean_limit(S, r->setup[RIDER_SETUP_ROLL_LIMIT_ANGLE], r->setup[RIDER_SETUP_MAX_DAB_SPEED]);
        // Steering toward the side of the lean, past half lock, brings the push in even below the
        // lean limit. With k = 0.5 and steer 0.75, j is 0.5 and the factor 0.75.
        const float q = F < 0 ? r->steer : -r->steer;
        const float j = clampf((q - 0.5f) * 2.0f, 0.0f, 1.0f);
        const float k = clampf((w - 1.25f * f) / 0.25f, 0.0f, 1.0f);
        g *= k + j * (1.0f - k);
        if (S > 25)
            g *= r->steer_limit;
    }
    if (g == 0)
        return;
    dBodyID frame = r->body[RIDER_BODY_FRAME];
    float u[3];
    world_vector(frame, 0, 1, 0, u);
    // Tilted past about 45 degrees, a push along the frame's own side axis would point largely up
    // or down, so a purely vertical force replaces it.
    if (u[1] >= 0.707f) {
        dBodyAddForceAtRelPos(frame, 0, std::fabs(g) / 8, 0, 0, 4, 0);
        dBodyAddRelForceAtRelPos(frame, g, 0, 0, 0, 4, 0);
    } else {
        dBodyAddForceAtRelPos(frame, 0, std::fabs(g), 0, 0, 4, 0);
    }
}

}  // namespace

float rider_upright_lean_limit(float S, float roll_limit_angle, float K)
{
    const float TWO_PI = 2 * PI;
    const float K2 = K * K;
    if (S <= 0)
        return 0.0f;
    // Leaving here keeps q positive and the last line's divisor above zero.
    if (S >= K2)
        return TWO_PI;
    if (S <= 225.0f) {
        float q = 1.0f - S / K2;
        // Five squarings give the 32nd power: S = 25 with K = 20 gives q = 0.9375 and about 0.87
        // of the roll limit.
        float q32 = q;
        for (int i = 0; i < 5; i++)
            q32 *= q32;
        return roll_limit_angle * (1.0f - q32);
    }
    // Here 225 < S < K^2.
    return roll_limit_angle + (TWO_PI - roll_limit_angle) * clampf((S - 225.0f) / (K2 - 225.0f), 0.0f, 1.0f);
}

int rider_auto_align_turn(rider* r, const float target[3], int* done)
{
    *done = 0;
    dBodyID frame = r->body[RIDER_BODY_FRAME];
    const dReal* p = dBodyGetPosition(frame);
    const float d[3] = {float(target[0] - p[0]), float(target[1] - p[1]), float(target[2] - p[2])};
    float b[3];
    world_vector(frame, 0, 0, 1, b);
    // A frame pointing almost straight up or down has no usable heading to normalize.
    const float h2 = b[0] * b[0] + b[2] * b[2];
    if (h2 <= 1.0f / 1024)
        return 0;
    const float h = std::sqrt(h2);
    b[0] /= h;
    b[2] /= h;
    // b points backward, so a negative O means the target is ahead; H is its sideways offset.
    const float O = d[0] * b[0] + d[2] * b[2];
    const float H = d[0] * b[2] - d[2] * b[0];

    dJointID motor = dJointCreateAMotor(physics_world, contact_joint_group);
    dJointAttach(motor, frame, nullptr);
    dJointSetAMotorNumAxes(motor, 1);
    dJointSetAMotorAxis(motor, 0, 0, 0, 1, 0);
    dJointSetAMotorParam(motor, dParamVel, H < 0 ? PI / 2 : -PI / 2);
    const float full = 320.0f * r->total_mass;
    if (O >= 0 || std::fabs(H) >= -0.25f * O) {
        dJointSetAMotorParam(motor, dParamFMax, full);
        const float lift = 32.0f * r->total_mass;
        if (r->rear_contact.depth > 0)
            dBodyAddForce(r->body[RIDER_BODY_REAR_WHEEL], 0, lift, 0);
        if (r->front_contact.depth > 0)
            dBodyAddForce(r->body[RIDER_BODY_FRONT_WHEEL], 0, lift, 0);
        *done = 1;
    } else {
        // With O = -20 and H = 2 the motor gets 0.4 of full torque.
        dJointSetAMotorParam(motor, dParamFMax, std::fabs(H / (0.25f * O)) * full);
    }
    return 1;
}

void rider_upright_assist(rider* r)
{
    if (r->crash_counter > 0) {
        raise_foot_down(r);
        return;
    }
    if (r->dab == 0)
        return;
    if (!near_ground(r))
        return;
    dBodyID frame = r->body[RIDER_BODY_FRAME];
    const float S = speed2(frame);
    const float K = r->setup[RIDER_SETUP_MAX_DAB_SPEED];
    if (S > K * K)
        return;
    const float lean = rider_lean_angle(frame);
    const float w = std::fabs(lean);
    // Above 15 ft/s help needs both wheels down and a lean of at least 3 pi/16.
    if (S > 225 && !(r->front_contact.depth > 0 && r->rear_contact.depth > 0 && w >= 0.5890486225480862f))
        return;
    raise_foot_down(r);
    if ((r->options2 & RIDER_OPT_ARCADE) || r->recover_timer > 0)
        return;

    if (S < 25 && w > 0.39269908169872414f && w < 1.0995574287564276f && track_gate_count != 0 && r->gates_passed > 0 &&
        rider_is_finished(r) == 0 && (r->options & RIDER_OPT_AUTO_ALIGN) && r->back_up <= 0.125f) {
        float target[3];
        int done = 0;
        lines_point_ahead(r, target, 0);
        if (rider_auto_align_turn(r, target, &done) && done)
            return;
    }
    upright_force(r, S, lean, w);
}
