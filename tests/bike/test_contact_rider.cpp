// A generated bike and its rider against flat ground and statues: what
// touches, the grip, the down flag, the crashes of landing on the back and
// hitting a statue hard, and the statue grid's cells around the bike.
#include "bike/contact_rider.h"
#include "bike/physics_world.h"
#include "bike/rider_crash.h"
#include "rider_contact_fixture.h"
#include "track/terrain_files.h"
#include "track/terrain_query.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

float speed(dBodyID body)
{
    const dReal* v = dBodyGetLinearVel(body);
    return float(std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]));
}

// Sets the whole velocity, so any earlier motion along y or z is dropped and speed() of the body
// then gives the size of x.
void set_speed(dBodyID body, float x)
{
    dBodySetLinearVel(body, x, 0, 0);
}

// A joint tied to the static world has one null body as well, so both ends must be null before it
// counts as holding nothing.
bool joint_detached(dJointID j)
{
    return dJointGetBody(j, 0) == nullptr && dJointGetBody(j, 1) == nullptr;
}

}  // namespace

TEST_F(RiderContact, AtRestOnlyTheTyresTouchTheGround)
{
    // The third argument is how far the lower tyre sinks into the ground; a negative one, as
    // further down, lifts the bike clear instead.
    rider* r = rider_at(MID, MID, 0.05f);
    const bike_info& b = r->bike;
    float low = std::fmin(tyre_bottom(b.front_wheel), tyre_bottom(b.rear_wheel));
    EXPECT_NE(contact_rider_terrain(r), 0);
    for (const wheel_contact* w : {&r->front_contact, &r->rear_contact}) {
        const bike_wheel& bw = w == &r->front_contact ? b.front_wheel : b.rear_wheel;
        // The lower tyre sinks the full 0.05 ft and the other less, by the difference of their
        // bottoms: one whose bottom lies 0.01 ft higher sinks 0.04.
        float depth = 0.05f - (tyre_bottom(bw) - low);
        ASSERT_GT(depth, 0.0f) << "both tyres sink";
        EXPECT_NEAR(w->depth, depth, 1e-4);
        EXPECT_NEAR(w->normal[1], 1, 1e-6);
        // The ground is at height 0, so a point on the sunken tyre's bottom has a y of minus the
        // depth.
        EXPECT_NEAR(w->point[1], -depth, 1e-4) << "the tyre's lowest point";
        // A null second body stands for the static world, which is how a contact with the ground
        // is counted here.
        EXPECT_EQ(contacts_between(w->body, nullptr), 1);
    }
    for (int body :
         {RIDER_BODY_FRAME, RIDER_BODY_FORK_UPPER, RIDER_BODY_FORK_LOWER, RIDER_BODY_SWINGARM, RIDER_BODY_RIDER})
        EXPECT_EQ(contacts_between(r->body[body], nullptr), 0) << "body " << body;
    EXPECT_EQ(r->down, 0);

    r = rider_at(MID + 20, MID, -0.05f);
    EXPECT_EQ(contact_rider_terrain(r), 0) << "clear of the ground";
    EXPECT_EQ(r->front_contact.depth, 0);
}

