// The terrain dozer headless on an in-memory terrain: its bodies and hinges,
// the blade tilt, the soil's walk, the four blade modes standing still, the
// mended cases (an endless walk, a chassis on end), a frozen terrain, and a
// pass driven through the physics world, with pictures of the ground before
// and after.
#include "bike/physics_world.h"
#include "core/game_globals.h"
#include "editor/ed_dozer.h"
#include "ground_picture.h"
#include "tests/track/grid_terrain.h"
#include "track/tile_types.h"
#include "track/track_globals.h"
#include "track/track_lighting.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

const float GROUND = 10.0f;

class EdDozer : public ::testing::Test {
protected:
    // Levels 6, one-foot cells: 128 ft square, tiles of 2 ft.
    grid_terrain g{6, 1.0f};
    terrain* t = g.t.get();
    terrain* saved_terrain = nullptr;
    ed_dozer* d = nullptr;

    static void SetUpTestSuite() { physics_world_create(); }
    static void TearDownTestSuite() { physics_world_destroy(); }

    void SetUp() override
    {
        g_settings.ground_min_level = 0;
        g_settings.step_length = 1.0 / 128.0;
        track_lighting_defaults();
        saved_terrain = track_terrain;
        track_terrain = t;
        std::fill(g.heights.begin(), g.heights.end(), GROUND);
        t->min_height = t->max_height = GROUND;
        // Ground 0 the dozer lays, 1 the grass it works on; no transitions.
        t->tile_count = 2;
        t->tile_code[0] = terrain_tile_code(0, 0, 0);
        t->tile_code[1] = terrain_tile_code(1, 1, 0);
        std::fill(g.tilemap.begin(), g.tilemap.end(), 1);
        d = ed_dozer_create();
        ed_dozer_place(d);
    }

    void TearDown() override
    {
        dJointGroupEmpty(contact_joint_group);
        ed_dozer_destroy(d);
        track_terrain = saved_terrain;
    }

    // The chassis over (x, z) on the flat ground, blade ahead toward -z.
    void stand_at(float x, float z) { ed_dozer_translate(d, x, GROUND, z); }

    // One blade step without a world step: the contacts go again.
    void blade()
    {
        ed_dozer_blade_step(d);
        dJointGroupEmpty(contact_joint_group);
    }

    double volume() const
    {
        double sum = 0;
        for (float h : g.heights)
            sum += h;
        return sum;
    }

    int v() const { return g.v(); }
};

TEST_F(EdDozer, BodiesHingesAndThePlacedPose)
{
    const dReal* c = dBodyGetPosition(d->chassis);
    EXPECT_DOUBLE_EQ(c[1], 2.0);
    EXPECT_EQ(ed_dozer_chassis(d), d->chassis);
    for (int w = 0; w < 8; w++) {
        SCOPED_TRACE(w);
        const dReal* p = dBodyGetPosition(d->wheels[w]);
        EXPECT_DOUBLE_EQ(p[0], (w & 1) ? 5.0 : -5.0);
        EXPECT_DOUBLE_EQ(p[1], 1.0);
        EXPECT_NEAR(p[2], (w / 2 / 3.0 - 0.5) * 10.0, 1e-12);
        EXPECT_EQ(dJointGetBody(d->hinges[w], 0), d->chassis);
        EXPECT_EQ(dJointGetBody(d->hinges[w], 1), d->wheels[w]);
        dVector3 anchor, axis;
        dJointGetHingeAnchor(d->hinges[w], anchor);
        dJointGetHingeAxis(d->hinges[w], axis);
        EXPECT_NEAR(anchor[2], p[2], 1e-9);
        EXPECT_NEAR(axis[0], 1.0, 1e-12);
        EXPECT_DOUBLE_EQ(dJointGetHingeParam(d->hinges[w], dParamFMax), 10000.0);
        dMass m;
        dBodyGetMass(d->wheels[w], &m);
        EXPECT_DOUBLE_EQ(m.mass, 1.25);
    }
    dMass m;
    dBodyGetMass(d->chassis, &m);
    EXPECT_DOUBLE_EQ(m.mass, 7.8125);

    // Turning: the right wheels faster, the left ones slower.
    ed_dozer_set_turn(d, 2);
    ed_dozer_drive(d, 10);
    EXPECT_DOUBLE_EQ(dJointGetHingeParam(d->hinges[0], dParamVel), 8.0);
    EXPECT_DOUBLE_EQ(dJointGetHingeParam(d->hinges[1], dParamVel), 12.0);

    // Moved, spun and placed again: the start pose at rest.
    ed_dozer_translate(d, 3, 4, 5);
    EXPECT_DOUBLE_EQ(dBodyGetPosition(d->wheels[7])[0], 8.0);
    EXPECT_DOUBLE_EQ(dBodyGetPosition(d->chassis)[1], 6.0);
    dBodySetAngularVel(d->chassis, 1, 2, 3);
    ed_dozer_set_tilt_target(d, -0.25f);
    ed_dozer_set_tilt_rate(d, 1);
    ed_dozer_set_mode(d, 3);
    ed_dozer_place(d);
    EXPECT_DOUBLE_EQ(dBodyGetPosition(d->chassis)[1], 2.0);
    EXPECT_DOUBLE_EQ(dBodyGetAngularVel(d->chassis)[2], 0.0);
    EXPECT_EQ(d->turn_rate, 0.0f);
    EXPECT_EQ(d->blade_tilt, 0.5f);
    EXPECT_EQ(d->tilt_target, 0.5f);
    EXPECT_EQ(d->tilt_rate, 0.0f);
    EXPECT_EQ(d->blade_mode, 0);
}

