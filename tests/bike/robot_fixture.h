// A robot without a bike model for the robot tests: the bare rider record
// with its frame and wheel bodies (no joints), its arrays, and a line of
// points laid in code.
#pragma once

#include "bike/race_session.h"
#include "bike/rider.h"
#include "course_fixture.h"
#include "physics_fixture.h"

#include <ode/ode.h>

#include <vector>

struct robot_deleter {
    void operator()(rider* r) const
    {
        truv_array_free(&r->path[0]);
        truv_array_free(&r->path[1]);
        rider_deleter()(r);
    }
};
using robot_ptr = std::unique_ptr<rider, robot_deleter>;

// At rest at (x, 1, z), facing -z; the wheels 2 ft ahead and behind.
inline robot_ptr bare_robot(float x = 0, float z = 0)
{
    robot_ptr r(bare_rider().release());
    truv_array_init(&r->path[0], sizeof(line_point));
    truv_array_init(&r->path[1], sizeof(line_point));
    r->body[RIDER_BODY_FRAME] = dBodyCreate(physics_world);
    r->body[RIDER_BODY_FRONT_WHEEL] = dBodyCreate(physics_world);
    r->body[RIDER_BODY_REAR_WHEEL] = dBodyCreate(physics_world);
    dBodySetPosition(r->body[RIDER_BODY_FRAME], x, 1, z);
    dBodySetPosition(r->body[RIDER_BODY_FRONT_WHEEL], x, 1, z - 2);
    dBodySetPosition(r->body[RIDER_BODY_REAR_WHEEL], x, 1, z + 2);
    r->total_mass = 10;
    r->grip_limit_tick = RIDER_NO_TICK;
    return r;
}

inline void place_robot(rider* r, float x, float z)
{
    dBodySetPosition(r->body[RIDER_BODY_FRAME], x, 1, z);
    dBodySetPosition(r->body[RIDER_BODY_FRONT_WHEEL], x, 1, z - 2);
    dBodySetPosition(r->body[RIDER_BODY_REAR_WHEEL], x, 1, z + 2);
}

inline void set_velocity(rider* r, float vx, float vy, float vz)
{
    for (int b : {RIDER_BODY_FRAME, RIDER_BODY_FRONT_WHEEL, RIDER_BODY_REAR_WHEEL})
        dBodySetLinearVel(r->body[b], vx, vy, vz);
}

inline void set_own_line(rider* r, const std::vector<line_point>& points)
{
    r->robot_line.count = 0;
    for (const line_point& p : points)
        truv_array_append(&r->robot_line, &p);
}

inline line_point* own_line(rider* r)
{
    return static_cast<line_point*>(r->robot_line.data);
}

// n points from (x, 1, z0), `step` ft apart along -z, at the speed.
inline std::vector<line_point> straight_points(int n, float x, float z0, float step = 8.0f, float speed = 30.0f)
{
    std::vector<line_point> out;
    for (int k = 0; k < n; k++)
        out.push_back({x, 1.0f, z0 - step * float(k), speed, 0.0f});
    return out;
}

// A stored line in the slot.
inline void store_line(line_slot* slot, const std::vector<line_point>& points, int32_t id)
{
    lines_slot_clear(slot);
    slot->points = static_cast<line_point*>(std::malloc(sizeof(line_point) * points.size()));
    std::copy(points.begin(), points.end(), slot->points);
    slot->point_count = int32_t(points.size());
    slot->ticks1 = 500;
    slot->ticks2 = 1000;
    slot->id = id;
}