// Contacts made afresh every step hold the bike up. Without the rider
// step nothing springs the suspension or the seat: the bike sags onto its
// stops and the rider's body onto the ground, and there everything comes
// to rest, upright, where it was dropped, sunk into nothing.
TEST_F(RiderContact, ARiderRestsOnFlatGround)
{
    rider* r = rider_at(MID, MID, 0.0f);
    float start[3];
    world_point(r, RIDER_BODY_FRAME, start);
    // The order matters: the contacts are made for the present pose, the world step uses them, and
    // then the group is emptied. Left in place, old joints would go on holding the bodies where
    // they were and pile up step after step.
    for (int step = 0; step < 512; step++) {
        g_race.tick = step;
        contact_rider_track(r);
        dWorldStep(physics_world, g_settings.step_length);
        dJointGroupEmpty(contact_joint_group);
    }
    float now[3];
    world_point(r, RIDER_BODY_FRAME, now);
    // Twice as much drift is allowed along z as along x, because the bike faces along z and its
    // wheels can roll that way while it settles.
    EXPECT_NEAR(now[0], start[0], 0.1);
    EXPECT_NEAR(now[2], start[2], 0.2);
    EXPECT_GT(now[1], 0.5f) << "the frame stands on its wheels";
    for (int body = 0; body < RIDER_BODIES; body++)
        EXPECT_LT(speed(r->body[body]), 0.05f) << "body " << body << " at rest";
    // ODE stores a rotation in rows of four, so element 5 is the y part of the frame's own up
    // axis, the cosine of its tilt. Above 0.99 means within about 8 degrees of upright.
    EXPECT_GT(dBodyGetRotation(r->body[RIDER_BODY_FRAME])[5], 0.99) << "upright";

    // The loop left the joint group empty and the last step moved the bodies, so the contacts are
    // made once more to have the wheel records match the final pose.
    EXPECT_NE(contact_rider_terrain(r), 0);
    for (const wheel_contact* w : {&r->front_contact, &r->rear_contact}) {
        EXPECT_GT(w->depth, 0);
        EXPECT_LT(w->depth, w->tube_radius) << "a tyre carries the bike without bottoming out";
        EXPECT_NEAR(w->normal[1], 1, 1e-6);
    }
    EXPECT_GT(lowest_point(r, r->rider_shape, RIDER_BODY_RIDER), -0.1f) << "the rider's body lies on the ground";
    EXPECT_EQ(r->down, 1) << "which counts as down";
    EXPECT_EQ(r->crash_counter, 0) << "slumping slowly is no crash";
}

TEST_F(RiderContact, ArcadeGripFallsWithTheLean)
{
    struct grip_case {
        float lean;
        float grip;
    };
    // The wanted grips drop by 0.1875 for a lean of pi/8 and by 0.375 for pi/4, and pi/3 costs no
    // more than pi/4. The sign of the lean makes no difference to them.
    const grip_case cases[] = {
        {0, 1},
        {float(M_PI / 8), 0.8125f},
        {float(M_PI / 4), 0.625f},
        {float(M_PI / 3), 0.625f},
        {float(-M_PI / 8), 0.8125f},
    };
    rider* r = rider_at(MID, MID);
    for (const grip_case& c : cases) {
        SCOPED_TRACE(c.lean);
        rider_rotate(r, 0, 0, 1, c.lean);
        r->options2 = 0;
        EXPECT_FLOAT_EQ(contact_rider_grip(r), 1) << "without arcade the lean takes nothing";
        r->options2 = RIDER_OPT_ARCADE;
        EXPECT_NEAR(contact_rider_grip(r), c.grip, 1e-5);
    }
}

TEST_F(RiderContact, OnlyTheForkSwingarmOrRiderOnTheGroundSetDown)
{
    // Lying on its side: the fork, swingarm or rider reach the ground.
    rider* side = rider_at(MID, MID);
    rider_reset(side);
    rider_rotate(side, 0, 0, 1, float(M_PI / 2));
    // The lowest of the rider, upper fork and swingarm decides the height, so that after the move
    // below at least one of the parts that set the flag is 0.05 ft in the ground.
    float low = lowest_point(side, side->rider_shape, RIDER_BODY_RIDER);
    for (int body : {RIDER_BODY_FORK_UPPER, RIDER_BODY_SWINGARM})
        low = std::fmin(
            low, lowest_point(side, body == RIDER_BODY_SWINGARM ? side->swingarm_shape : side->fork_upper_shape, body));
    rider_translate(side, MID, -low - 0.05f, MID);
    EXPECT_NE(contact_rider_terrain(side), 0);
    EXPECT_EQ(side->down, 1);
    // The flag has a third value beside 0 and 1. A contact on the ground may raise 0 to 1 but must
    // not bring 2 back to 1, or the same fall could be counted again.
    side->down = 2;
    contact_rider_terrain(side);
    EXPECT_EQ(side->down, 2) << "a counted fall stays counted";

    // A bike without sphere sets touches with its tyres alone, however deep.
    rider* bare = rider_at(MID + 30, MID, 0.6f);
    // The sets are freed as well as cleared, since the rider's pointers are the ones given up
    // here. With null in their place the contact code has no spheres to test, and no freed memory
    // is left to reach.
    sphere_set** sets[] = {&bare->frame_shape, &bare->fork_upper_shape,  &bare->fork_lower_shape, &bare->swingarm_shape,
                           &bare->rider_shape, &bare->front_wheel_shape, &bare->rear_wheel_shape};
    for (sphere_set** s : sets) {
        std::free(*s);
        *s = nullptr;
    }
    // At 0.6 ft deep the tyres still report the ground, which shows that they are tested by their
    // own measurements and not through the wheel sphere sets.
    EXPECT_NE(contact_rider_terrain(bare), 0);
    EXPECT_EQ(bare->down, 0);
    EXPECT_EQ(contacts_on(bare->body[RIDER_BODY_FRAME]), 0);
}