TEST_F(EdDozer, TiltStep)
{
    // At 28 ft/s one step drives 28/128 ft: f = 28/128 x target / 7.
    struct tilt_case {
        const char* what;
        float tilt, target, rate, speed, expected;
    } cases[] = {
        {"half of f toward the target", 0.0f, 0.5f, 0, 28, 0.5f * 0.015625f},
        {"not past the target", 0.498f, 0.5f, 0, 28, 0.5f},
        {"toward a target below", 0.0f, -0.5f, 0, 28, -0.5f * 0.015625f},
        {"standing still: no change", 0.2f, 0.5f, 0, 0, 0.2f},
        {"a manual rate on top", 0.0f, 0.5f, 2, 28, 0.5f * 0.015625f + 2.0f / 128},
        {"held to 1", 0.999f, 1.0f, 128, 0, 1.0f},
        {"held to -1", -0.999f, -1.0f, -128, 0, -1.0f},
    };
    for (const tilt_case& c : cases) {
        SCOPED_TRACE(c.what);
        d->blade_tilt = c.tilt;
        ed_dozer_set_tilt_target(d, c.target);
        ed_dozer_set_tilt_rate(d, c.rate);
        dBodySetLinearVel(d->chassis, 0, 0, -c.speed);
        ed_dozer_tilt_step(d);
        EXPECT_NEAR(d->blade_tilt, c.expected, 1e-6f);
    }
}

TEST_F(EdDozer, SoilComesToRestOnSlopesOfAtMostOneHalf)
{
    struct soil_case {
        const char* what;
        float slope;  // height change per cell toward +x and toward +z
        int i, j;
        float dx, dz, amount;
        int skip;
        std::vector<std::vector<int>> raised;  // {i, j} in order
        float top;                             // height of the last raised cell above the ground there
    } cases[] = {
        {"on the flat: half a foot a cell, z on a tie",
         0,
         10,
         10,
         1,
         1,
         3,
         0,
         {{10, 10}, {10, 11}, {10, 12}, {10, 13}, {10, 14}, {10, 15}},
         0.5f},
        {"the first cell skipped", 0, 10, 10, 1, 1, 1.2f, 1, {{10, 11}, {10, 12}, {10, 13}}, 0.2f},
        {"toward low x and z", 0, 20, 20, -1, -1, 1, 0, {{20, 20}, {20, 19}}, 0.5f},
        {"a little: it stays where it fell", 0, 10, 10, 1, 1, 0.3f, 0, {{10, 10}}, 0.3f},
        {"up a steep slope: it stays", 2, 10, 10, 1, 1, 1, 0, {{10, 10}}, 1.0f},
    };
    for (const soil_case& c : cases) {
        SCOPED_TRACE(c.what);
        for (int j = 0; j < v(); j++)
            for (int i = 0; i < v(); i++)
                g.h(i, j) = GROUND + c.slope * (i + j);
        std::vector<float> before = g.heights;
        ed_dozer_push_soil(t, c.i, c.j, c.dx, c.dz, c.amount, c.skip);
        double added = 0;
        std::vector<std::vector<int>> raised;
        for (int j = 0; j < v(); j++)
            for (int i = 0; i < v(); i++) {
                float rise = g.h(i, j) - before[size_t(j) * v() + i];
                added += rise;
                if (rise > 0)
                    raised.push_back({i, j});
            }
        EXPECT_NEAR(added, c.amount, 1e-4) << "nothing lost, nothing made";
        std::sort(raised.begin(), raised.end());
        std::vector<std::vector<int>> expected = c.raised;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(raised, expected);
        const std::vector<int>& last = c.raised.back();
        EXPECT_NEAR(g.h(last[0], last[1]) - before[size_t(last[1]) * v() + last[0]], c.top, 1e-5f);
    }
}

