// Ground wear on a terrain in memory: which wheel loads are queued, the full
// ring, records waiting until the rider has moved on, at most four applied
// a step, the slope limit and the frozen terrain.
#include "bike/rider.h"
#include "bike/rider_erosion.h"
#include "core/game_globals.h"
#include "physics_fixture.h"
#include "tests/track/grid_terrain.h"
#include "track/terrain_query.h"
#include "track/track_globals.h"
#include "track/track_lighting.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

// Fixture that plays one wheel contact against a small terrain held in memory. A test writes a
// contact with load(), passes it to rider_erosion_record to fill the rider's ring, then calls
// rider_erosion_apply and reads the ground back through h(). The rider is reduced to a frame body
// for its position and one wheel body that gives both contacts their speed.
class RiderErosion : public ::testing::Test {
protected:
    // 256 ft square in cells of 2 ft.
    grid_terrain g{6, 2.0f};
    terrain* t = g.t.get();
    terrain* saved_terrain = nullptr;
    std::unique_ptr<rider> r{new rider()};
    dBodyID frame = nullptr, wheel = nullptr;
    float saved_strength = 0;

    void SetUp() override
    {
        g_settings.step_length = 1.0 / 128;
        g_settings.ground_min_level = 0;
        // The settings and the terrain pointer are globals shared with other tests, so the old
        // values are kept for TearDown.
        saved_strength = g_settings.erosion_strength;
        g_settings.erosion_strength = 100;
        track_lighting = {};
        track_lighting.sun_vector[1] = 1.0f;
        saved_terrain = track_terrain;
        track_terrain = t;
        // The tests lean on several of these: a push under 50 is ignored, wear starts at a speed
        // of 10 and is full at 15, and 0.25 limits the slope dirt may climb.
        const float values[ERODE_VALUE_COUNT] = {1, 50, 150, 2, 4, 0.25f, 10, 15};
        std::copy(values, values + ERODE_VALUE_COUNT, t->erode_values[0]);

        frame = dBodyCreate(physics_world);
        wheel = dBodyCreate(physics_world);
        r->body[RIDER_BODY_FRAME] = frame;
        // The corner is about 141 ft from the loads at (100, 100), so a test that leaves the rider
        // here has its records applied at the first step.
        rider_at(0, 0);
        for (wheel_contact* c : {&r->front_contact, &r->rear_contact}) {
            c->body = wheel;
            c->depth = 0;
        }
    }
    void TearDown() override
    {
        dBodyDestroy(frame);
        dBodyDestroy(wheel);
        // The terrain belongs to the fixture and dies with it after this call, so the global must
        // stop pointing at it first.
        track_terrain = saved_terrain;
        g_settings.erosion_strength = saved_strength;
    }

    void rider_at(float x, float z) { dBodySetPosition(frame, x, 1, z); }
    // The write index can be lower than the read index after a wrap; adding the ring size before
    // the modulo keeps the count from going negative. Equal indices mean an empty ring.
    int queued() const { return (r->erosion_write - r->erosion_read + RIDER_EROSION_RING) % RIDER_EROSION_RING; }

    // A wheel at (x, z) moving at `speed`, pushed by (fx, fz) in its last
    // contact joint.
    void load(wheel_contact* c, float x, float z, float speed, float fx, float fz, float depth = 0.1f)
    {
        c->point[0] = x;
        c->point[1] = 0;
        c->point[2] = z;
        c->depth = depth;
        c->feedback.f1[0] = fx;
        // The vertical push is well above the load limits in every call, yet the row with (40, 20)
        // is still refused, so only the horizontal part counts.
        c->feedback.f1[1] = 500;
        c->feedback.f1[2] = fz;
        dBodySetLinearVel(wheel, 0, 0, -speed);
    }
    // Rewrites the whole grid as a plane that starts at 100 ft and rises k ft per foot of x, which
    // also wipes out earlier digging.
    void slope_x(float k)
    {
        for (int j = 0; j < g.v(); j++)
            for (int i = 0; i < g.v(); i++)
                g.heights[size_t(j) * g.v() + i] = 100 + k * float(i) * t->cell_size;
    }
    float h(float x, float z) const { return terrain_height_at(t, x, z); }
};

TEST_F(RiderErosion, WhichLoadsAreQueued)
{
    struct row {
        const char* what;
        float speed, fx, fz, depth;
        int kept;
        float dx;
    };
    // At speed 12.5 the factor is (12.5 - 10) / (15 - 10) = 0.5, so 300 is stored as 150. The push
    // (40, 20) has a length of about 44.7, just under the limit of 50.
    const row rows[] = {
        {"fast and heavy", 20, 300, -40, 0.1f, 1, 300}, {"halfway between the speeds", 12.5f, 300, 0, 0.1f, 1, 150},
        {"below the off speed", 9, 300, 0, 0.1f, 0, 0}, {"lighter than the lower load", 20, 40, 20, 0.1f, 0, 0},
        {"in the air", 20, 300, 0, 0.0f, 0, 0},
    };
    for (const row& c : rows) {
        // Emptying the ring at index 0 puts a kept record in slot 0, where the checks below read
        // it.
        r->erosion_read = r->erosion_write = 0;
        load(&r->rear_contact, 100, 120, c.speed, c.fx, c.fz, c.depth);
        rider_erosion_record(r.get(), &r->rear_contact);
        EXPECT_EQ(c.kept, queued()) << c.what;
        if (c.kept) {
            const erosion_entry& e = r->erosion_ring[0];
            EXPECT_EQ(100.0f, e.x) << c.what;
            EXPECT_EQ(120.0f, e.z) << c.what;
            EXPECT_FLOAT_EQ(c.dx, e.dx) << c.what;
            // Both parts of the force shrink by the same factor, so the stored direction stays
            // that of the push.
            EXPECT_FLOAT_EQ(c.dx / c.fx * c.fz, e.dz) << c.what;
        }
    }
}

