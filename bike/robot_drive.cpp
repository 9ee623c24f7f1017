#include "bike/robot_drive.h"

#include "bike/lines_analysis.h"
#include "bike/race_session.h"
#include "bike/rider.h"
#include "bike/rider_body.h"
#include "bike/rider_controls.h"
#include "bike/rider_math.h"
#include "bike/rider_steer.h"
#include "core/game_globals.h"
#include "platform/truv_log.h"
#include "track/line_store.h"
#include "track/terrain_query.h"
#include "track/track_globals.h"

#include <xmmintrin.h>

#include <cmath>
#include <cstring>

using namespace rider_math;

const robot_personality robot_personality_table[ROBOT_PERSONALITIES] = {
    {"empty", 0, 0, 0.0f, 0.0f, 0.0f},
    {"orun", LINE_MODE_TIME, LINE_MODE_TIME, 1.0f, 0.2f, 0.4f},
    {"vexa", LINE_MODE_SAFE, LINE_MODE_TIME_SAFER, 10.0f, 0.2f, 0.4f},
    {"tolk", LINE_MODE_TIME_SAFER, LINE_MODE_TIME, 10.0f, 0.0f, 0.1f},
    {"tester", LINE_MODE_EXPLORE, LINE_MODE_EXPLORE, 1.0f, 0.2f, 0.4f},
};

