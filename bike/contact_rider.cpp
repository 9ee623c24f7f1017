#include "bike/contact_rider.h"

#include "bike/contact_set.h"
#include "bike/contact_wheel.h"
#include "bike/race_session.h"
#include "bike/rider.h"
#include "bike/rider_body.h"
#include "bike/rider_crash.h"
#include "core/shape.h"
#include "track/objgrid.h"
#include "track/track_globals.h"
#include "track/track_objects.h"

#include <cmath>
#include <vector>

namespace {

// Statues are looked for this far around the frame.
const float STATUE_REACH = 6.0f;
// Landing on the back faster than this knocks the rider out.
const float UPSIDE_DOWN_SPEED = 5.0f;
// And so does hitting a statue with the body faster than this.
const float HARD_HIT_SPEED = 20.0f;

const float IDENTITY[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};

// The statue lists of several grid cells merged, alternating between two
// lists so each merge reads one and writes the other; kept between calls
// so a step allocates nothing once they have grown.
std::vector<int> g_merge[2];

float speed2_of(const dReal* v)
{
    float x = float(v[0]), y = float(v[1]), z = float(v[2]);
    return x * x + y * y + z * z;
}

int part_terrain(rider* r, sphere_set* set, int body_index, const terrain* t)
{
    float position[3], rotation[9];
    contact_body_pose(r->body[body_index], position, rotation);
    return contact_shape_terrain(set, r->body[body_index], position, rotation, t);
}

// Whether the set placed at `position` comes near enough to the tyre for
// contact_wheel_shape to look closer.
bool tyre_near(const wheel_contact* wc, const sphere_set* shape, const float position[3])
{
    const dReal* p = dBodyGetPosition(wc->body);
    const float centre[3] = {float(p[0]), float(p[1]), float(p[2])};
    return contact_bounds_meet(position, centre, wc->tube_radius + wc->ring_radius + shape->bound);
}

// A terrain with no heights is no track: nothing to stand on.
bool terrain_loaded(const terrain* t)
{
    return t && t->heights && t->verts_per_side > 0;
}

// The cell's statue list, empty for a cell never made.
void cell_list(int column, int row, const int** list, int* count)
{
    const growable_array& cell = objgrid[column + OBJGRID_SIDE * row];
    *list = cell.element_size == int(sizeof(int)) ? static_cast<const int*>(cell.data) : nullptr;
    *count = *list ? cell.count : 0;
}

// Two ascending lists into one, an entry in both copied once.
void merge_into(std::vector<int>& out, const int* a, int na, const int* b, int nb)
{
    out.clear();
    int i = 0, j = 0;
    while (i < na && j < nb) {
        if (a[i] < b[j]) {
            out.push_back(a[i++]);
        } else if (b[j] < a[i]) {
            out.push_back(b[j++]);
        } else {
            out.push_back(a[i++]);
            j++;
        }
    }
    out.insert(out.end(), a + i, a + na);
    out.insert(out.end(), b + j, b + nb);
}

// How far along any axis from the frame's position a part of the rider
// reaches with its bound in the statue test: a wheel with its tyre, a part
// with its set's bound. Not a number when a position is not.
float statue_test_reach(const rider* r, const float frame[3])
{
    float reach = 0.0f;
    auto widen = [&](dBodyID body, float extent) {
        const dReal* p = dBodyGetPosition(body);
        for (int k = 0; k < 3; k++) {
            float d = std::fabs(float(p[k]) - frame[k]) + extent;
            if (!(d <= reach))
                reach = d;
        }
    };
    for (const wheel_contact* w : {&r->front_contact, &r->rear_contact})
        widen(w->body, std::fabs(w->ring_radius) + std::fabs(w->tube_radius));
    const sphere_set* sets[] = {r->frame_shape, r->fork_upper_shape, r->fork_lower_shape, r->swingarm_shape,
                                r->rider_shape};
    const int bodies[] = {RIDER_BODY_FRAME, RIDER_BODY_FORK_UPPER, RIDER_BODY_FORK_LOWER, RIDER_BODY_SWINGARM,
                          RIDER_BODY_RIDER};
    for (int k = 0; k < 5; k++)
        if (sets[k])
            widen(r->body[bodies[k]], std::fabs(sets[k]->bound));
    return reach;
}

// Whether the statue stands further along some axis from every part than
// the part's bound and its own together, beyond the rounding of the sums:
// then each part's test in contact_rider_object finds the bounds apart and
// does nothing at all.
bool statue_out_of_reach(const float frame[3], float reach, const float position[3], float bound)
{
    const float far = reach + std::fabs(bound);
    for (int k = 0; k < 3; k++) {
        const float slack = 1.0f / 64 + (std::fabs(frame[k]) + std::fabs(position[k]) + far) * 1e-6f;
        if (std::fabs(position[k] - frame[k]) > far + slack)
            return true;
    }
    return false;
}

}  // namespace