TEST_F(RiderErosion, AFullRingDropsNewLoads)
{
    load(&r->rear_contact, 100, 120, 20, 300, 0);
    for (int i = 0; i < RIDER_EROSION_RING + 10; i++)
        rider_erosion_record(r.get(), &r->rear_contact);
    // One slot stays free, because a completely full ring would have equal indices and look empty.
    // Without the check for room, the ten extra records would run past the unread ones.
    EXPECT_EQ(RIDER_EROSION_RING - 1, queued());
}

TEST_F(RiderErosion, RecordsWaitUntilTheRiderHasMovedOnThenFourAStep)
{
    slope_x(0);
    float before = h(100, 100);
    for (int i = 0; i < 6; i++) {
        load(&r->front_contact, 100, 100, 20, 300, 0);
        rider_erosion_record(r.get(), &r->front_contact);
    }
    // A contact of depth 0 queues nothing, so the counts below depend on the six records alone.
    r->front_contact.depth = 0;
    // This is about 7.1 ft from the records, still inside the 10 ft radius. Twenty steps then show
    // that time alone does not release them.
    rider_at(105, 105);
    for (int step = 0; step < 20; step++)
        rider_erosion_apply(r.get());
    EXPECT_EQ(6, queued()) << "within 10 ft: standing still keeps them";
    EXPECT_EQ(before, h(100, 100));

    // Exactly 10 ft away already counts as moved on. The first step takes four of the six records
    // and the next one the remaining two.
    rider_at(110, 100);
    rider_erosion_apply(r.get());
    EXPECT_EQ(2, queued()) << "four a step once 10 ft away";
    EXPECT_LT(h(100, 100), before) << "dug where the wheel pushed";
    EXPECT_GT(h(98, 100), before) << "piled against the force";
    rider_erosion_apply(r.get());
    EXPECT_EQ(0, queued());
}

TEST_F(RiderErosion, DirtIsNotCarriedUpASteeperSlopeThanTheGroundAllows)
{
    // A load of 300 along +x: D = 2 ft, the pile 2 ft toward -x, and at most
    // D * 0.25 = 0.5 ft higher than where it was dug.
    struct row {
        const char* what;
        float k;  // rise per foot along x
        bool applied;
    };
    // The pile lies at x = 98, so a slope of -0.2 puts it 0.4 ft above the dig, within the 0.5 ft
    // allowed, while -0.3 puts it 0.6 ft above and is refused.
    const row rows[] = {
        {"downhill", 0.5f, true},
        {"level", 0, true},
        {"uphill within the limit", -0.2f, true},
        {"uphill past the limit", -0.3f, false},
    };
    for (const row& c : rows) {
        slope_x(c.k);
        r->erosion_read = r->erosion_write = 0;
        load(&r->rear_contact, 100, 100, 20, 300, 0);
        rider_erosion_record(r.get(), &r->rear_contact);
        r->rear_contact.depth = 0;
        float source = h(100, 100), target = h(98, 100);
        rider_at(0, 0);
        rider_erosion_apply(r.get());
        EXPECT_EQ(0, queued()) << c.what << ": consumed either way";
        if (c.applied) {
            EXPECT_LT(h(100, 100), source) << c.what;
            EXPECT_GT(h(98, 100), target) << c.what;
        } else {
            // Exact equality, since a refused move must leave both places untouched: digging
            // without piling would lose dirt.
            EXPECT_EQ(source, h(100, 100)) << c.what;
            EXPECT_EQ(target, h(98, 100)) << c.what;
        }
    }
}

TEST_F(RiderErosion, AFrozenTerrainKeepsItsShape)
{
    // Level ground with the same load does get dug in the slope test, so unchanged heights here
    // come from the frozen flag.
    slope_x(0);
    t->frozen = 1;
    load(&r->rear_contact, 100, 100, 20, 300, 0);
    rider_erosion_record(r.get(), &r->rear_contact);
    r->rear_contact.depth = 0;
    rider_erosion_apply(r.get());
    // The record must not linger in the ring, even though it has no effect on the ground.
    EXPECT_EQ(0, queued());
    EXPECT_EQ(100.0f, h(100, 100));
    EXPECT_EQ(100.0f, h(98, 100));
}

}  // namespace
