// Dirt spray and particles on a flat in-memory track with the 2000 particle
// billboards reserved: how many particles a wheel throws by roost frequency
// and count, side splash and roost directions, the spray of a remote rider,
// the full pool, and a particle's flight back into the pool.
#include "bike/particles.h"
#include "bike/race_session.h"
#include "bike/rider.h"
#include "core/game_globals.h"
#include "core/rand.h"
#include "physics_fixture.h"
#include "terrain_fixture.h"
#include "track/track_globals.h"
#include "track/track_hooks.h"
#include "track/track_objects.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace {

// Together the radii are about 1.1667, the distance from a wheel's centre to the outside of its
// tyre. A wheel centred lower than that above flat ground is sunk into it.
const float RING = 0.8333333f, TUBE = 0.3333333f;

// Builds what the spray code reads: a terrain with one roost kind, one billboard per particle, and
// two wheel bodies with contacts filled in by hand. Tests alter the kind or a wheel, emit, and
// then walk the active list to see what was made.
class Particles : public ::testing::Test {
protected:
    // 64 ft square, ground at height 0.
    test_terrain ground{3, 4.0f, 0.0f};
    terrain* saved_terrain = nullptr;
    std::unique_ptr<rider> r{new rider()};
    dBodyID wheels[2] = {};
    int saved_frequency = 0;

    void SetUp() override
    {
        g_settings.step_length = 1.0 / 128;
        saved_frequency = g_settings.roost_frequency;
        g_settings.roost_frequency = 1000;
        saved_terrain = track_terrain;
        track_terrain = ground.t.get();
        track_objects_create();
        // A board of the track before them, as the particles never take the
        // first billboards of every track.
        track_add_billboard(1, 1, 1, 1, 1, nullptr);
        // The track's own board has index 0, so node 0 gets board 1 and node 1 gets board 2.
        // board() depends on this link, which each particle keeps in drawable.
        for (int node = 0; node < PARTICLE_COUNT; node++)
            particle_set_billboard(node, track_add_billboard(0, 0, 0, 1, 1, nullptr));
        particle_reset_all();
        g_race.tick = 10;
        // A fixed seed makes the random counts and directions repeat from run to run, so the
        // statistical checks below do not fail by chance.
        rand_seed(1234);

        wheel_contact* contacts[2] = {&r->front_contact, &r->rear_contact};
        for (int w = 0; w < 2; w++) {
            wheels[w] = dBodyCreate(physics_world);
            // The centre is 0.05 lower than the tyre's radius, matching the depth given to
            // set_contact. The front wheel stands at z = 20, the rear at z = 30, so wheels[1] is
            // the rear one throughout.
            dBodySetPosition(wheels[w], 32, RING + TUBE - 0.05, 20 + 10 * w);
            wheel_contact& c = *contacts[w];
            c.body = wheels[w];
            c.axle[0] = 1;
            c.ring_radius = RING;
            c.tube_radius = TUBE;
            // Comes after the body's position is set, because the contact point is taken from the
            // body.
            set_contact(&c, 0.05f);
        }
        roost(0) = roost_kind{};
        // The value of splash selects the behaviour: 0 ends the list of kinds, 1 throws roost off
        // the tyre, 2 throws to the sides.
        roost(0).splash = 1;
        // More than the ten per wheel that frequency 1000 allows, so in the rider tests the
        // frequency decides the number and not the kind.
        roost(0).count = 20;
        roost(0).texture = 77;
        roost(0).size = 0.25f;
        roost(0).vscale = 1;
        roost(0).slow_angle = 1.0f;
        roost(0).fast_angle = 0.2f;
        roost(0).fast_speed = 60;
        roost(0).r = roost(0).g = roost(0).b = roost(0).a = 200;
    }
    void TearDown() override
    {
        // The pool is emptied and the nodes lose their billboards before track_objects_free, so no
        // particle keeps an index into boards that are gone.
        particle_reset_all();
        for (int node = 0; node < PARTICLE_COUNT; node++)
            particle_set_billboard(node, -1);
        track_objects_free();
        for (dBodyID b : wheels)
            dBodyDestroy(b);
        track_terrain = saved_terrain;
        g_settings.roost_frequency = saved_frequency;
    }