TEST_F(EdDozer, SoilStopsAtTheEdgeAndAfterABoundedWalk)
{
    // Downhill toward +x all the way: the soil slides to the edge and stays
    // there, whatever its amount.
    for (int j = 0; j < v(); j++)
        for (int i = 0; i < v(); i++)
            g.h(i, j) = 100.0f - 2.0f * i;
    std::vector<float> before = g.heights;
    ed_dozer_push_soil(t, 5, 30, 1, 0.2f, 4, 1);
    EXPECT_NEAR(g.h(v() - 1, 30) - before[size_t(30) * v() + v() - 1], 4.0f, 1e-4f);
    // A mountain of soil on the flat walks its half-foot steps to the edge
    // and leaves the rest there.
    std::fill(g.heights.begin(), g.heights.end(), GROUND);
    ed_dozer_push_soil(t, 60, 60, 1, 1, 1e6f, 0);
    EXPECT_NEAR(volume() - double(GROUND) * v() * v(), 1e6, 1.0);
    EXPECT_GT(g.h(60, v() - 1), 1e5f);
    // From the edge itself, outward: it stays on the edge cell.
    std::fill(g.heights.begin(), g.heights.end(), GROUND);
    ed_dozer_push_soil(t, v() - 1, v() - 1, 1, 1, 2, 0);
    EXPECT_FLOAT_EQ(g.h(v() - 1, v() - 1), GROUND + 2);
    // Outside the grid nothing happens.
    ed_dozer_push_soil(t, -1, 5, 1, 1, 2, 0);
    ed_dozer_push_soil(t, 5, v(), 1, 1, 2, 0);
    EXPECT_NEAR(volume() - double(GROUND) * v() * v(), 2.0, 1e-3);
}

TEST_F(EdDozer, CutRemovesWhatTheBladeTakes)
{
    stand_at(64, 64);
    d->blade_tilt = -0.5f;  // the blade 3 ft into the ground
    ed_dozer_set_mode(d, 1);
    std::vector<float> before = g.heights;
    int version = t->height_version;
    blade();
    double removed = 0;
    int cut = 0;
    for (int j = 0; j < v(); j++)
        for (int i = 0; i < v(); i++) {
            float was = before[size_t(j) * v() + i], now = g.h(i, j);
            EXPECT_LE(now, was) << i << ", " << j << ": a cut only lowers";
            if (now < was) {
                cut++;
                removed += was - now;
                // Ahead of the chassis (toward -z), across the 12 ft blade.
                EXPECT_GE(i, 64 - 8);
                EXPECT_LE(i, 64 + 8);
                EXPECT_LT(j, 64 - 2);
                EXPECT_EQ(g.tilemap[(j / 2) * 64 + i / 2], 0) << "the worked tile is dirt";
            }
        }
    EXPECT_GT(cut, 40);
    EXPECT_NEAR(volume(), double(GROUND) * v() * v() - removed, 1e-2) << "the soil is gone";
    EXPECT_GT(removed, 20.0);
    EXPECT_EQ(t->height_version, version + 1);
    EXPECT_EQ(t->modified, 1);
    EXPECT_LT(t->min_height, GROUND - 2);
}