namespace {

const float PI = 3.14159265358979f;
const float G_FT = 32.0f;
// Seconds of line between two recorded points.
const float POINT_SECONDS = 0.25f;
const float NO_JUMP = 1000000.0f;

float dtf()
{
    return float(g_settings.step_length);
}

int line_count(const rider* r)
{
    return r->robot_line.count;
}

// Point i of the robot's own line, the index held to the line.
const line_point& point(const rider* r, int64_t i)
{
    int n = line_count(r);
    if (i >= n)
        i = n - 1;
    if (i < 0)
        i = 0;
    return *static_cast<const line_point*>(truv_array_at(&r->robot_line, int(i)));
}

void position_of(const line_point& p, float out[3])
{
    out[0] = p.x;
    out[1] = p.y;
    out[2] = p.z;
}

void frame_position(const rider* r, float out[3])
{
    copy(dBodyGetPosition(r->body[RIDER_BODY_FRAME]), out);
}

void forward_axis(const rider* r, float out[3])
{
    world_vector(r->body[RIDER_BODY_FRAME], 0, 0, -1, out);
}

float frame_speed(const rider* r)
{
    return std::sqrt(speed2(r->body[RIDER_BODY_FRAME]));
}

// The line's position at fractional index q, straight between points.
void line_at(const rider* r, float q, float out[3])
{
    int64_t i = int64_t(std::floor(q));
    float f = q - float(i);
    const line_point& a = point(r, i);
    const line_point& b = point(r, i + 1);
    out[0] = a.x + (b.x - a.x) * f;
    out[1] = a.y + (b.y - a.y) * f;
    out[2] = a.z + (b.z - a.z) * f;
}

// The first point k in i0 .. min(i0 + 20, count) - 1 where the line and its
// next point are both in the air, -1 when none.
int jump_point(const rider* r, int i0)
{
    int end = std::min(i0 + 20, line_count(r));
    for (int k = i0; k < end; k++)
        if (point(r, k).speed < 0 && point(r, k + 1).speed < 0)
            return k;
    return -1;
}

// The box a rider claims on the ground: this far to each side, and from
// this far behind his frame to as far plus his speed ahead of it.
const float BOX_SIDE = 2.0f;
const float BOX_END = 4.0f;

// A box on the ground as its sides are tested: the corners' x and z, and
// each side's run along x and z from its corner to the next.
struct ground_box {
    float x[4], z[4];
    float run_x[4], run_z[4];
};

void rider_box(const rider* r, const robot_axes* m, ground_box* box)
{
    float p[3];
    frame_position(r, p);
    p[1] = 0.0f;
    float corners[4][3];
    robot_box_corners(corners, p, m, -BOX_SIDE, -(BOX_END + frame_speed(r)), BOX_SIDE, BOX_END);
    for (int i = 0; i < 4; i++) {
        box->x[i] = corners[i][0];
        box->z[i] = corners[i][2];
    }
    for (int i = 0; i < 4; i++) {
        box->run_x[i] = corners[(i + 1) % 4][0] - corners[i][0];
        box->run_z[i] = corners[(i + 1) % 4][2] - corners[i][2];
    }
}

// Bit j set where corner j of b lies on the positive side of side i of a
// in the ground plane, a corner on the side's line counting as positive:
// the four corners at once, each by the same single-precision operations
// as one at a time.
unsigned corners_left_of(const ground_box& a, int i, const ground_box& b)
{
    const __m128 dz = _mm_sub_ps(_mm_loadu_ps(b.z), _mm_set1_ps(a.z[i]));
    const __m128 dx = _mm_sub_ps(_mm_loadu_ps(b.x), _mm_set1_ps(a.x[i]));
    const __m128 side = _mm_sub_ps(_mm_mul_ps(_mm_set1_ps(a.run_x[i]), dz), _mm_mul_ps(_mm_set1_ps(a.run_z[i]), dx));
    return unsigned(_mm_movemask_ps(_mm_cmpge_ps(side, _mm_setzero_ps())));
}

// Bit j set where corners j and j + 1 of those bits lie on either side: the
// sides of the other box that the line straddles.
unsigned sides_straddled(unsigned bits)
{
    return (bits ^ ((bits >> 1) | ((bits & 1u) << 3))) & 15u;
}

// What the look-out for riders in the way reads of every other rider: his
// frame on the ground and his speed as the sum of its components' sizes,
// and, for a rider near enough, his box along his motion, his frame and
// the backward axis of his motion.
struct field_entry {
    const rider* r;
    float x, z, speed;
    bool boxed;
    ground_box box;
    float position[3];
    float back[3];
};

field_entry field_entry_of(const rider* r)
{
    const dReal* p = dBodyGetPosition(r->body[RIDER_BODY_FRAME]);
    const dReal* u = dBodyGetLinearVel(r->body[RIDER_BODY_FRAME]);
    field_entry e = {};
    e.r = r;
    e.x = float(p[0]);
    e.z = float(p[2]);
    e.speed = float(std::fabs(u[0]) + std::fabs(u[1]) + std::fabs(u[2]));
    return e;
}

void box_entry(field_entry* e)
{
    robot_axes m;
    robot_velocity_frame(e->r, &m);
    rider_box(e->r, &m, &e->box);
    frame_position(e->r, e->position);
    for (int k = 0; k < 3; k++)
        e->back[k] = m.row[2][k];
    e->boxed = true;
}

// The field memory, by slot: every robot of a tick looks over the whole
// field, which stands still between the world step and the next.
field_entry g_field[RIDER_SLOTS];
bool g_field_open = false;

// Whether any side of one box crosses any side of the other: side i of a
// crosses side j of b where b's corners j and j + 1 lie on either side of
// a's side i, and a's corners i and i + 1 on either side of b's side j.
// Each side's test of the other box's corners is made at most once, and b's
// sides are tested only where a side of a straddles them.
bool boxes_cross(const ground_box& a, const ground_box& b)
{
    unsigned b_straddles[4] = {0, 0, 0, 0};
    unsigned tested = 0;
    for (int i = 0; i < 4; i++) {
        const unsigned straddled = sides_straddled(corners_left_of(a, i, b));
        for (int j = 0; j < 4; j++) {
            if (!(straddled >> j & 1u))
                continue;
            if (!(tested >> j & 1u)) {
                b_straddles[j] = sides_straddled(corners_left_of(b, j, a));
                tested |= 1u << j;
            }
            if (b_straddles[j] >> i & 1u)
                return true;
        }
    }
    return false;
}

}  // namespace

void robot_set_personality(rider* r, const char* name)
{
    for (int i = 1; i < ROBOT_PERSONALITIES; i++)
        if (name && std::strcmp(name, robot_personality_table[i].name) == 0) {
            r->personality = i;
            return;
        }
    r->personality = 1;
    truv_log("auto pilot personality '%s' not found\n", name ? name : "");
}

void robot_velocity_frame(const rider* r, robot_axes* m)
{
    const dReal* vel = dBodyGetLinearVel(r->body[RIDER_BODY_FRAME]);
    float v[3];
    copy(vel, v);
    float s = std::sqrt(dot(v, v));
    std::memset(m, 0, sizeof *m);
    if (!(s > 0.0f)) {
        m->row[0][0] = m->row[1][1] = m->row[2][2] = 1.0f;
        return;
    }
    float d[3] = {-v[0] / s, -v[1] / s, -v[2] / s};
    m->row[0][0] = d[2];
    m->row[0][2] = -d[0];
    m->row[1][1] = 1.0f;
    for (int k = 0; k < 3; k++)
        m->row[2][k] = d[k];
}