    // Returns a reference into the terrain's own table, for ground type 0, so a change made by a
    // test is seen by the next emission.
    roost_kind& roost(int k) { return ground.t->roost_kinds[0][k]; }

    // The contact under the wheel's centre, the tyre sunk `depth`, the
    // wheel moving along -z and spinning faster than it rolls.
    static void set_contact(wheel_contact* c, float depth)
    {
        const dReal* p = dBodyGetPosition(c->body);
        c->point[0] = float(p[0]);
        c->point[1] = 0;
        c->point[2] = float(p[2]);
        c->normal[0] = c->normal[2] = 0;
        c->normal[1] = 1;
        c->depth = depth;
        // Travel is 20 toward -z, while the spin of 40 moves the bottom of the tyre toward +z at
        // 40 * 1.1167, about 44.7. The contact point thus slips backward at about 24.7.
        dBodySetLinearVel(c->body, 0, 0, -20);
        dBodySetAngularVel(c->body, -40, 0, 0);
        dVector3 v;
        // Read only after both velocities are set, since the point's velocity combines them. A
        // test that changes the spin later must refresh point_velocity in the same way.
        dBodyGetPointVel(c->body, c->point[0], c->point[1], c->point[2], v);
        for (int k = 0; k < 3; k++)
            c->point_velocity[k] = float(v[k]);
    }

    static int flying()
    {
        int n = 0;
        for (particle* p = particle_active; p; p = p->next)
            n++;
        return n;
    }
    // Particles one emission makes, the pool emptied first.
    int emitted_by_rider(int fresh = 1)
    {
        particle_reset_all();
        particle_roost_emit(r.get(), fresh);
        return flying();
    }
    int emitted_by_wheel(int n)
    {
        particle_reset_all();
        // Calls the wheel's own function with the limit n given directly, passing by the roost
        // frequency. The angle limit of a full turn leaves the spread to the kind's own angles.
        particle_roost_wheel(&r->rear_contact, 1, n, float(2 * M_PI));
        return flying();
    }
    static billboard* board(const particle* p)
    {
        return static_cast<billboard*>(truv_array_at(&track_billboards, p->drawable));
    }
};

// The share of a wheel per step is the frequency divided by 100: 250 gives 2.5, so two or three
// particles, and 99 gives 0.99, so none or one. The figures in the table are for both wheels
// together.
TEST_F(Particles, CountsFollowTheRoostFrequency)
{
    struct row {
        const char* what;
        int frequency;
        int low, high;  // per step, both wheels
        float mean;
    };
    const row rows[] = {
        {"1000: ten per wheel, always", 1000, 20, 20, 20},
        {"250: two or three per wheel", 250, 4, 6, 5},
        {"99: none or one per wheel", 99, 0, 2, 1.98f},
        {"0: none", 0, 0, 0, 0},
    };
    const int STEPS = 400;
    for (const row& c : rows) {
        g_settings.roost_frequency = c.frequency;
        int total = 0;
        for (int s = 0; s < STEPS; s++) {
            int n = emitted_by_rider();
            EXPECT_GE(n, c.low) << c.what;
            EXPECT_LE(n, c.high) << c.what;
            // The fraction is drawn once per rider: both wheels agree.
            EXPECT_EQ(0, n % 2) << c.what;
            total += n;
        }
        // The margin is 15 percent of the mean plus a small constant, which keeps the comparison
        // usable when the mean is 0.
        EXPECT_NEAR(c.mean, float(total) / STEPS, 0.15f * c.mean + 0.01f) << c.what;
    }

    // Frequency 0 draws the fraction's number and nothing more.
    g_settings.roost_frequency = 0;
    // The second number after seed 99 is noted first. If the emission takes exactly one number,
    // the next draw after it must be that second one.
    rand_seed(99);
    rand_next();
    uint32_t second = rand_next();
    rand_seed(99);
    emitted_by_rider();
    EXPECT_EQ(second, rand_next());
}

