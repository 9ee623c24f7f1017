/*
 * Runs one race tick of a robot: it moves the target point along the robot's own line, extends
 * that line with a recorded one when it runs short, then lets the start sequence, normal driving
 * or recovery set the controls. The line grows at its end and is trimmed at its front, with
 * point_index shifted to match. A pick weighs chain cost, time since the last pick and fit to the
 * line's end. Advancing comes before picking because it can empty the line, and picking comes
 * before the controls because driving needs a target.
 */
#include "bike/robot_step.h"

#include "bike/lines.h"
#include "bike/lines_analysis.h"
#include "bike/race_session.h"
#include "bike/rider.h"
#include "bike/rider_body.h"
#include "bike/rider_controls.h"
#include "bike/rider_gates.h"
#include "bike/rider_math.h"
#include "bike/robot_drive.h"
#include "core/game_globals.h"
#include "core/rand.h"
#include "platform/truv_log.h"
#include "track/line_store.h"

#include <algorithm>
#include <cmath>

using namespace rider_math;

namespace {

// Rows a pick looks ahead through the chains.
const int32_t PICK_ROWS = 8;
// A pick comes this many points before the line runs out.
const int PICK_MARGIN = 10;
// Points of the ridden line kept behind the target.
const int KEEP_BEHIND = 30;
// Old points before the join that a splice may bend, and also the number of copies that seed an
// empty line.
const int SPLICE_POINTS = 5;
// The stuck detection stays quiet through the start: 30 s in ticks.
const int32_t FIRST_ADVANCE_TICK = 3840;

float dtf()
{
    return float(g_settings.step_length);
}

line_point* points(rider* r)
{
    return static_cast<line_point*>(r->robot_line.data);
}

// Point i of the robot's own line, the index held to the line (count > 0).
line_point& point(rider* r, int64_t i)
{
    int n = r->robot_line.count;
    i = std::clamp<int64_t>(i, 0, n - 1);
    return points(r)[i];
}

float distance3(const line_point& a, const float b[3])
{
    float dx = a.x - b[0], dy = a.y - b[1], dz = a.z - b[2];
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

float distance3(const line_point& a, const line_point& b)
{
    const float p[3] = {b.x, b.y, b.z};
    return distance3(a, p);
}

// Height (y) is ignored, so slopes and jumps don't change the result.
float horizontal(const float q[3], const line_point& p)
{
    return std::hypot(p.x - q[0], p.z - q[2]);
}

void frame_position(const rider* r, float out[3])
{
    copy(dBodyGetPosition(r->body[RIDER_BODY_FRAME]), out);
}

void forward_axis(const rider* r, float out[3])
{
    world_vector(r->body[RIDER_BODY_FRAME], 0, 0, -1, out);
}

// A random number from 0 to 1. Exactly 1 is possible, because the largest draws round up to 2^31
// when converted to float.
float uniform()
{
    return float(rand_next() & 0x7fffffffu) / 2147483648.0f;
}

// Ticks this robot leads the second rider by at the second rider's last
// gate; 0 when it does not lead.
int32_t lead_ticks(const rider* r)
{
    if (g_race.running_order_count <= 1 || g_race.running_order[0].slot != r->tag)
        return 0;
    const order_entry& second = g_race.running_order[1];
    if (second.slot < 0 || second.slot >= RIDER_SLOTS || !g_race.rider_table[second.slot].r)
        return 0;
    // The second rider's last gate is the latest one both have passed, so the two times there can
    // be compared.
    int64_t g = int64_t(second.gates) - 1;
    int32_t own = rider_gate_tick(r, g);
    int32_t other = rider_gate_tick(g_race.rider_table[second.slot].r, g);
    // A time of 0 or less at the gate gives no lead. With own 12800 and other 12928 the lead is
    // 128 ticks.
    return own > 0 && other > 0 && other > own ? other - own : 0;
}

// How well a recorded line carries on from the end of the robot's own line.
float line_fit(const rider* r, const line_slot& slot)
{
    const int n = r->robot_line.count;
    const line_point* own = static_cast<const line_point*>(r->robot_line.data);
    // Three points are needed for a circle. With fewer, the fit goes by the distance from the bike
    // to the line's first point: 10 up to 4 ft, 0 from 100 ft, and at 52 ft f is 0.5, giving 1.25.
    // That can outweigh the cost part of the score, which is at most 1.
    if (n < 3) {
        if (slot.point_count < 1)
            return 0.0f;
        float F[3];
        frame_position(r, F);
        float f = clampf((100 - distance3(slot.points[0], F)) / 96, 0, 1);
        return 10 * f * f * f;
    }
    if (slot.point_count < 2)
        return 0.0f;
    float Q[3];
    // The last three own points give the circle being ridden, and a line fits when its first two
    // points stay on that circle.
    lines_circle_center(Q, own[n - 3], own[n - 2], own[n - 1]);
    const float radius = horizontal(Q, own[n - 1]);
    const float end_speed = std::fabs(own[n - 1].speed);
    const float d0 = horizontal(Q, slot.points[0]), d1 = horizontal(Q, slot.points[1]);
    // Full when the new line starts at most 10 slower than the old one ends, zero from 15 slower.
    // A faster start costs nothing.
    const float f1 = clampf((15 + std::fabs(slot.points[0].speed) - end_speed) / 5, 0, 1);
    // Full up to 1.5 ft off the circle, zero from 5 ft; f3 likewise lets the second point drift 1
    // ft and rules it out at 3 ft.
    const float f2 = clampf((5 - std::fabs(radius - d0)) / 3.5f, 0, 1);
    const float f3 = clampf((3 - std::fabs(d1 - d0)) / 2, 0, 1);
    const float g = f2 * f3;
    // The cube punishes a poor match hard: 3.25 ft off the circle makes f2 0.5 and the fit at most
    // 0.125.
    return f1 * g * g * g;
}

// Bends the points between j0 and ne into a curve that leaves the old line
// along its direction and meets the new one along its own.
void smooth_seam(rider* r, int j0, int ne)
{
    line_point& a = point(r, j0);
    line_point& b = point(r, ne);
    if (a.speed < 0 || b.speed < 0 || ne <= j0)
        return;
    const float span = float(ne - j0);
    float P0[3], T0[3], P1[3] = {b.x, b.y, b.z}, T1[3];
    // There is no point before the first to give a direction, so the curve starts at the bike
    // itself, along its heading, with 7.5 ft of tangent per point.
    if (j0 == 0) {
        float f[3];
        frame_position(r, P0);
        forward_axis(r, f);
        for (int k = 0; k < 3; k++)
            T0[k] = f[k] * 7.5f * float(ne);
    } else {
        const line_point& before = point(r, j0 - 1);
        P0[0] = a.x;
        P0[1] = a.y;
        P0[2] = a.z;
        // The curve parameter runs from 0 to 1 over the whole span, so the spacing of one point is
        // scaled up by the number of points.
        T0[0] = (a.x - before.x) * span;
        T0[1] = (a.y - before.y) * span;
        T0[2] = (a.z - before.z) * span;
    }
    // The index is held to the line: if only one new point was added, this is b itself and the end
    // tangent is zero.
    const line_point& after = point(r, int64_t(ne) + 1);
    T1[0] = (after.x - b.x) * span;
    T1[1] = (after.y - b.y) * span;
    T1[2] = (after.z - b.z) * span;
    float c2[3], c3[3];
    for (int k = 0; k < 3; k++) {
        // Coefficients of the cubic that passes through P0 and P1 with tangents T0 and T1.
        c2[k] = 3 * (P1[k] - P0[k]) - 2 * T0[k] - T1[k];
        c3[k] = 2 * (P0[k] - P1[k]) + T0[k] + T1[k];
    }
    const float sa = a.speed, sb = b.speed, la = a.lean, lb = b.lean;
    // Both end points stay where they are; only those between them move.
    for (int k = j0 + 1; k < ne; k++) {
        const float u = float(k - j0) / span;
        line_point& p = point(r, k);
        float at[3];
        for (int c = 0; c < 3; c++)
            at[c] = P0[c] + T0[c] * u + c2[c] * u * u + c3[c] * u * u * u;
        p.x = at[0];
        p.y = at[1];
        p.z = at[2];
        // The blend may lower a point's speed but never raise it: between 40 and 30 at u = 0.4 the
        // limit is 36, so 38 becomes 36 and 33 stays.
        p.speed = std::min(p.speed, sa + (sb - sa) * u);
        p.lean = la + (lb - la) * u;
    }
}

// Picks and splices the next segment's line. 0 when the pick fell on an
// empty slot: nothing else happens this tick.
int pick_and_splice(rider* r, int32_t row)
{
    const int32_t tick = g_race.tick;
    line_slot* slots = lines_row(row);
    const int32_t pick = robot_pick_line(r, row);
    line_slot& picked = slots[pick];
    // Marked even when the slot turns out empty, which lowers its score for the next three
    // seconds.
    picked.last_picked = tick;
    if (picked.point_count > 0) {
        // Lines ending where this one ends count as picked too.
        const line_point& end = picked.points[picked.point_count - 1];
        for (int j = 0; j < LINE_SLOTS; j++)
            if (slots[j].point_count > 0 && distance3(slots[j].points[slots[j].point_count - 1], end) <= 3.0f)
                slots[j].last_picked = tick;
    }
    if (picked.point_count <= 0)
        return 0;
    // Has to be read before segment is counted up below.
    const bool first = r->segment == 0;
    // A ring of the last four picks, indexed by the segment's low two bits.
    r->picked_ids[r->segment & 3] = picked.id;
    r->segment++;

    growable_array* line = &r->robot_line;
    if (r->point_index > KEEP_BEHIND) {
        // With the target at 100, 70 points go and the target becomes index 30, still the same
        // point.
        const int drop = std::min(r->point_index - KEEP_BEHIND, line->count);
        std::copy(points(r) + drop, points(r) + line->count, points(r));
        line->count -= drop;
        r->point_index = KEEP_BEHIND;
    }
    // An empty line gets copies of the new line's first point, which smooth_seam then spreads into
    // a curve from the bike. Without them there would be nothing between j0 and ne to bend.
    if (line->count == 0)
        for (int k = 0; k < SPLICE_POINTS; k++)
            if (!truv_array_append(line, &picked.points[0]))
                break;
    // Never starts before the target, so points already passed keep their place.
    const int j0 = std::max(line->count - SPLICE_POINTS, r->point_index);
    const int ne = line->count;
    for (int k = 0; k < picked.point_count; k++)
        if (!truv_array_append(line, &picked.points[k]))
            break;
    // Point ne exists only if at least one append succeeded; the seam needs it as its far end.
    if (ne < line->count)
        smooth_seam(r, j0, ne);

    if (first) {
        // The first target lies more than 10 ft from the start of the line, so the robot doesn't
        // aim at a point beside or under it.
        int k = 1;
        while (k < line->count && distance3(points(r)[k], points(r)[0]) <= 10.0f)
            k++;
        r->point_index = k;
        r->advance_tick = FIRST_ADVANCE_TICK;
    }
    return 1;
}

// Moves the target on by at most one point per tick, once the bike is near enough. Each advance
// also restarts the stuck clock and counts recovery down.
void advance_target(rider* r)
{
    const int n = r->robot_line.count;
    if (r->point_index < 0 || r->point_index >= n)
        return;
    float F[3], f[3];
    frame_position(r, F);
    forward_axis(r, f);
    const line_point& P = point(r, r->point_index);
    // A fresh recovery has to come closer to its target; after the first advance the count is 2
    // and the usual reach applies again.
    const float reach = r->recovery == 3 ? 30.0f : 60.0f;
    if (!(std::hypot(P.x - F[0], P.z - F[2]) < reach))
        return;
    if (distance3(P, F) > 4.0f && r->point_index > 0) {
        // Not where the line runs against the bike's heading.
        const line_point& before = point(r, r->point_index - 1);
        const float ux = P.x - before.x, uz = P.z - before.z;
        // Steps of 1 ft or less are too short to give a direction and are let through.
        if (ux * ux + uz * uz > 1.0f && ux * f[0] + uz * f[2] < 0)
            return;
    }
    r->advance_tick = g_race.tick;
    r->point_index++;
    // Emptying the line makes the pick test in robot_step true at once, so the next segment can be
    // added in the same tick.
    if (r->point_index >= n) {
        // Used up.
        r->point_index = 0;
        r->robot_line.count = 0;
    }
    if (r->recovery > 0)
        r->recovery--;
}

bool row_has_line(int32_t row)
{
    const line_slot* slots = lines_row(row);
    for (int j = 0; j < LINE_SLOTS; j++)
        if (slots[j].point_count > 0)
            return true;
    return false;
}

// Keeps the bike standing in first gear on both brakes; callers vary only the throttle, 1 to rev
// and 0 to stay quiet.
void hold(rider* r, float throttle)
{
    rider_set_dab(r, 1);
    rider_set_auto_shift(r, 0);
    rider_set_clutch(r, 0);
    rider_set_front_brake(r, 1);
    rider_set_rear_brake(r, 1);
    rider_set_steering(r, 0);
    rider_set_gear(r, 1);
    rider_set_throttle(r, throttle);
}

// The start at the gate: blips of the throttle while the starter gets
// ready, still from the starter's moment, full revs just before the drop,
// then the launch. 1 while the start sequence has the controls.
bool start_sequence(rider* r)
{
    const float dt = dtf();
    const float t = float(g_race.tick) * dt, ts = float(g_race.start_tick) * dt, tm = float(g_race.starter_tick) * dt;
    if (!(t < ts + 5))
        return false;
    // One field carries the whole sequence: 0 is not started, a positive value is the time of the
    // next change, and a negative one is a blip lasting until -L.
    float& L = r->launch_time;
    if (L == 0)
        L = 2 * uniform();
    if (t < tm) {
        // With draws of 0.5, a blip begun at 1.2 s sets L to -1.7, and when it ends L becomes
        // 3.95, the start of the next blip. The cap at tm ends the blips when the starter's moment
        // comes.
        if (L < 0 && t > -L)
            L = std::min(t + 2 + 0.5f * uniform(), tm);
        else if (L >= 0 && t > L)
            L = -(t + 0.25f + 0.5f * uniform());
        hold(r, L < 0 ? 1.0f : 0.0f);
        return true;
    }
    // Also catches a negative L left by a blip still running at tm.
    if (L <= tm)
        L = tm + 0.125f + 0.375f * uniform();
    // A time before the drop only ends the still phase; once it passes, the real launch time is
    // drawn from the personality's range after the drop.
    if (L < ts) {
        if (t < L) {
            hold(r, 0);
            return true;
        }
        const robot_personality& p = robot_personality_table[r->personality];
        L = ts + p.launch_min + (p.launch_max - p.launch_min) * uniform();
    }
    if (t < L) {
        hold(r, 1);
        return true;
    }
    if (t < L + 2) {
        robot_set_controls(r, t - L);
        return true;
    }
    return false;
}

// Works by the time since the target last advanced: up to 19 s it rides slowly, then it walks the
// bike, and past 40 s it takes another target and starts over.
void recover(rider* r)
{
    const float dt = dtf();
    const int n = r->robot_line.count;
    if (float(g_race.tick - r->advance_tick) * dt > 40.0f) {
        r->recovery = 3;
        // Tick 10000 on a line of 150 points gives point 100. The added n keeps the index from
        // going negative; n is above 0 because robot_step returns earlier on an empty line.
        r->point_index = ((g_race.tick % n) + n) % n;
        r->advance_tick = g_race.tick;
    }
    const line_point& P = point(r, r->point_index);
    const int i0 = int(robot_line_progress(r));
    int kj = -1;
    // Looks for two points in a row with negative speed within the next 20.
    for (int k = i0; k < std::min(i0 + 20, n); k++)
        if (point(r, k).speed < 0 && point(r, k + 1).speed < 0) {
            kj = k;
            break;
        }
    dBodyID frame = r->body[RIDER_BODY_FRAME];
    if (float(g_race.tick - r->advance_tick) * dt <= 19.0f) {
        // Ride slowly toward the target.
        const float v = std::sqrt(speed2(frame));
        rider_set_dab(r, 0);
        const float lean = rider_lean_angle(frame);
        dVector3 local;
        dBodyGetPosRelPoint(frame, P.x, P.y, P.z, local);
        const float x = float(local[0]), z = float(local[2]);
        float k;
        // The lean limit grows with speed: 1/6 below 10, 1/3 at 15 and 1/2 from 20 on.
        if (v < 10) {
            k = 1.0f / 6;
            rider_set_dab(r, 1);
        } else if (v < 20) {
            k = (1.0f / 3 + (2.0f / 3) * (v - 10) / 10) / 2;
        } else {
            k = 0.5f;
        }
        // Slower still while the bike is both slow and leaning too far.
        const float vs = v < 10 && std::fabs(lean) > 1.0f / 6 ? 5.0f : 15.0f;
        float s;
        // Ahead is -z, so a target at x = 3, z = -10 asks for a lean of -0.15. One more than 45
        // degrees off gets the full limit toward its side.
        if (std::fabs(x) <= -z)
            s = clampf(0.5f * x / z, -k, k);
        else
            s = x >= 0 ? -k : k;
        // A target more than about 14 degrees off the heading, or a negative-speed stretch close
        // ahead, resets the count, so normal driving resumes only after three more advances.
        if (-z < 4 * std::fabs(x) || (kj >= i0 && kj <= i0 + 8))
            r->recovery = 3;
        float w[3];
        local_angular_velocity(frame, w);
        // The wanted lean rate is four times the lean error, and steering is twice the excess of
        // the actual rate over it. For s = -0.15 with the bike upright and steady the wanted rate
        // is -0.6, and 1.2 is cut to 1.
        rider_set_steering(r, clampf(2 * (w[2] - clampf(4 * (s - lean), -4, 4)), -1, 1));
        robot_steer_to(r, v, vs);
        return;
    }
    // Walk the bike toward the target.
    dBodyID wheel = r->body[RIDER_BODY_FRONT_WHEEL];
    const dReal* W = dBodyGetPosition(wheel);
    float d[3] = {float(W[0]) - P.x, float(W[1]) - P.y, float(W[2]) - P.z};
    const float l = std::sqrt(dot(d, d));
    float target[3] = {0, 0, 0};
    // Right at the target there is no direction, and the zero vector avoids dividing by zero.
    if (l > 0)
        for (int k = 0; k < 3; k++)
            target[k] = -5 * d[k] / l;
    rider_pull_toward(wheel, 2000, target);
    // ODE clears forces after each step, so this lift has to be added again every tick.
    dBodyAddForce(frame, 0, 16 * r->total_mass, 0);
    dJointID steering = r->joint[RIDER_JOINT_STEERING];
    const float a = float(dJointGetHingeAngle(steering)), ad = float(dJointGetHingeAngleRate(steering));
    // Turns the bars back to straight, damped by their own rate.
    rider_set_steering(r, clampf(0.25f * (-a - ad), -1, 1));
    rider_set_dab(r, 1);
    rider_set_throttle(r, 0);
    rider_set_clutch(r, 0);
    rider_set_front_brake(r, 0);
    rider_set_rear_brake(r, 0);
}

}  // namespace

int32_t robot_cost_mode(const rider* r)
{
    const robot_personality& p = robot_personality_table[r->personality];
    // A lead of exactly the gap still counts as near.
    return float(lead_ticks(r)) * dtf() <= p.gap ? p.mode_near : p.mode_far;
}

int32_t robot_pick_line(const rider* r, int32_t row)
{
    const float dt = dtf();
    const int32_t mode = robot_cost_mode(r);

    line_back_block back[PICK_ROWS - 1];
    line_cost_matrix cost;
    lines_join_matrix(back, cost, row, PICK_ROWS, mode);
    int32_t best[LINE_SLOTS];
    int32_t least = LINE_NO_CHAIN;
    for (int i = 0; i < LINE_SLOTS; i++) {
        // The cheapest chain that starts with slot i, whatever it joins to.
        best[i] = *std::min_element(cost[i], cost[i] + LINE_SLOTS);
        least = std::min(least, best[i]);
    }
    const line_slot* slots = lines_row(row);
    float weight[LINE_SLOTS];
    for (int i = 0; i < LINE_SLOTS; i++)
        weight[i] = best[i] > 0 ? float(least) / float(best[i]) : 1.0f;

    const float t = float(g_race.tick) * dt;
    if (mode >= 0 && mode < LINE_MODE_EXPLORE && line_chain_table) {
        // From 60 s of race time on the lap chain is fully trusted.
        const int32_t chain = line_chain_table[int64_t(mode) * line_store_rows + row];
        const float a = clampf((t - 40) * 0.05f, 0, 1);
        for (int i = 0; i < LINE_SLOTS; i++)
            if (slots[i].id == chain)
                weight[i] = weight[i] + (1 - weight[i]) * a;
    }
    // In the first row cost counts for only a fifth, so recency and fit decide more of the pick.
    if (row == 0)
        for (float& w : weight)
            w = 0.8f + 0.2f * w;

    int32_t pick = 0;
    float top = 0.0f;
    for (int i = 0; i < LINE_SLOTS; i++) {
        // An empty slot has nothing to ride: were it to score, its never
        // picked recency would win ties against real lines and the pick
        // would stall on one empty slot after another.
        if (slots[i].point_count <= 0)
            continue;
        const float fit = line_fit(r, slots[i]);
        const float since = float(int64_t(g_race.tick) - slots[i].last_picked) * dt;
        // Recency scales only the cost part, so a line that fits well can be taken right after
        // another robot took it. Weight 0.9, picked 1.5 s ago, with fit 0.125 scores 0.575.
        const float score = weight[i] * clampf(since / 3, 0, 1) + fit;
        // Strictly greater, so the lower slot wins a tie.
        if (score > top) {
            top = score;
            pick = i;
        }
    }
    if (g_settings.verbose)
        truv_log("auto pilot: picking %d score = %f match = %f last_picked = %f\n", pick, double(weight[pick]),
                 double(line_fit(r, slots[pick])),
                 double(int64_t(g_race.tick) - slots[pick].last_picked) * g_settings.step_length);
    return pick;
}

void robot_step(rider* r)
{
    if (r->personality <= 0 || r->personality >= ROBOT_PERSONALITIES)
        return;
    r->options |= RIDER_OPT_STOP_WHEELIES | RIDER_OPT_FRONT_ANTILOCK | RIDER_OPT_REAR_ANTILOCK | RIDER_OPT_AUTO_SHIFT;
    advance_target(r);

    // Also true for an empty line, as 0 is not below -10. A finished rider gets no new line and
    // stops when its own runs out.
    if (r->point_index >= r->robot_line.count - PICK_MARGIN && line_store && line_store_rows > 0 && !r->finished) {
        const int32_t row = lines_wrap(r->segment);
        // Rows with no line at all are not tried, so the robot rides on what it has left. A pick
        // that lands on an empty slot ends the tick with the controls unchanged.
        if (row_has_line(row) && !pick_and_splice(r, row))
            return;
    }
    // With no target left the robot brakes to a stop, foot down.
    if (r->point_index >= r->robot_line.count) {
        rider_set_throttle(r, 0);
        rider_set_clutch(r, 0);
        rider_set_front_brake(r, 1);
        rider_set_rear_brake(r, 1);
        rider_set_steering(r, 0);
        rider_set_dab(r, 1);
        return;
    }
    if (start_sequence(r))
        return;
    if (r->recovery == 0)
        robot_drive(r);
    else
        recover(r);
}
