// A rider of the generated bike on ground the test shapes (flat, sloped or
// a ramp), stepped in the order of a race step: contacts with the track,
// one world step, the contact joint group emptied, the rider's own step,
// then the race tick. Riders are freed after each test.
#pragma once

#include "bike/contact_rider.h"
#include "bike/physics_world.h"
#include "bike/race_session.h"
#include "bike/rider.h"
#include "bike/rider_body.h"
#include "bike/rider_controls.h"
#include "bike/rider_step.h"
#include "core/font.h"
#include "core/fs_paths_test.h"
#include "core/game_globals.h"
#include "physics_fixture.h"
#include "qv_test.h"
#include "terrain_fixture.h"
#include "tests/core/generated_data.h"
#include "tests/core/gl_test_context.h"
#include "track/track_globals.h"
#include "track/track_objects.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

inline const char* RIDE_BIKE = "crf450(2013)";

// Ground shapes, by height at (x, z).
enum ride_ground { GROUND_FLAT, GROUND_SLOPE, GROUND_RAMP };

class Ride : public ::testing::Test {
public:
    // 1024 ft square, cells of 8 ft.
    test_terrain ground{6, 8.0f, 0.0f};
    terrain* saved_terrain = nullptr;
    std::vector<rider*> riders;

    static void SetUpTestSuite()
    {
        if (!gl_test_window())
            return;
        install_generated_data();
        fs_reset_for_tests();
        font_load_all();
    }
    void SetUp() override
    {
        REQUIRE_GL();
        g_settings.step_length = 1.0 / 128;
        ground.t->friction_mu[0][0] = 1.0f;
        saved_terrain = track_terrain;
        track_terrain = ground.t.get();
        track_objects_create();
        g_race.tick = 0;
        g_race.start_tick = 0;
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

    // Heights along z: a slope rises toward -z (uphill ahead of a bike at
    // rest) by `grade`; a ramp is flat with a rise of `grade` between z = 400
    // and z = 440 that ends in a sheer drop.
    void shape(ride_ground g, float grade)
    {
        const float cell = ground.t->cell_size;
        for (int j = 0; j < ground.V; j++)
            for (int i = 0; i < ground.V; i++) {
                float z = j * cell, h = 0;
                if (g == GROUND_SLOPE)
                    h = (1024.0f - z) * grade;
                else if (g == GROUND_RAMP && z >= 400 && z <= 440)
                    h = (440 - z) * grade;
                ground.set(i, j, h);
            }
    }

    float height(float x, float z) { return terrain_height_at(track_terrain, x, z); }

    static float tyre_bottom(const bike_wheel& w) { return w.centre[1] - w.ring_radius - w.tube_radius; }

    // A rider at rest with its frame's centre over (x, z), its tyres just on
    // the ground (at `lift` ft above it), auto dab and auto shift off.
    rider* rider_at(float x, float z, float lift = 0.0f) { return place(new_rider(), x, z, lift); }
    rider* new_rider()
    {
        rider* r = rider_create(RIDE_BIKE, int(riders.size()), "7", nullptr, nullptr, nullptr, nullptr);
        riders.push_back(r);
        return r;
    }
    // Moves a rider in its rest pose (or turned about the origin) there.
    rider* place(rider* r, float x, float z, float lift = 0.0f)
    {
        const bike_info& b = r->bike;
        float bottom = std::min(tyre_bottom(b.front_wheel), tyre_bottom(b.rear_wheel));
        float h = std::max(height(x, z + b.rear_wheel.centre[2] - b.frame_centre[2]),
                           height(x, z + b.front_wheel.centre[2] - b.frame_centre[2]));
        rider_translate(r, x - b.frame_centre[0], h - bottom + lift - 0.02f, z - b.frame_centre[2]);
        rider_set_auto_dab(r, 0);
        rider_set_auto_shift(r, 0);
        return r;
    }

    // One race step for every rider.
    void tick()
    {
        for (rider* r : riders)
            contact_rider_track(r);
        dWorldStep(physics_world, g_settings.step_length);
        dJointGroupEmpty(contact_joint_group);
        for (rider* r : riders)
            rider_step(r, 1);
        g_race.tick++;
    }
    void run(int ticks)
    {
        for (int i = 0; i < ticks; i++)
            tick();
    }

    static float speed(const rider* r, int body = RIDER_BODY_FRAME)
    {
        const dReal* v = dBodyGetLinearVel(r->body[body]);
        return float(std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]));
    }
    static float lean(const rider* r) { return rider_lean_angle(r->body[RIDER_BODY_FRAME]); }
    static float heading_x(const rider* r)
    {
        dVector3 f;
        dBodyVectorToWorld(r->body[RIDER_BODY_FRAME], 0, 0, -1, f);
        return float(f[0]);
    }
    static const dReal* pos(const rider* r, int body = RIDER_BODY_FRAME) { return dBodyGetPosition(r->body[body]); }
    static float up_y(const rider* r)
    {
        dVector3 u;
        dBodyVectorToWorld(r->body[RIDER_BODY_FRAME], 0, 1, 0, u);
        return float(u[1]);
    }
};