TEST_F(Particles, AFractionalCountIsAChancePerStep)
{
    // A count below one is a probability: 0.25 makes a particle in about 500 of the 2000 steps.
    // The limit of 10 is well above it and plays no part.
    roost(0).count = 0.25f;
    int steps_with_one = 0;
    const int STEPS = 2000;
    for (int s = 0; s < STEPS; s++) {
        int n = emitted_by_wheel(10);
        ASSERT_LE(n, 1);
        steps_with_one += n;
    }
    EXPECT_NEAR(0.25, double(steps_with_one) / STEPS, 0.04);

    // The whole part is always thrown and the rest is a chance, so 3.5 gives three or four.
    roost(0).count = 3.5f;
    for (int s = 0; s < 50; s++) {
        int n = emitted_by_wheel(10);
        EXPECT_TRUE(n == 3 || n == 4) << n;
    }
    EXPECT_EQ(2, emitted_by_wheel(2)) << "capped by the frequency's share";
}

TEST_F(Particles, EveryActiveKindOfTheGroundTypeThrowsUntilTheFirstInactiveOne)
{
    roost(0).count = 3;
    roost(1) = roost(0);
    roost(1).count = 2;
    roost(2) = roost_kind{};  // ends the list
    // An active kind behind the empty one. If the walk went past the gap, the total would be 8
    // instead of 3 + 2 = 5.
    roost(3) = roost(0);
    EXPECT_EQ(5, emitted_by_wheel(10));
    // Kind 1 is still active, but it is not reached once kind 0 ends the list.
    roost(0).splash = 0;
    EXPECT_EQ(0, emitted_by_wheel(10)) << "an inactive first kind: nothing";
}

TEST_F(Particles, ARollingWheelBelowTheSlipThresholdThrowsNoRoost)
{
    roost(0).count = 5;
    // Rolling: the contact point stands still.
    dBodySetAngularVel(wheels[1], -20 / (RING + TUBE - 0.05), 0, 0);
    wheel_contact& c = r->rear_contact;
    dVector3 v;
    // SetUp stored the velocity of a slipping tyre, so it is taken again. With a spin of 20 /
    // 1.1167 the backward motion of the tyre's bottom cancels the travel of 20.
    dBodyGetPointVel(c.body, c.point[0], c.point[1], c.point[2], v);
    for (int k = 0; k < 3; k++)
        c.point_velocity[k] = float(v[k]);
    // The slip is about 0, which is below a threshold of 4. With the threshold at 0 the same wheel
    // throws its full count, so the threshold alone held it back.
    roost(0).slip_threshold = 4;
    EXPECT_EQ(0, emitted_by_wheel(10));
    roost(0).slip_threshold = 0;
    EXPECT_EQ(5, emitted_by_wheel(10));
}

TEST_F(Particles, RoostLeavesTheTyreBehindAndAboveTheContact)
{
    roost(0).count = 10;
    roost(0).randomize = 0;
    emitted_by_wheel(10);
    const wheel_contact& c = r->rear_contact;
    ASSERT_EQ(10, flying());
    for (particle* p = particle_active; p; p = p->next) {
        // Turned back along the tyre by at most the slow angle (the wheel
        // spins against its travel, well below the fast speed).
        EXPECT_GE(p->position[2], c.point[2] - 1e-4f);
        EXPECT_GE(p->position[1], c.point[1] - 1e-4f);
        float dz = p->position[2] - c.point[2], dy = p->position[1] - c.point[1];
        // A turn by an angle t on a circle of radius R moves a point by 2 * R * sin(t / 2). With
        // the slow angle of 1 radian and R of 1.1667 that is about 1.12, and 0.5 is added as
        // slack.
        EXPECT_LE(std::sqrt(dz * dz + dy * dy), 2 * (RING + TUBE) * std::sin(0.5f) + 0.5f);
        EXPECT_EQ(&roost(0), p->kind);
        billboard* b = board(p);
        EXPECT_EQ(77u, b->texture);
        EXPECT_EQ(0.25f, b->width);
        EXPECT_EQ(200, b->a);
        EXPECT_EQ(p->position[0], b->x);
    }
}

