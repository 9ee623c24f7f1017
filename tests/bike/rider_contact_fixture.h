// Riders of a generated bike on a flat in-memory track, for the contact
// tests: the track's terrain points at the fixture's ground (heights 0,
// 256 ft square, grid lines of the statue grid at 32 + 24 k), statues are
// added through the track's own lists, and a test post shape ("@post.shp",
// one sphere of radius 0.5 at its origin) lies in the data folder.
#pragma once

#include "bike/contact_set.h"
#include "bike/race_session.h"
#include "bike/rider.h"
#include "core/font.h"
#include "core/fs_paths_test.h"
#include "core/game_globals.h"
#include "core/shape.h"
#include "physics_fixture.h"
#include "qv_test.h"
#include "terrain_fixture.h"
#include "tests/core/generated_data.h"
#include "tests/core/gl_test_context.h"
#include "track/objgrid.h"
#include "track/track_globals.h"
#include "track/track_objects.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

// The bike the contact tests ride.
inline const char* CONTACT_BIKE = "crf450(2013)";
// The middle of the ground, on grid lines in x and z.
const float MID = 128.0f;

class RiderContact : public ::testing::Test {
protected:
    test_terrain ground{5, 4.0f, 0.0f};
    terrain* saved_terrain = nullptr;
    std::vector<rider*> riders;

    static void SetUpTestSuite()
    {
        if (!gl_test_window())
            return;
        install_generated_data();
        qv_test_write_file(std::string(std::getenv("QV_HOME")) + "/post.shp", "1\n0 0 0 0.5 0.7 8000 300\n");
        fs_reset_for_tests();
        font_load_all();
    }
    void SetUp() override
    {
        REQUIRE_GL();
        g_settings.step_length = 1.0 / 128;
        saved_terrain = track_terrain;
        track_terrain = ground.t.get();
        track_objects_create();
        g_race.tick = 100;
    }
    void TearDown() override
    {
        dJointGroupEmpty(contact_joint_group);
        for (rider* r : riders)
            rider_free(r);
        track_objects_free();
        track_terrain = saved_terrain;
        std::fill(knockout_table, knockout_table + KNOCKOUT_ENTRIES, 0);
    }

    // How far a wheel's tyre reaches below the bike's own origin at rest.
    static float tyre_bottom(const bike_wheel& w) { return w.centre[1] - w.ring_radius - w.tube_radius; }

    // A rider at rest with its frame's centre over (x, z) and its lower
    // tyre sunk `sink` ft into the ground.
    rider* rider_at(float x, float z, float sink = 0.05f)
    {
        rider* r = rider_create(CONTACT_BIKE, int(riders.size()), "7", nullptr, nullptr, nullptr, nullptr);
        riders.push_back(r);
        const bike_info& b = r->bike;
        float bottom = std::min(tyre_bottom(b.front_wheel), tyre_bottom(b.rear_wheel));
        rider_translate(r, x - b.frame_centre[0], -bottom - sink, z - b.frame_centre[2]);
        return r;
    }

    static float lowest_point(rider* r, sphere_set* set, int body)
    {
        float p[3], rot[9];
        contact_body_pose(r->body[body], p, rot);
        contact_shape_place(set, p, rot);
        float low = 1e30f;
        for (int i = 0; i < set->count; i++)
            low = std::min(low, set->spheres[i].y - set->spheres[i].radius);
        return low;
    }

    static void world_point(rider* r, int body, float out[3])
    {
        const dReal* p = dBodyGetPosition(r->body[body]);
        for (int k = 0; k < 3; k++)
            out[k] = float(p[k]);
    }
};

// The contact joints on a body whose other side is `other` (null = the
// static world).
inline int contacts_between(dBodyID body, dBodyID other)
{
    int n = 0;
    for (int i = 0; i < dBodyGetNumJoints(body); i++) {
        dJointID j = dBodyGetJoint(body, i);
        if (dJointGetType(j) != dJointTypeContact)
            continue;
        dBodyID b0 = dJointGetBody(j, 0), b1 = dJointGetBody(j, 1);
        if ((b0 == body && b1 == other) || (b1 == body && b0 == other))
            n++;
    }
    return n;
}

inline int contacts_on(dBodyID body)
{
    int n = 0;
    for (int i = 0; i < dBodyGetNumJoints(body); i++)
        n += dJointGetType(dBodyGetJoint(body, i)) == dJointTypeContact;
    return n;
}