float robot_line_progress(const rider* r)
{
    if (line_count(r) == 0 || r->point_index <= 0)
        return 0.0f;
    float F[3], f[3];
    frame_position(r, F);
    forward_axis(r, f);
    float a = 0.0f, b = 0.0f;
    bool have_b = false;
    int i = r->point_index - 1, stop = -1;
    for (int k = i; k >= 0; k--) {
        const line_point& p = point(r, k);
        float d[3] = {p.x - F[0], p.y - F[1], p.z - F[2]};
        if (k != i) {
            b = a;
            have_b = true;
        }
        a = dot(d, f);
        if (a < 0.0f) {
            stop = k;
            break;
        }
    }
    float q = float(stop + 1);
    if (have_b && b > 0.0f)
        q += clampf(a / (a - b), 0.0f, 1.0f);
    return q;
}

float robot_line_side(const rider* r, const float target[3], float radius, const robot_axes* m)
{
    float F[3];
    frame_position(r, F);
    float d[3] = {target[0] - F[0], target[1] - F[1], target[2] - F[2]};
    double u = dot(d, m->row[0]);
    double w = -dot(d, m->row[2]);
    if (w <= 0)
        return u >= 0 ? 10.0f : -10.0f;
    double tu, tw;
    if (!std::isfinite(radius)) {
        // No lean, no turn: the current path is the straight line ahead.
        tu = 0;
        tw = w;
    } else {
        double cu = double(radius) - u, cw = -w;
        double l = std::sqrt(cu * cu + cw * cw);
        double a = std::fabs(double(radius));
        tu = l > 0 ? radius - a * cu / l : u;
        tw = l > 0 ? -a * cw / l : w;
    }
    double u2 = u + 2 * (u - tu), w2 = w + 2 * (w - tw);
    if (std::fabs(u2) < 0.000001)
        u2 = u2 < 0 ? -0.000001 : 0.000001;
    return float((u2 * u2 + w2 * w2) / (2 * u2));
}

void robot_box_corners(float out[4][3], const float p[3], const robot_axes* m, float s0, float t0, float s1, float t1)
{
    const float a[4] = {s0, s0, s1, s1};
    const float b[4] = {t0, t1, t1, t0};
    for (int i = 0; i < 4; i++)
        for (int k = 0; k < 3; k++)
            out[i][k] = p[k] + m->row[0][k] * a[i] + m->row[2][k] * b[i];
}

float robot_speed_target(rider* r, float radius, const robot_axes* m, float v, float vt, const rider* other)
{
    const float dt = dtf();
    float T = std::min(float(g_race.tick - g_race.start_tick) * dt, 100.0f);
    float g = clampf((T - 3) / 2, 0, 1) * clampf((120 - T) / 100, 0, 1);
    float F[3], O[3], Vo[3];
    frame_position(r, F);
    frame_position(other, O);
    copy(dBodyGetLinearVel(other->body[RIDER_BODY_FRAME]), Vo);
    float fo[3] = {F[0] - O[0], F[1] - O[1], F[2] - O[2]};
    float dist = std::sqrt(dot(fo, fo));
    float D[3];
    if (std::isfinite(radius)) {
        // From the centre of the robot's turn to the other rider.
        for (int k = 0; k < 3; k++)
            D[k] = O[k] - (F[k] + m->row[0][k] * radius);
    } else {
        // Riding straight the centre lies at infinity to the side.
        for (int k = 0; k < 3; k++)
            D[k] = m->row[0][k];
    }
    float dd = dot(D, D);
    float Vt[3];
    float along = dd > 0 ? dot(Vo, D) / dd : 0.0f;
    for (int k = 0; k < 3; k++)
        Vt[k] = Vo[k] - D[k] * along;
    float Vc = dot(Vt, m->row[2]) < 0 ? std::sqrt(dot(Vt, Vt)) : 0.0f;
    float gap = 8 * g + 12;
    if (dist < gap)
        return std::min(vt, (1 - g / 4) * Vc);
    if (Vc < vt) {
        float e = (v - Vc) / 5;
        // What is left of the distance after braking at 5 ft/s^2 to its speed.
        float X = (v * e - 2.5f * e * e) - Vc * e - dist;
        if (X > -gap) {
            vt = vt + (Vc - vt) * clampf((X + gap) / 3, 0, 1);
            // A run held up by another rider says nothing about its lines.
            for (int32_t& id : r->picked_ids)
                id = 0;
        }
    }
    return vt;
}