// The widest turn along the tyre of one particle a step over many steps,
// against the spread the wheel's spin gives.
TEST_F(Particles, RoostSpreadsByTheSpinAndTheWheelsLimit)
{
    roost(0).count = 1;
    roost(0).randomize = 0;
    roost(0).slip_threshold = 0;
    struct row {
        const char* what;
        int front;
        float spin, slow_speed, fast_speed;
        float spread;
    };
    // Spinning at 40 rad/s against the travel, between 0 and 60: 4/9 of the
    // way from the slow angle 1 to the fast angle 0.2.
    const float between = 1.0f + (0.2f - 1.0f) * (1600.0f / 3600.0f);
    // The last two rows have equal slow and fast speeds, where the interpolation would divide by
    // zero. Spinning past that speed must give the fast angle, and below it the slow one.
    const row rows[] = {
        {"rear, between the speeds", 0, -40, 0, 60, between},
        {"front, held to an eighth of pi", 1, -40, 0, 60, float(M_PI / 8)},
        {"rolling with the ground", 0, -20 / (RING + TUBE - 0.05f), 0, 60, float(M_PI / 64)},
        {"one speed for both, spinning past it", 0, -40, 30, 30, 0.2f},
        {"one speed for both, spinning below it", 0, -40, 50, 50, 1.0f},
    };
    for (const row& c : rows) {
        roost(0).slow_speed = c.slow_speed;
        roost(0).fast_speed = c.fast_speed;
        wheel_contact& w = c.front ? r->front_contact : r->rear_contact;
        // Only the spin changes from row to row; the wheel keeps its travel of 20. The stored
        // contact velocity is then renewed, because the slip depends on both.
        dBodySetAngularVel(w.body, c.spin, 0, 0);
        dVector3 v;
        dBodyGetPointVel(w.body, w.point[0], w.point[1], w.point[2], v);
        for (int k = 0; k < 3; k++)
            w.point_velocity[k] = float(v[k]);
        const dReal* centre = dBodyGetPosition(w.body);
        float widest = 0;
        // One particle a step gives 300 samples, enough for the widest to come close to the limit.
        // The two checks after the loop hold it between 95 percent of the expected spread and the
        // spread itself.
        for (int s = 0; s < 300; s++) {
            particle_reset_all();
            particle_roost_wheel(&w, 1, 10, c.front ? float(M_PI / 8) : float(2 * M_PI));
            ASSERT_EQ(1, flying()) << c.what;
            const particle* p = particle_active;
            // a runs from the wheel's centre to the contact and b from the centre to the particle,
            // both in the y-z plane. The signed angle between them is positive toward +z: a
            // particle level with the centre and behind it gives a quarter turn.
            float ay = w.point[1] - float(centre[1]), az = w.point[2] - float(centre[2]);
            float by = p->position[1] - float(centre[1]), bz = p->position[2] - float(centre[2]);
            float turn = std::atan2(az * by - ay * bz, ay * by + az * bz);
            EXPECT_GE(turn, -1e-4f) << c.what << ": backward and up";
            widest = std::fmax(widest, std::fabs(turn));
        }
        EXPECT_LE(widest, c.spread + 1e-3f) << c.what;
        EXPECT_GT(widest, 0.95f * c.spread) << c.what;
    }
}