TEST_F(EdDozer, CutAndPushMovesTheSameVolumeAway)
{
    stand_at(64, 64);
    d->blade_tilt = -0.5f;
    std::vector<float> before = g.heights;
    // Where the blade takes soil: a cut alone from the same pose.
    ed_dozer_set_mode(d, 1);
    blade();
    std::vector<bool> taken(before.size());
    for (size_t k = 0; k < before.size(); k++)
        taken[k] = g.heights[k] < before[k];
    g.heights = before;
    t->heights = g.heights.data();
    ed_dozer_set_mode(d, 0);
    blade();
    double removed = 0, added = 0;
    int raised = 0;
    for (int j = 0; j < v(); j++)
        for (int i = 0; i < v(); i++) {
            float rise = g.h(i, j) - before[size_t(j) * v() + i];
            if (rise < 0)
                removed -= rise;
            if (rise > 0) {
                added += rise;
                raised++;
                // Beyond the blade the heap rests: some cell beside it,
                // also beyond the blade, at most half a foot lower.
                if (taken[size_t(j) * v() + i])
                    continue;
                float lowest = g.h(i, j);
                for (int k = 0; k < 4; k++) {
                    int ni = i + (k == 0) - (k == 1), nj = j + (k == 2) - (k == 3);
                    if (ni >= 0 && nj >= 0 && ni < v() && nj < v() && !taken[size_t(nj) * v() + ni])
                        lowest = std::min(lowest, g.h(ni, nj));
                }
                EXPECT_LE(g.h(i, j) - lowest, 0.5f + 1e-4f) << i << ", " << j;
            }
        }
    EXPECT_GT(removed, 20.0);
    EXPECT_GT(raised, 10);
    EXPECT_NEAR(volume(), double(GROUND) * v() * v(), 1e-2) << "moved, not lost";
    EXPECT_GT(t->max_height, GROUND);
}

TEST_F(EdDozer, FillRaisesTheGroundUpToTheBlade)
{
    stand_at(64, 64);
    d->blade_tilt = 0.5f;  // the blade 3 ft above the ground
    ed_dozer_set_mode(d, 2);
    std::vector<float> before = g.heights;
    blade();
    double added = 0;
    for (size_t k = 0; k < before.size(); k++) {
        EXPECT_GE(g.heights[k], before[k]) << k;
        added += g.heights[k] - before[k];
    }
    EXPECT_GT(added, 12.0);
    // A second step over filled ground adds only what is still below the
    // blade, and nothing above it stays under it.
    blade();
    float blade_y = GROUND + 7.0f / std::sqrt(1.25f) * 0.5f;
    for (int j = 0; j < v(); j++)
        for (int i = 0; i < v(); i++)
            EXPECT_LE(g.h(i, j), blade_y + 0.5f + 1e-3f) << i << ", " << j;
}

TEST_F(EdDozer, SmoothAveragesUnderTheBlade)
{
    // A plane is its own neighbourhood mean: nothing changes on it.
    for (int j = 0; j < v(); j++)
        for (int i = 0; i < v(); i++)
            g.h(i, j) = GROUND + 0.1f * i - 0.05f * j;
    stand_at(64, 64);
    d->blade_tilt = 0;
    ed_dozer_set_mode(d, 3);
    std::vector<float> plane = g.heights;
    blade();
    for (size_t k = 0; k < plane.size(); k++)
        ASSERT_NEAR(g.heights[k], plane[k], 1e-3f) << k;

    // A bump on the blade's line is spread: each height under the blade
    // takes the mean of its 21 x 21 neighbourhood (neighbours already
    // smoothed in this step count as they are now, a small part of them).
    std::fill(g.heights.begin(), g.heights.end(), GROUND);
    for (int j = 0; j < v(); j++)
        for (int i = 0; i < v(); i++) {
            float r = std::hypot(i - 64.0f, j - 57.0f);  // on the blade, 7 ft ahead
            if (r < 6)
                g.h(i, j) += 6 - r;
        }
    std::vector<float> bump = g.heights;
    auto mean = [&](int i, int j) {
        double sum = 0;
        for (int dj = -10; dj <= 10; dj++)
            for (int di = -10; di <= 10; di++)
                sum += bump[size_t(std::clamp(j + dj, 0, v() - 1)) * v() + std::clamp(i + di, 0, v() - 1)];
        return sum / 441;
    };
    blade();
    int changed = 0;
    for (int j = 0; j < v(); j++)
        for (int i = 0; i < v(); i++) {
            float was = bump[size_t(j) * v() + i];
            if (g.h(i, j) == was)
                continue;
            changed++;
            EXPECT_NEAR(g.h(i, j), mean(i, j), 0.15) << i << ", " << j;
        }
    EXPECT_GT(changed, 5);
    EXPECT_LT(g.h(64, 57), GROUND + 1) << "the peak is gone";
}