TEST_F(RiderContact, LandingOnTheBackFasterThan5FtsCrashesOnce)
{
    rider* r = rider_at(MID, MID);
    rider_reset(r);
    // Half a turn about z puts the bike upside down. The rider's body is then placed 0.05 ft into
    // the ground, so that the speed is the one thing that changes between the calls.
    rider_rotate(r, 0, 0, 1, float(M_PI));
    float low = lowest_point(r, r->rider_shape, RIDER_BODY_RIDER);
    rider_translate(r, MID, -low - 0.05f, MID);
    dBodyID body = r->body[RIDER_BODY_RIDER];

    // The speed is along x, level with the ground, so the limit applies to the body's speed as a
    // whole and not just to how fast it falls. It must be exceeded: 5 does not crash, 5.01 does.
    set_speed(body, 5.0f);
    EXPECT_NE(contact_rider_terrain(r), 0);
    EXPECT_EQ(r->crash_counter, 0) << "exactly 5 ft/s";
    EXPECT_FALSE(joint_detached(r->joint[RIDER_JOINT_RIDER]));

    set_speed(body, 5.01f);
    contact_rider_terrain(r);
    // 512 is the base length of a crash, with nothing added by the knockout table for the first
    // one.
    EXPECT_EQ(r->crash_counter, 512);
    EXPECT_EQ(r->crash_count, 1);
    EXPECT_TRUE(joint_detached(r->joint[RIDER_JOINT_RIDER]));
    // The body is still upside down and fast enough, so the running crash counter is what holds
    // back a second crash.
    contact_rider_terrain(r);
    EXPECT_EQ(r->crash_count, 1) << "a crashed rider does not crash again";

    // On its side the rider is not upside down, whatever the speed.
    rider* side = rider_at(MID + 30, MID);
    rider_reset(side);
    // 1.5 is just short of a quarter turn (about 1.571), so the body's up axis still points
    // slightly upward, cos 1.5 being about 0.07. At 30 ft/s speed alone would be more than enough.
    rider_rotate(side, 0, 0, 1, 1.5f);
    low = lowest_point(side, side->rider_shape, RIDER_BODY_RIDER);
    rider_translate(side, MID + 30, -low - 0.05f, MID);
    set_speed(side->body[RIDER_BODY_RIDER], 30);
    contact_rider_terrain(side);
    EXPECT_EQ(side->crash_counter, 0);
}

TEST_F(RiderContact, ACrashTakesItsKnockoutEntry)
{
    struct crash_case {
        const char* what;
        int32_t crash_count;
        int32_t knockout;  // the entry the crash reads
        int32_t counter;
    };
    // The counter wanted is 512 plus the entry, kept between 1 and INT32_MAX: 512 + 256 = 768,
    // while 512 - 600 = -88 becomes 1. The sum with INT32_MAX does not fit in 32 bits and must
    // stop at the top rather than wrap to a negative count.
    const crash_case cases[] = {
        {"first crash", 0, 0, 512},
        {"knocked out longer", 3, 256, 768},
        {"the 17th crash reads the last entry", 16, 64, 576},
        {"a count below 0 reads the first", -5, 10, 522},
        {"an entry that would end the crash at once", 1, -600, 1},
        {"one that would overflow the counter", 2, INT32_MAX, INT32_MAX},
    };
    rider* r = rider_at(MID, MID);
    for (const crash_case& c : cases) {
        SCOPED_TRACE(c.what);
        // Keeps the index inside the table at both ends: a count of -5 gives entry 0, and one past
        // the end gives the last entry.
        int entry = c.crash_count < 0 ? 0 : std::min(c.crash_count, KNOCKOUT_ENTRIES - 1);
        // All the other entries hold 7, so reading a wrong one would give 512 + 7 = 519, which no
        // case wants.
        std::fill(knockout_table, knockout_table + KNOCKOUT_ENTRIES, 7);
        knockout_table[entry] = c.knockout;
        rider_reset(r);
        r->crash_count = c.crash_count;
        // A leftover force from before the crash, planted to show that rider_crash clears the
        // feedback of the joint it detaches.
        r->joint_feedback[RIDER_JOINT_RIDER].f1[1] = 99;
        dBodySetLinearVel(r->body[RIDER_BODY_RIDER], 3, 0, 0);
        rider_crash(r);
        EXPECT_EQ(r->crash_counter, c.counter);
        EXPECT_EQ(r->crash_count, c.crash_count + 1);
        EXPECT_TRUE(joint_detached(r->joint[RIDER_JOINT_RIDER]));
        EXPECT_EQ(r->joint_feedback[RIDER_JOINT_RIDER].f1[1], 0) << "no stale reaction";
        EXPECT_NEAR(r->foot[0].velocity[0], 3, 1e-5) << "the feet fly with the body";
    }
}