float contact_rider_grip(const rider* r)
{
    if (!(r->options2 & RIDER_OPT_ARCADE))
        return 1.0f;
    float lean = rider_lean_angle(r->body[RIDER_BODY_FRAME]);
    float g = 4.0f * std::fabs(lean) / float(M_PI);
    g = !(g > 0.0f) ? 0.0f : (g > 1.0f ? 1.0f : g);
    return 1.0f - 0.375f * g;
}

int contact_rider_terrain(rider* r)
{
    const terrain* t = track_terrain;
    if (!terrain_loaded(t))
        return 0;
    float grip = contact_rider_grip(r);
    int w = contact_wheel_terrain(t, &r->front_contact, grip);
    w |= contact_wheel_terrain(t, &r->rear_contact, grip);
    if (r->frame_shape)
        w |= part_terrain(r, r->frame_shape, RIDER_BODY_FRAME, t);

    int h = 0;
    if (r->fork_upper_shape)
        h = part_terrain(r, r->fork_upper_shape, RIDER_BODY_FORK_UPPER, t);
    if (r->fork_lower_shape)
        h |= part_terrain(r, r->fork_lower_shape, RIDER_BODY_FORK_LOWER, t);
    if (r->swingarm_shape)
        h |= part_terrain(r, r->swingarm_shape, RIDER_BODY_SWINGARM, t);
    if (r->rider_shape && part_terrain(r, r->rider_shape, RIDER_BODY_RIDER, t)) {
        h |= 1;
        dBodyID body = r->body[RIDER_BODY_RIDER];
        // The y part of the body's own up axis: below 0 he lies on his back.
        const dReal* m = dBodyGetRotation(body);
        bool upside_down = m[4 * 1 + 1] < 0;
        if (upside_down && speed2_of(dBodyGetLinearVel(body)) > UPSIDE_DOWN_SPEED * UPSIDE_DOWN_SPEED &&
            r->crash_counter < 1)
            rider_crash(r);
    }
    if (h && r->down == 0)
        r->down = 1;
    return w | h;
}

int contact_remote_rider_none(rider*)
{
    return 0;
}

int contact_rider_shape(rider* r, sphere_set* shape, dBodyID body, const float position[3], const float rotation[9],
                        int mode, int guard)
{
    // The posed form reads the bodies of the five sets only.
    float positions[RIDER_BODIES][3], rotations[RIDER_BODIES][9];
    for (int b :
         {RIDER_BODY_FRAME, RIDER_BODY_FORK_UPPER, RIDER_BODY_FORK_LOWER, RIDER_BODY_SWINGARM, RIDER_BODY_RIDER})
        contact_body_pose(r->body[b], positions[b], rotations[b]);
    return contact_rider_shape_posed(r, positions, rotations, CONTACT_PART_ALL, shape, body, position, rotation, mode,
                                     guard);
}