TEST_F(EdDozer, AFrozenTerrainIsNotChangedYetRelit)
{
    stand_at(64, 64);
    t->frozen = 1;
    std::fill(g.shading.begin(), g.shading.end(), 0);
    struct mode_case {
        int mode;
        float tilt;
    } cases[] = {{0, -0.5f}, {1, -0.5f}, {2, 0.5f}, {3, -0.5f}};
    for (const mode_case& c : cases) {
        SCOPED_TRACE(c.mode);
        ed_dozer_set_mode(d, c.mode);
        d->blade_tilt = c.tilt;
        int version = t->height_version;
        std::vector<float> heights = g.heights;
        std::vector<uint8_t> tiles = g.tilemap;
        if (c.mode == 3)
            g.h(64, 56) = GROUND + 5;  // something to smooth
        heights = g.heights;
        blade();
        EXPECT_EQ(g.heights, heights);
        EXPECT_EQ(g.tilemap, tiles);
        EXPECT_EQ(t->modified, 0);
        EXPECT_EQ(t->height_version, version + 1) << "relit and counted";
        EXPECT_NE(g.shade(64, 56)[0], 0);
    }
}

TEST_F(EdDozer, AChassisOnEndDoesNoBladeWork)
{
    for (float angle : {1.5707963267948966f, -1.5707963267948966f}) {
        ed_dozer_place(d);
        stand_at(64, 64);
        dMatrix3 r;
        dRFromAxisAndAngle(r, 1, 0, 0, angle);
        dBodySetRotation(d->chassis, r);
        // Straight up or down, to the last bit ODE keeps.
        dVector3 ahead;
        dBodyVectorToWorld(d->chassis, 0, 0, -1, ahead);
        ASSERT_LT(std::hypot(ahead[0], ahead[2]), 1e-6);
        ed_dozer_set_mode(d, 1);
        d->blade_tilt = -1;
        int version = t->height_version;
        std::vector<float> heights = g.heights;
        blade();
        EXPECT_EQ(g.heights, heights) << angle;
        EXPECT_EQ(t->height_version, version) << angle;
    }
}

// Driven across the field through the physics world, cutting and pushing:
// the ground before and after, from above.
TEST_F(EdDozer, APassThroughThePhysicsWorld)
{
    // Rolling ground so the pass shows.
    for (int j = 0; j < v(); j++)
        for (int i = 0; i < v(); i++)
            g.h(i, j) = GROUND + 1.5f * std::sin(i * 0.15f) * std::cos(j * 0.11f);
    stand_at(64, 110);
    ed_dozer_translate(d, 0, 1.5f, 0);
    ed_dozer_set_mode(d, 0);
    d->blade_tilt = -0.1f;
    ed_dozer_set_tilt_target(d, -0.1f);
    std::vector<float> before = g.heights;
    ground_picture p(t, 512);
    p.heights(t, GROUND - 4, GROUND + 4);
    EXPECT_TRUE(p.save("editor_dozer_before.png"));

    double start_z = dBodyGetPosition(d->chassis)[2];
    ed_dozer_drive(d, 6);
    for (int step = 0; step < 128 * 6; step++) {
        ed_dozer_tilt_step(d);
        ed_dozer_blade_step(d);
        dWorldStep(physics_world, g_settings.step_length);
        dJointGroupEmpty(contact_joint_group);
    }
    const dReal* c = dBodyGetPosition(d->chassis);
    ASSERT_TRUE(std::isfinite(c[0]) && std::isfinite(c[1]) && std::isfinite(c[2]));
    EXPECT_LT(c[2], start_z - 20) << "it drove ahead, toward -z";
    EXPECT_NEAR(c[0], 64, 8) << "and kept roughly straight";
    int worked = 0;
    for (size_t k = 0; k < before.size(); k++)
        worked += g.heights[k] != before[k];
    EXPECT_GT(worked, 200);
    ground_picture after(t, 512);
    after.heights(t, GROUND - 4, GROUND + 4);
    EXPECT_TRUE(after.save("editor_dozer_after.png"));
}

}  // namespace