TEST_F(RiderContact, AStatueRecordsTheTickAndAHardHitCrashes)
{
    rider* r = rider_at(MID + 40, MID + 40);
    float at[3];
    world_point(r, RIDER_BODY_RIDER, at);
    // The post stands 0.2 ft from the centre of the rider's body, deep enough inside it that a
    // touch is certain.
    int index = track_add_statue(at[0], at[1], at[2] + 0.2f, -7, nullptr, nullptr, "@post.shp");
    objgrid_insert(index);
    statue* s = static_cast<statue*>(truv_array_at(&track_statues, index));
    ASSERT_NE(s->shape, nullptr);

    struct hit_case {
        const char* what;
        float speed;
        bool crashes;
    };
    // As with the landing, the limit itself does not crash: 20 ft/s is let through and 20.05 is
    // not.
    const hit_case cases[] = {{"at 20 ft/s", 20, false}, {"just faster", 20.05f, true}};
    for (const hit_case& c : cases) {
        SCOPED_TRACE(c.what);
        rider_reset(r);
        rider_translate(r, MID + 40, 0, MID + 40);
        rider_translate(r, 0, r->bike.front_wheel.ring_radius, 0);  // clear of the ground
        world_point(r, RIDER_BODY_RIDER, at);
        // The post is moved along with the body, but its grid entry is not renewed. That works as
        // long as it stays within the cells it was first entered in.
        s->x = at[0], s->y = at[1], s->z = at[2] + 0.2f;
        g_race.tick = 300;
        set_speed(r->body[RIDER_BODY_RIDER], c.speed);
        int bits = contact_rider_track(r);
        // One bit is picked out, as other parts of the bike may reach the post too.
        EXPECT_TRUE(bits & CONTACT_PART_RIDER) << bits;
        EXPECT_EQ(s->contact_tick, 300);
        EXPECT_GT(contacts_between(r->body[RIDER_BODY_RIDER], nullptr), 0) << "joined to the static world";
        EXPECT_EQ(r->crash_counter > 0, c.crashes);
        // Without this the next case would count the joints of this one.
        dJointGroupEmpty(contact_joint_group);
    }
}

TEST_F(RiderContact, OnlyTheBodyHittingHardCrashes)
{
    rider* r = rider_at(MID + 40, MID + 40);
    const bike_wheel& w = r->bike.front_wheel;
    float hub[3];
    world_point(r, RIDER_BODY_FRONT_WHEEL, hub);
    // A post just ahead of the front tyre, touching nothing else.
    float ahead = w.ring_radius + w.tube_radius + 0.5f - 0.05f;
    int index = track_add_statue(hub[0], hub[1], hub[2] - ahead, -7, nullptr, nullptr, "@post.shp");
    objgrid_insert(index);
    statue* s = static_cast<statue*>(truv_array_at(&track_statues, index));
    // Brings the post level with the hub, where the tyre reaches furthest forward and the distance
    // above holds.
    s->y = hub[1];
    g_race.tick = 411;
    // 40 ft/s is twice the speed that crashes the rider's body on a statue, so a crash here could
    // not be missed for want of speed.
    for (int body = 0; body < RIDER_BODIES; body++)
        set_speed(r->body[body], 40);
    // The rear tyre stands on the ground as well, yet its bit is not set: the bits returned tell
    // of statues, not of the terrain.
    EXPECT_EQ(contact_rider_track(r), CONTACT_PART_FRONT_WHEEL);
    EXPECT_EQ(s->contact_tick, 411) << "a wheel's touch counts";
    EXPECT_EQ(contacts_between(r->body[RIDER_BODY_FRONT_WHEEL], nullptr), 2) << "the ground and the post";
    EXPECT_EQ(r->crash_counter, 0);
    EXPECT_NEAR(r->front_contact.depth, 0.05f, 1e-4) << "the ground contact stays in the wheel's record";

    // A statue that spins to face the camera collides as it stands.
    s->spin = 1024;
    // A pose worked out from NAN would match nothing, so the touch below is found again just
    // because the orientation is left unread.
    s->orientation[0] = NAN;
    dJointGroupEmpty(contact_joint_group);
    EXPECT_EQ(contact_rider_track(r), CONTACT_PART_FRONT_WHEEL);
}