void robot_steer_to(rider* r, float v, float vt)
{
    if (r->rear_contact.depth <= 0) {
        rider_set_front_brake(r, 0);
        rider_set_rear_brake(r, 0);
        rider_set_clutch(r, 1);
        float w[3];
        local_angular_velocity(r->body[RIDER_BODY_FRAME], w);
        float yf = float(dBodyGetPosition(r->body[RIDER_BODY_FRONT_WHEEL])[1]);
        float yr = float(dBodyGetPosition(r->body[RIDER_BODY_REAR_WHEEL])[1]);
        if ((yr <= yf || w[0] >= 0) && w[0] >= -PI / 4) {
            rider_set_throttle(r, 0);
            if (yr + 1 < yf && w[0] >= -PI / 8) {
                // The rear brake swings the front down.
                rider_set_clutch(r, 0);
                rider_set_rear_brake(r, 1);
            } else {
                rider_set_clutch(r, 0.125f);
            }
        } else {
            // The spinning rear wheel lifts the front.
            rider_set_throttle(r, 1);
            rider_set_clutch(r, 0.125f);
        }
        return;
    }
    if (v < vt - 1) {
        rider_set_throttle(r, 1);
        rider_set_front_brake(r, 0);
        rider_set_rear_brake(r, 0);
    } else if (v < vt) {
        rider_set_throttle(r, vt - v);
        rider_set_front_brake(r, 0);
        rider_set_rear_brake(r, 0);
    } else {
        rider_set_throttle(r, 0);
        rider_set_front_brake(r, clampf(v - vt, 0, 1));
        rider_set_rear_brake(r, clampf(v - vt, 0, 1));
    }
    if (r->gear > 0) {
        rider_set_clutch(r, 1);
    } else {
        float rpm = r->engine_speed * 60.0f / (2 * PI);
        rider_set_clutch(r, clampf((rpm - (r->bike.shift_down_rpm - 1000)) / 1000, 0, 1));
    }
}

void robot_set_controls(rider* r, float c)
{
    float a = 4 * c;
    if (a < 0) {
        a = 0;
        rider_set_auto_shift(r, 0);
        rider_set_gear(r, 1);
    } else if (a > 1) {
        a = 1;
        rider_set_auto_shift(r, 1);
    } else if (a >= 0.75f) {
        rider_set_auto_shift(r, 1);
    } else {
        rider_set_auto_shift(r, 0);
        rider_set_gear(r, 1);
    }
    rider_set_throttle(r, 1);
    rider_set_dab(r, 1 - a);
    rider_set_clutch(r, a);
    rider_set_front_brake(r, 0);
    rider_set_rear_brake(r, 0);
    rider_set_steering(r, 0);
}

void robot_field_remember(int on)
{
    g_field_open = on != 0;
    if (!g_field_open)
        return;
    for (int s = 0; s < RIDER_SLOTS; s++)
        robot_field_note(s);
}

void robot_field_note(int slot)
{
    if (!g_field_open || slot < 0 || slot >= RIDER_SLOTS)
        return;
    const rider* r = g_race.rider_table[slot].r;
    g_field[slot] = r ? field_entry_of(r) : field_entry{};
    if (r)
        box_entry(&g_field[slot]);
}