int contact_rider_shape_posed(rider* r, const float (*part_positions)[3], const float (*part_rotations)[9], int tested,
                              sphere_set* shape, dBodyID body, const float position[3], const float rotation[9],
                              int mode, int guard)
{
    int front_mode = guard ? CONTACT_MODE_DETECT : mode;
    int bits = 0;
    if ((tested & CONTACT_PART_FRONT_WHEEL) && tyre_near(&r->front_contact, shape, position) &&
        contact_wheel_shape(shape, body, position, rotation, &r->front_contact, front_mode))
        bits |= CONTACT_PART_FRONT_WHEEL;
    if ((tested & CONTACT_PART_REAR_WHEEL) && tyre_near(&r->rear_contact, shape, position) &&
        contact_wheel_shape(shape, body, position, rotation, &r->rear_contact, mode))
        bits |= CONTACT_PART_REAR_WHEEL;

    struct part {
        sphere_set* set;
        int body;
        int mode;
        int bit;
    };
    const part parts[] = {
        {r->frame_shape, RIDER_BODY_FRAME, mode, CONTACT_PART_FRAME},
        {r->fork_upper_shape, RIDER_BODY_FORK_UPPER, front_mode, CONTACT_PART_FORK_UPPER},
        {r->fork_lower_shape, RIDER_BODY_FORK_LOWER, front_mode, CONTACT_PART_FORK_LOWER},
        {r->swingarm_shape, RIDER_BODY_SWINGARM, mode, CONTACT_PART_SWINGARM},
        {r->rider_shape, RIDER_BODY_RIDER, mode, CONTACT_PART_RIDER},
    };
    for (const part& p : parts) {
        if (!(tested & p.bit) || !p.set ||
            !contact_bounds_meet(part_positions[p.body], position, p.set->bound + shape->bound))
            continue;
        if (contact_shape_shape(p.set, r->body[p.body], part_positions[p.body], part_rotations[p.body], shape, body,
                                position, rotation, p.mode))
            bits |= p.bit;
    }
    return bits;
}

int contact_rider_object(rider* r, sphere_set* shape, dBodyID body, const float position[3], const float rotation[9])
{
    int bits = contact_rider_shape(r, shape, body, position, rotation, CONTACT_MODE_JOINT, 0);
    if ((bits & CONTACT_PART_RIDER) && r->crash_counter == 0) {
        const dReal* v = dBodyGetLinearVel(r->body[RIDER_BODY_RIDER]);
        dReal rel[3] = {v[0], v[1], v[2]};
        if (body) {
            const dReal* u = dBodyGetLinearVel(body);
            for (int k = 0; k < 3; k++)
                rel[k] -= u[k];
        }
        if (speed2_of(rel) > HARD_HIT_SPEED * HARD_HIT_SPEED && r->crash_counter < 1)
            rider_crash(r);
    }
    return bits;
}

int contact_rider_track(rider* r)
{
    contact_rider_terrain(r);
    if (!terrain_loaded(track_terrain))
        return 0;

    const dReal* p = dBodyGetPosition(r->body[RIDER_BODY_FRAME]);
    float x = float(p[0]), z = float(p[2]);
    int x0 = objgrid_cell(x - STATUE_REACH), x1 = objgrid_cell(x + STATUE_REACH);
    int z0 = objgrid_cell(z - STATUE_REACH), z1 = objgrid_cell(z + STATUE_REACH);

    const int* list;
    int count;
    if (x0 == x1 && z0 == z1) {
        cell_list(x0, z0, &list, &count);
    } else {
        int from = 0;
        g_merge[from].clear();
        for (int row = z0; row <= z1; row++)
            for (int column = x0; column <= x1; column++) {
                const int* cell;
                int n;
                cell_list(column, row, &cell, &n);
                std::vector<int>& in = g_merge[from];
                std::vector<int>& out = g_merge[1 - from];
                merge_into(out, in.data(), int(in.size()), cell, n);
                from = 1 - from;
            }
        list = g_merge[from].data();
        count = int(g_merge[from].size());
    }

    const float frame[3] = {x, float(p[1]), z};
    const float reach = count > 0 ? statue_test_reach(r, frame) : 0.0f;
    int result = 0;
    for (int k = 0; k < count; k++) {
        int index = list[k];
        if (index < 0 || index >= track_statues.count)
            continue;
        statue* s = static_cast<statue*>(truv_array_at(&track_statues, index));
        if (!s->shape)
            continue;
        const float position[3] = {s->x, s->y, s->z};
        if (statue_out_of_reach(frame, reach, position, s->shape->bound)) {
            result = 0;
            continue;
        }
        // A statue that spins to face the camera collides as it stands.
        const float* rotation = s->spin != 0.0f ? IDENTITY : s->orientation;
        result = contact_rider_object(r, s->shape, nullptr, position, rotation);
        if (result)
            s->contact_tick = g_race.tick;
    }
    return result;
}