TEST_F(Particles, SideSplashGoesToBothSidesAndNeedsAWheelMovingAlongTheGround)
{
    // With splash at 2 and a count of 2, one particle goes to each side.
    roost(0).splash = 2;
    roost(0).count = 2;
    roost(0).randomize = 0;
    // An even and an odd tick are tried, so the split between the sides must hold on both.
    for (int tick : {10, 11}) {
        g_race.tick = tick;
        ASSERT_EQ(2, emitted_by_wheel(10)) << "tick " << tick;
        int left = 0, right = 0;
        for (particle* p = particle_active; p; p = p->next) {
            EXPECT_GT(p->velocity[1], 0.0f);
            EXPECT_NEAR(std::fabs(p->velocity[0]), p->velocity[1], 1e-4f) << "45 degrees up";
            EXPECT_NEAR(0.0f, p->velocity[2], 1e-4f);
            left += p->velocity[0] < 0;
            right += p->velocity[0] > 0;
        }
        EXPECT_EQ(1, left) << "tick " << tick;
        EXPECT_EQ(1, right) << "tick " << tick;
    }

    struct row {
        const char* what;
        float v[3];
    };
    const row still[] = {
        {"standing", {0, 0, 0}},
        {"moving only along the normal", {0, -5, 0}},
    };
    for (const row& c : still) {
        // Only the linear velocity changes; the wheel still spins at 40 and its stored contact
        // velocity still shows slip. Side splash must therefore go by the wheel's travel along the
        // ground.
        dBodySetLinearVel(wheels[1], c.v[0], c.v[1], c.v[2]);
        EXPECT_EQ(0, emitted_by_wheel(10)) << c.what;
        // A texture of 0 marks a board that shows nothing, so this finds any particle made visible
        // without being counted as active.
        for (int node = 0; node < PARTICLE_COUNT; node++)
            EXPECT_EQ(0u, board(&particle_pool[node])->texture) << c.what;
    }
}

TEST_F(Particles, AWheelOffTheGroundThrowsNothing)
{
    r->rear_contact.depth = 0;
    EXPECT_EQ(0, emitted_by_wheel(10)) << "fresh contact without depth";

    // A remote rider's spray looks for its own contact.
    wheel_contact& c = r->rear_contact;
    // The depth of 0.3 is a leftover value: at a height of 5 the tyre's lowest point is about 3.8
    // above the ground. With the second argument 0, the function must find that out for itself and
    // not rely on the stored depth.
    c.depth = 0.3f;
    dBodySetPosition(c.body, 32, 5, 30);
    particle_reset_all();
    particle_roost_wheel(&c, 0, 10, float(2 * M_PI));
    EXPECT_EQ(0, flying()) << "remote wheel in the air";
    EXPECT_EQ(0.0f, c.depth) << "its stored depth cleared";

    // The centre is now 0.1 lower than the tyre's radius, so the wheel reaches the ground. The
    // checks below show the depth, point and point velocity being filled in by the call.
    dBodySetPosition(c.body, 32, RING + TUBE - 0.1, 30);
    dBodySetLinearVel(c.body, 0, 0, -20);
    particle_reset_all();
    particle_roost_wheel(&c, 0, 10, float(2 * M_PI));
    EXPECT_GT(c.depth, 0.0f) << "remote wheel on the ground";
    EXPECT_NEAR(32.0f, c.point[0], 1e-3f);
    EXPECT_NEAR(30.0f, c.point[2], 0.5f);
    dVector3 v;
    dBodyGetPointVel(c.body, c.point[0], c.point[1], c.point[2], v);
    EXPECT_FLOAT_EQ(float(v[2]), c.point_velocity[2]);
    EXPECT_EQ(10, flying());
}