// The bike stands where grid cells meet: statues in either cell are
// tested, one entered in both is tested once.
TEST_F(RiderContact, StatuesOfEveryCellAroundTheBikeAreTestedOnce)
{
    rider* r = rider_at(MID, MID);
    float front[3], rear[3];
    world_point(r, RIDER_BODY_FRONT_WHEEL, front);
    world_point(r, RIDER_BODY_REAR_WHEEL, rear);
    // Each post overlaps its tyre by 0.05 ft, one before the front wheel and one behind the rear.
    float ahead = r->bike.front_wheel.ring_radius + r->bike.front_wheel.tube_radius + 0.5f - 0.05f;
    float behind = r->bike.rear_wheel.ring_radius + r->bike.rear_wheel.tube_radius + 0.5f - 0.05f;
    int a = track_add_statue(front[0], front[1], front[2] - ahead, -7, nullptr, nullptr, "@post.shp");
    int b = track_add_statue(rear[0], rear[1], rear[2] + behind, -7, nullptr, nullptr, "@post.shp");
    // A third far from the bike, in a cell it does not reach.
    int c = track_add_statue(MID - 50, 0, MID - 50, -7, nullptr, nullptr, "@post.shp");
    for (int i : {a, b, c}) {
        statue* s = static_cast<statue*>(truv_array_at(&track_statues, i));
        s->y = front[1];
        objgrid_insert(i);
    }
    // These two checks are about the setting, not the contact code: should the grid's cell size
    // change, the test would stop here instead of passing without crossing a cell border.
    int column = objgrid_cell(MID - 0.1f);
    ASSERT_EQ(objgrid_cell(MID + 0.1f), column + 1) << "the bike stands on a grid line";
    // 0.6 is the post's 0.5 and a little over, so even the sides of the posts that face the bike
    // lie in different rows.
    ASSERT_NE(objgrid_cell(front[2] - ahead + 0.6f), objgrid_cell(rear[2] + behind - 0.6f))
        << "the two posts lie in different rows";
    // A tick other than 0, since 0 is what an untouched statue keeps in contact_tick.
    g_race.tick = 5;
    contact_rider_track(r);
    const statue* list = static_cast<const statue*>(track_statues.data);
    EXPECT_EQ(list[a].contact_tick, 5);
    EXPECT_EQ(list[b].contact_tick, 5);
    EXPECT_EQ(list[c].contact_tick, 0);
    // The post straddles the grid line and so is found through both columns; testing it twice
    // would make a third joint.
    EXPECT_EQ(contacts_between(r->body[RIDER_BODY_FRONT_WHEEL], nullptr), 2) << "ground and one post, once";
    EXPECT_EQ(contacts_between(r->body[RIDER_BODY_REAR_WHEEL], nullptr), 2);

    // Again, with the lists already grown.
    dJointGroupEmpty(contact_joint_group);
    contact_rider_track(r);
    EXPECT_EQ(contacts_between(r->body[RIDER_BODY_FRONT_WHEEL], nullptr), 2);
}