const rider* robot_rider_in_the_way(const rider* r, const robot_axes* m)
{
    ground_box box;
    float F[3];
    rider_box(r, m, &box);
    frame_position(r, F);
    // A box's corners lie within its side plus its end and speed of its
    // frame on the ground, and a speed is no more than its components'
    // sizes together: riders further apart along x or z than both reaches
    // (and a foot for rounding) cannot cross boxes.
    const float reach = BOX_SIDE + BOX_END + frame_speed(r) + 1.0f;
    const rider* nearest = nullptr;
    float nearest_distance = 1000.0f;
    for (int s = 0; s < RIDER_SLOTS; s++) {
        const rider* o = g_race.rider_table[s].r;
        if (!o || o == r)
            continue;
        field_entry fresh;
        const field_entry* e = &g_field[s];
        if (!g_field_open || e->r != o) {
            fresh = field_entry_of(o);
            e = &fresh;
        }
        float span = reach + BOX_SIDE + BOX_END + e->speed;
        if (std::fabs(e->x - F[0]) > span || std::fabs(e->z - F[2]) > span)
            continue;
        if (!e->boxed)
            box_entry(&fresh);
        // The three tests are all a rider must pass, none changes anything,
        // so the cheap ones come first: nearer than the nearest so far, and
        // ahead of the robot along its motion by more than the robot lies
        // ahead along the other's.
        const float* O = e->position;
        float d[3] = {O[0] - F[0], O[1] - F[1], O[2] - F[2]};
        float distance = std::sqrt(d[0] * d[0] + d[2] * d[2]);
        if (!(distance < nearest_distance) || !(-dot(d, m->row[2]) > dot(d, e->back)))
            continue;
        // Any side of one box across any side of the other: like sides of
        // two riders heading the same way are parallel and never cross, so
        // a rider straight ahead in the lane would count only once turned.
        if (!boxes_cross(box, e->box))
            continue;
        nearest = o;
        nearest_distance = distance;
    }
    return nearest;
}

float robot_rider_ahead(const rider* r, float sign, const float axis[3])
{
    float F[3];
    frame_position(r, F);
    float best = 1000.0f;
    for (const rider_slot& slot : g_race.rider_table) {
        const rider* o = slot.r;
        if (!o || o == r)
            continue;
        float O[3], V[3];
        frame_position(o, O);
        copy(dBodyGetLinearVel(o->body[RIDER_BODY_FRAME]), V);
        float d[3] = {O[0] - F[0], 0.0f, O[2] - F[2]};
        if (sign * dot(d, axis) <= 0 || sign * dot(V, axis) >= 0)
            continue;
        best = std::min(best, std::sqrt(d[0] * d[0] + d[2] * d[2]));
    }
    return best;
}