TEST_F(Particles, The2001stParticleIsNotMade)
{
    const float at[3] = {32, 5, 32}, up[3] = {0, 10, 0};
    for (int i = 0; i < PARTICLE_COUNT; i++)
        ASSERT_EQ(1, particle_spawn(at, up, &roost(0))) << i;
    EXPECT_EQ(nullptr, particle_free);
    // The loop covers every billboard, the track's own included, so a total of exactly
    // PARTICLE_COUNT leaves no room for another visible one.
    int shown = 0;
    for (int b = 0; b < track_billboards.count; b++)
        shown += static_cast<billboard*>(truv_array_at(&track_billboards, b))->texture != 0;
    EXPECT_EQ(PARTICLE_COUNT, shown);

    // A different place from the other 2000, so a live particle reused for this one would show up
    // by its x of 10.
    const float elsewhere[3] = {10, 1, 10};
    EXPECT_EQ(0, particle_spawn(elsewhere, up, &roost(0)));
    EXPECT_EQ(PARTICLE_COUNT, flying());
    for (particle* p = particle_active; p; p = p->next)
        EXPECT_EQ(32.0f, p->position[0]);
    shown = 0;
    for (int b = 0; b < track_billboards.count; b++)
        shown += static_cast<billboard*>(truv_array_at(&track_billboards, b))->texture != 0;
    EXPECT_EQ(PARTICLE_COUNT, shown);
    EXPECT_EQ(0u, static_cast<billboard*>(truv_array_at(&track_billboards, 0))->texture)
        << "the track's own board untouched";

    // A full pool drops a wheel's spray without a fuss.
    particle_roost_wheel(&r->rear_contact, 1, 10, float(2 * M_PI));
    EXPECT_EQ(PARTICLE_COUNT, flying());
}

// The robots share the spray's random numbers: a roost takes the same draws
// whatever room the pool has left, and with room for only a few makes the
// first few of those it makes with room for all.
TEST_F(Particles, ARoostTakesItsDrawsWhateverRoomThePoolHas)
{
    struct throw_result {
        uint32_t next;
        std::vector<float> made;  // positions, in the order made
    };
    // Fills the pool until only the given room is left, throws one roost, and returns the next
    // random number together with the positions made.
    auto throw_with_room = [&](int room) {
        particle_reset_all();
        const float at[3] = {32, 5, 32}, up[3] = {0, 10, 0};
        for (int i = 0; i < PARTICLE_COUNT - room; i++)
            particle_spawn(at, up, &roost(0));
        // Seeded after the pool is filled, so the filling cannot change the numbers the roost
        // draws.
        rand_seed(99);
        particle_roost_wheel(&r->rear_contact, 1, 10, float(2 * M_PI));
        throw_result out{rand_next(), {}};
        // The newest first, ahead of the ones that filled the pool.
        std::vector<const particle*> newest_first;
        const particle* p = particle_active;
        for (int i = flying() - (PARTICLE_COUNT - room); i > 0; i--, p = p->next)
            newest_first.push_back(p);
        // The active list has the newest particle in front, so it is walked backward to give the
        // order of making.
        for (auto made = newest_first.rbegin(); made != newest_first.rend(); ++made)
            out.made.insert(out.made.end(), (*made)->position, (*made)->position + 3);
        return out;
    };
    const throw_result all = throw_with_room(PARTICLE_COUNT);
    ASSERT_EQ(all.made.size(), 30u) << "ten particles thrown";
    // Each of these rooms is smaller than the ten thrown. With room for 4, the 12 coordinates must
    // equal the first 12 of the full 30, and the next random number must still be the same.
    for (int room : {0, 1, 4, 9}) {
        SCOPED_TRACE(room);
        const throw_result some = throw_with_room(room);
        EXPECT_EQ(some.next, all.next);
        ASSERT_EQ(some.made.size(), size_t(3 * room));
        EXPECT_TRUE(std::equal(some.made.begin(), some.made.end(), all.made.begin()));
    }
}