TEST_F(RiderContact, NoTrackNoContacts)
{
    rider* r = rider_at(MID, MID);
    test_terrain none;
    // A terrain that exists but has no heights counts as no track.
    none.t->heights = nullptr;
    track_terrain = none.t.get();
    EXPECT_EQ(contact_rider_terrain(r), 0);
    EXPECT_EQ(contact_rider_track(r), 0);
    EXPECT_EQ(contact_remote_rider_none(r), 0);
    // Put back before the local terrain goes out of scope, or the global would point to freed
    // memory. The checks above are EXPECTs, which carry on after a failure, so this line is
    // reached.
    track_terrain = ground.t.get();
}

// A bike flung far off the track (the physics can do that) reaches no
// statue grid cell it should not, and no index outside the ground.
TEST_F(RiderContact, ABikeFarOffTheTrackLooksUpNothingOutOfRange)
{
    rider* r = rider_at(MID, MID);
    int index = track_add_statue(MID, 0, MID, -7, nullptr, nullptr, "@post.shp");
    objgrid_insert(index);
    // All three lie beyond the range of a 32-bit int, 3e9 against about 2.1e9, so a cell number
    // converted without a range check first would be undefined. With -far for z, both signs are
    // met on the two axes.
    for (float far : {1e30f, -1e30f, 3e9f}) {
        SCOPED_TRACE(far);
        rider_translate(r, far, 0, -far);
        EXPECT_EQ(contact_rider_track(r), 0);
        EXPECT_EQ(r->front_contact.depth, 0);
        // Starts again from the built pose; moving back by the same distance would not do, as a
        // float near 1e30 has lost the small offsets between the bodies.
        rider_reset(r);
    }
}

// The generated starter track: riders dropped at a few places of the
// rolling ground, contacts made afresh every step for two seconds, land
// on their tyres and stay on top of the ground, every body finite.
TEST_F(RiderContact, RidersLandAndStayOnTheStarterTrack)
{
    std::unique_ptr<terrain> starter(new terrain);
    terrain_reset(starter.get());
    ASSERT_EQ(terrain_load(starter.get(), "@starter", TERRAIN_TEX_SOFT), 1);
    track_terrain = starter.get();
    const float w = starter->world_size;
    const float spots[][2] = {{0.5f, 0.5f}, {0.3f, 0.6f}, {0.7f, 0.25f}, {0.45f, 0.8f}};
    std::vector<rider*> field;
    for (const auto& s : spots) {
        float x = s[0] * w, z = s[1] * w;
        rider* r = rider_at(x, z, -0.5f);  // half a foot clear of level ground
        const bike_info& b = r->bike;
        // The ground is sampled under each wheel, whose z is found from its offset to the frame's
        // centre, and the higher of the two is taken. On a slope this keeps both tyres out of the
        // hill at the start. This local hides the fixture's member of the same name inside the
        // loop.
        float ground = std::fmax(terrain_height_at(starter.get(), x, z + b.front_wheel.centre[2] - b.frame_centre[2]),
                                 terrain_height_at(starter.get(), x, z + b.rear_wheel.centre[2] - b.frame_centre[2]));
        rider_translate(r, 0, ground, 0);
        field.push_back(r);
    }
    for (int step = 0; step < 256; step++) {
        g_race.tick = step;
        for (rider* r : field)
            contact_rider_track(r);
        // One step moves all the riders, so the contacts of the whole field must be made before
        // it.
        dWorldStep(physics_world, g_settings.step_length);
        dJointGroupEmpty(contact_joint_group);
    }
    for (rider* r : field) {
        SCOPED_TRACE(r->tag);
        for (dBodyID body : r->body) {
            const dReal* p = dBodyGetPosition(body);
            ASSERT_TRUE(std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]));
        }
        float frame[3];
        world_point(r, RIDER_BODY_FRAME, frame);
        EXPECT_GT(frame[1], terrain_height_at(starter.get(), frame[0], frame[2]) + 0.3f) << "on top of the ground";
        EXPECT_NE(contact_rider_terrain(r), 0) << "still touching it";
        EXPECT_GT(r->front_contact.depth + r->rear_contact.depth, 0) << "with a tyre";
    }
    // The checks above made joints of their own, which must not stay behind in the group.
    dJointGroupEmpty(contact_joint_group);
    // The global goes back to the fixture's ground before the starter track is freed, so that it
    // does not point to freed heights at any moment.
    track_terrain = ground.t.get();
    terrain_free(starter.get());
}