namespace {

// What the steps of one tick of driving hand on to each other.
struct drive_tick {
    float dt;
    int count;   // points of the robot's own line
    float F[3];  // frame body position
    float v;     // its speed
    float lean;
    robot_axes M;  // velocity frame
    float q;       // where the bike is on its line
    int i0;
    float vt;      // target speed
    int kj;        // the jump point ahead, -1 for none
    float tj;      // time to it
    float G;       // grip factor
    float rate;    // lean rate limit
    float K;       // steering gain
    float radius;  // current turn radius
    float A[3];    // aim point
    float Rd;      // radius to the aim point
    float wanted;  // the lean it needs
    float lambda;  // the lean asked for
    float h;       // throttle factor
    float slide;   // speed of the front contact point
    float e;       // lean command
};

void take_bearings(rider* r, drive_tick* d)
{
    d->count = line_count(r);
    frame_position(r, d->F);
    d->v = frame_speed(r);
    d->lean = rider_lean_angle(r->body[RIDER_BODY_FRAME]);
    robot_velocity_frame(r, &d->M);
}

void base_target_speed(const rider* r, drive_tick* d)
{
    d->q = robot_line_progress(r);
    d->i0 = int(d->q);
    const float s0 = std::fabs(point(r, d->i0).speed), s1 = std::fabs(point(r, d->i0 + 1).speed);
    d->vt = s0 + (s1 - s0) * (d->q - float(d->i0));
}

void time_to_jump(const rider* r, drive_tick* d)
{
    d->kj = jump_point(r, d->i0);
    d->tj = NO_JUMP;
    if (d->kj >= 0) {
        float p0[3];
        position_of(point(r, d->i0), p0);
        const float* F = d->F;
        float dd[3] = {p0[0] - F[0], p0[1] - F[1], p0[2] - F[2]};
        float reach = std::sqrt(dot(dd, dd));
        const float v = d->v;
        d->tj = float(d->kj - d->i0) * POINT_SECONDS + (v > 0 ? reach / v : reach > 0 ? NO_JUMP : 0.0f);
    }
}

// Load on the wheels in g: a bike pressed into a dip grips harder.
void grip_from_load(const rider* r, drive_tick* d)
{
    float load = float(r->front_contact.feedback.f1[1] + r->rear_contact.feedback.f1[1]) / (G_FT * r->total_mass);
    d->G = std::max(1.0f, load - 1.0f);
    d->rate = PI / d->G;
    d->K = 4.0f;
}

// A lean of exactly zero is an infinite radius: riding straight.
void current_turn_radius(drive_tick* d)
{
    const float tl = std::tan(d->lean);
    d->radius = tl != 0 ? -d->v * d->v / (G_FT * d->G * tl) : INFINITY;
}

void yield_to_rider_in_the_way(rider* r, drive_tick* d)
{
    if (const rider* other = robot_rider_in_the_way(r, &d->M))
        d->vt = robot_speed_target(r, d->radius, &d->M, d->v, d->vt, other);
}

void choose_aim_point(const rider* r, drive_tick* d)
{
    const float* F = d->F;
    const robot_axes& M = d->M;
    const int i0 = d->i0;
    float* A = d->A;
    if (r->gates_passed < 1) {
        line_at(r, d->q + 4, A);
        return;
    }
    int k = i0 + 1;
    const int end = std::min(d->count, i0 + 7);
    for (; k < end; k++) {
        const line_point& p = point(r, k);
        float dd[3] = {p.x - F[0], 0.0f, p.z - F[2]};
        float ahead = -(dd[0] * M.row[2][0] + dd[2] * M.row[2][2]);
        float side = std::fabs(dd[0] * M.row[0][0] + dd[2] * M.row[0][2]);
        if (!(ahead > 0) || side > ahead / 8)
            break;
    }
    const int straight = k - (i0 + 1);
    const float s = clampf(float(20 - straight) / 17, 0, 1);
    d->K = 4 * s;
    d->rate *= s;
    if (d->tj >= 2) {
        line_at(r, d->q + (straight > 4 && std::fabs(d->lean) < PI / 8 ? 3.0f : 2.0f), A);
    } else {
        // As the jump nears, aim along the jump's own direction from here.
        const float f = clampf(2 * (2 - d->tj), 0, 1);
        const line_point &a = point(r, i0 + 3), &j0 = point(r, d->kj), &j3 = point(r, d->kj + 3);
        A[0] = a.x + f * ((F[0] + j3.x - j0.x) - a.x);
        A[1] = a.y + f * ((F[1] + j3.y - j0.y) - a.y);
        A[2] = a.z + f * ((F[2] + j3.z - j0.z) - a.z);
    }
}

void desired_lean(const rider* r, drive_tick* d)
{
    d->Rd = robot_line_side(r, d->A, d->radius, &d->M);
    d->wanted = std::atan(-d->v * d->v / (G_FT * d->G * d->Rd));
    d->lambda = d->wanted;
}

// Friction ahead: the points the bike is about to ride over, then where
// the front wheel will be in a quarter second.
void limit_lean_by_friction(rider* r, drive_tick* d)
{
    const terrain* t = track_terrain;
    if (!t || !t->heights)
        return;
    float probes[6][3];
    for (int j = 0; j < 5; j++)
        position_of(point(r, d->i0 + 4 - j), probes[j]);
    float W[3], Vw[3];
    copy(dBodyGetPosition(r->body[RIDER_BODY_FRONT_WHEEL]), W);
    copy(dBodyGetLinearVel(r->body[RIDER_BODY_FRONT_WHEEL]), Vw);
    for (int k = 0; k < 3; k++)
        probes[5][k] = W[k] + 0.25f * Vw[k];
    const float lean = d->lean;
    for (const float* p : probes) {
        float n[3];
        terrain_normal_at(t, p[0], p[2], n);
        dVector3 nl;
        dBodyVectorFromWorld(r->body[RIDER_BODY_FRAME], n[0], n[1], n[2], nl);
        float bank = std::atan2(float(nl[0]), float(nl[1]));
        float mu = t->friction_mu[terrain_tile_at(t, p[0], p[2])][0];
        float phi = std::min(std::atan(mu), 3 * PI / 8);
        d->lambda = clampf(d->lambda, lean - bank - phi, lean - bank + phi);
    }
    if (d->lambda != d->wanted) {
        d->vt = std::min(d->vt, std::sqrt(std::tan(std::fabs(d->lambda)) * d->G * std::fabs(d->Rd) * G_FT));
        r->grip_limit_tick = g_race.tick;
    }
}

void throttle_factor_from_slide(const rider* r, drive_tick* d)
{
    d->h = 1.0f;
    d->slide = 0.0f;
    if (r->front_contact.depth >= 0) {
        const float* pv = r->front_contact.point_velocity;
        d->slide = std::sqrt(dot(pv, pv));
        d->h = clampf((16 - d->slide) / 16, 0, 1);
    }
}

void ease_at_low_speed(drive_tick* d)
{
    if (d->v < 7.5f) {
        d->lambda = 0;
        d->h = 1;
    } else if (d->v < 10.0f) {
        const float f = clampf((d->v - 7.5f) * 0.4f, 0, 1);
        d->lambda *= f;
        d->h = 1 - (1 - d->h) * f;
    }
}

void approach_jump(const rider* r, drive_tick* d)
{
    if (!(d->tj < 3))
        return;
    const float f = clampf((3 - d->tj) / 2, 0, 1);
    d->h = d->h + (1 - d->h) * f;
    d->vt = d->vt + (std::max(d->v, std::fabs(point(r, d->i0).speed) + 2) - d->vt) * f;
    const float limit = PI / 2 - (7 * PI / 16) * f;
    d->lambda = clampf(d->lambda, -limit, limit);
    const float g = clampf((3 - d->tj) / 3, 0, 1);
    d->rate = d->rate + (PI / 8 - d->rate) * g;
}

// Back toward upright goes twice as fast.
void lean_command(drive_tick* d)
{
    const float lean = d->lean;
    d->e = (d->lambda - lean) * d->K;
    if ((lean >= 0 && d->e < 0) || (lean < 0 && d->e >= 0))
        d->rate *= 2;
    d->e = clampf(d->e, -d->rate, d->rate);
}

void steering_limits(rider* r, const drive_tick& d)
{
    const float f = clampf(std::fabs(d.e) / PI, 0, 1);
    rider_set_full_lock_speed(r, 1);
    rider_set_restricted_lock_speed(r, 50);
    rider_set_restricted_lock(r, (1 + 4 * f) * PI / 180);
}

void steering_input(rider* r, const drive_tick& d)
{
    float w[3];
    local_angular_velocity(r->body[RIDER_BODY_FRAME], w);
    const float b = clampf(d.e - w[2], -0.125f, 0.125f);
    const float servo = rider_steer_servo(r, rider_steer_slip_angle(r));
    float steer = servo;
    if (r->front_contact.depth > 0) {
        const float direct = 4 * (w[2] - (d.e - b));
        const float wd = clampf((4 - d.slide) / 4, 0, 1);
        steer = servo + (direct - servo) * wd;
    }
    rider_set_steering(r, clampf(steer, -1, 1));
}

// Right after the grip limited the lean the throttle may only rise slowly,
// otherwise it may only fall slowly.
void shape_throttle(rider* r, const drive_tick& d)
{
    const float shaped = d.h * r->throttle;
    float thr;
    if (float(g_race.tick - r->grip_limit_tick) * d.dt < 0.125f)
        thr = clampf(shaped, 0, r->robot_throttle + 1.0f / 32);
    else
        thr = clampf(shaped, r->robot_throttle - 1.0f / 32, 1);
    r->robot_throttle = thr;
    rider_set_throttle(r, clampf(thr, 0, 1));
}

}  // namespace

void robot_drive(rider* r)
{
    drive_tick d = {};
    d.dt = dtf();
    if (float(g_race.tick - r->advance_tick) * d.dt > 3.0f) {
        r->recovery = 3;
        return;
    }
    rider_set_dab(r, 0);
    take_bearings(r, &d);
    base_target_speed(r, &d);
    time_to_jump(r, &d);
    grip_from_load(r, &d);
    current_turn_radius(&d);
    yield_to_rider_in_the_way(r, &d);
    choose_aim_point(r, &d);
    desired_lean(r, &d);
    limit_lean_by_friction(r, &d);
    throttle_factor_from_slide(r, &d);
    ease_at_low_speed(&d);
    approach_jump(r, &d);
    lean_command(&d);
    steering_limits(r, d);
    steering_input(r, d);
    robot_steer_to(r, d.v, d.vt);
    shape_throttle(r, d);
}