TEST_F(Particles, AParticleFliesGrowsFadesAndLandsBackInThePool)
{
    roost(0).grow = 4;
    roost(0).drag = 0.5f;
    // The fades are added once per step and not scaled by the step length: alpha goes from 200 to
    // 197 after one update, and red reaches 300 and is held at 255.
    roost(0).fade_a = -3;
    roost(0).fade_r = 100;
    // Thrown upward from below the ground: it keeps flying while it rises.
    ground.fill(1.0f);
    const float at[3] = {32, 0.5f, 32}, up[3] = {2, 16, 0};
    ASSERT_EQ(1, particle_spawn(at, up, &roost(0)));
    particle* p = particle_active;
    billboard* b = board(p);
    const float dt = 1.0f / 128;

    particle_update_all();
    // The position moves by the velocity from before the step, 0.5 + 16 / 128 = 0.625. Only then
    // do drag and gravity act: 16 - 0.0625 - 0.25 = 15.6875.
    EXPECT_FLOAT_EQ(0.5f + 16 * dt, p->position[1]);
    EXPECT_FLOAT_EQ(32 + 2 * dt, p->position[0]);
    EXPECT_FLOAT_EQ(2 - 2 * dt * 0.5f, p->velocity[0]);
    EXPECT_FLOAT_EQ(16 - 16 * dt * 0.5f - 32 * dt, p->velocity[1]);
    EXPECT_FLOAT_EQ(0.25f + dt * 4, b->width);
    EXPECT_EQ(197, b->a);
    EXPECT_EQ(255, b->r) << "clamped";
    EXPECT_EQ(p->position[1], b->y);

    // Starts at 1 for the update already made above; the limit of 1000 keeps the loop from running
    // on if the particle never lands.
    int steps = 1;
    while (particle_active && steps < 1000) {
        // The height is checked only while the particle falls, as it began below the ground at
        // 1.0. The 0.2 of slack covers one step's fall, about 0.125 at a speed of 16.
        EXPECT_FALSE(p->velocity[1] < 0 && p->position[1] < 1.0f - 0.2f) << "still flying under the ground";
        particle_update_all();
        steps++;
    }
    EXPECT_EQ(nullptr, particle_active);
    // Gravity of 32 needs about half a second, some 64 steps, to use up an upward speed of 16, so
    // an early end would mean the particle was dropped while rising.
    EXPECT_GT(steps, 60) << "flew up and came back down";
    EXPECT_EQ(0u, b->texture);
    // p still points into the pool's storage, and the node freed last stands at the head of the
    // free list.
    EXPECT_EQ(p, particle_free);
}

TEST_F(Particles, ARaceStartEmptiesThePoolInOrder)
{
    const float at[3] = {32, 5, 32}, up[3] = {0, 10, 0};
    for (int i = 0; i < 10; i++)
        particle_spawn(at, up, &roost(0));
    particle_reset_all();
    EXPECT_EQ(nullptr, particle_active);
    int n = 0;
    // The free list must follow the pool array from node 0 upward whatever was in flight before,
    // so each race hands out nodes in the same order.
    for (particle* p = particle_free; p; p = p->next, n++)
        ASSERT_EQ(&particle_pool[n], p);
    EXPECT_EQ(PARTICLE_COUNT, n);
    for (int node = 0; node < PARTICLE_COUNT; node++)
        EXPECT_EQ(0u, board(&particle_pool[node])->texture);
}

TEST_F(Particles, TheTrackLoaderHandsEachNodeItsBillboardThroughTheHook)
{
    track_hooks saved = g_track_hooks;
    // Cleared first, so the check after the fill proves that particle_fill_track_hooks set the
    // pointer, not an earlier caller.
    g_track_hooks.particle_set_billboard = nullptr;
    particle_fill_track_hooks();
    ASSERT_NE(nullptr, g_track_hooks.particle_set_billboard);
    g_track_hooks.particle_set_billboard(5, 42);
    EXPECT_EQ(42, particle_pool[5].drawable);
    g_track_hooks.particle_set_billboard(PARTICLE_COUNT, 7);  // no such node: nothing
    // The hooks are global and TearDown does not restore them, so the test puts the saved ones
    // back itself.
    g_track_hooks = saved;
}

}  // namespace
