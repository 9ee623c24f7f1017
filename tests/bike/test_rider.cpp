// Building, placing and freeing riders: the bike fallback, the look with its
// variants and fallbacks, the number plate, the bodies with their masses,
// the joints with their feedback, the rest pose and the placement calls.
#include "bike/rider.h"
#include "bike/rider_controls.h"
#include "core/msg.h"
#include "core/rider_assets.h"
#include "core/tex_upload.h"
#include "qv_test.h"
#include "rider_kit.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The messages shown since the mark.
std::vector<std::string> messages_since(int mark)
{
    // Walks the ring from the mark up to, but not including, the next free line, wrapping at
    // MSG_RING_LINES. The mark must be msg_ring.next read before the action under test; a mark
    // equal to next gives an empty list. Exactly MSG_RING_LINES messages after the mark would
    // bring next back onto it and also read as none, so the tests keep the marked stretch short.
    std::vector<std::string> out;
    for (int i = mark; i != msg_ring.next; i = (i + 1) % MSG_RING_LINES)
        out.push_back(msg_ring.lines[i]);
    return out;
}

// Counts lines by prefix: rfind with position 0 can match only at the very start of the line, and
// the comparison adds 0 or 1.
int count_starting(const std::vector<std::string>& lines, const std::string& start)
{
    int n = 0;
    for (const std::string& l : lines)
        n += l.rfind(start, 0) == 0;
    return n;
}

// A rider with the default look: the four null names ask for the default textures. The tag is
// fixed at 3, which the reset test relies on when it checks that the tag survives.
rider* make(const char* bike = "crf450(2013)", const char* plate = "7")
{
    return rider_create(bike, 3, plate, nullptr, nullptr, nullptr, nullptr);
}

// Compares without tolerance, widening the wanted float to dReal. That suits only positions
// assigned straight from the bike record; anything that has been through a rotation or a step
// needs EXPECT_NEAR.
void expect_vec(const dReal* got, const float want[3], const char* what)
{
    for (int k = 0; k < 3; k++)
        EXPECT_EQ(got[k], (dReal)want[k]) << what << " [" << k << "]";
}

// A dMatrix3 is stored as three rows of four, the fourth column being padding, so element (i, j)
// sits at 4 * i + j.
void expect_identity(dBodyID body, const char* what)
{
    const dReal* m = dBodyGetRotation(body);
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++)
            EXPECT_EQ(m[4 * i + j], i == j ? 1.0 : 0.0) << what;
}

// The rest position of one body, taken from the rider's own copy of the bike record. The list must
// stay in the order of the RIDER_BODY_ indices, since the body index picks the entry. The pointer
// returned leads into the rider and is good only until rider_free.
const float* rest(const rider* r, int body)
{
    const bike_info& b = r->bike;
    const float* at[RIDER_BODIES] = {b.frame_centre,      b.front_wheel.centre, b.rear_wheel.centre,
                                     b.fork_upper_centre, b.fork_lower_centre,  b.swingarm_centre,
                                     b.rider_rest};
    return at[body];
}

TEST_F(RiderTest, CreatedWithEveryPieceOfTheKitInItsRestPose)
{
    int mark = msg_ring.next;
    rider* r = rider_create("crf450(2013)", 17, "42", nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(messages_since(mark).size(), 0u) << "nothing is missing";
    // The comparison is bytewise over the whole record, so one changed field in the copy fails it.
    EXPECT_EQ(std::memcmp(&r->bike, bike_info_find("crf450(2013)"), sizeof(bike_info)), 0) << "a copy of the record";
    EXPECT_EQ(r->tag, 17) << "the tag is kept as given";
    EXPECT_STREQ(r->plate_text, "42");
    EXPECT_EQ(r->engine_inertia, r->bike.engine_inertia);

    // Comparing each model with null catches a missing file of any piece; the two checks after the
    // loop then pin the frame and the head to the names expected for this bike.
    model* models[] = {r->frame_model,       r->fork_upper_model,  r->fork_lower_model,  r->swingarm_model,
                       r->front_wheel_model, r->rear_wheel_model,  r->head_model,        r->body_model,
                       r->body_fp_model,     r->side_plates_model, r->front_plate_model, r->plate_model};
    for (model* m : models)
        EXPECT_NE(m, nullptr);
    EXPECT_EQ(r->frame_model, model_get("@crf450v2013_frame.zm"));
    EXPECT_EQ(r->head_model, model_get("@rider_head.zm"));

    struct {
        sphere_set* set;
        const char* name;
    } shapes[] = {{r->frame_shape, "@generic_frame.shp"},           {r->fork_upper_shape, "@generic_fork_upper.shp"},
                  {r->fork_lower_shape, "@generic_fork_lower.shp"}, {r->swingarm_shape, "@generic_swingarm.shp"},
                  {r->rider_shape, "@generic_rider.shp"},           {r->front_wheel_shape, "@front_wheel.shp"},
                  {r->rear_wheel_shape, "@rear_wheel.shp"}};
    for (const auto& s : shapes) {
        // ASSERT rather than EXPECT, because the next two lines read through the set.
        ASSERT_NE(s.set, nullptr) << s.name;
        EXPECT_STREQ(shape_get_name(s.set), s.name);
        EXPECT_EQ(s.set->source, shape_load(s.name)) << "a private copy of the cached set";
    }

    EXPECT_EQ(r->bike_texture, tex_load("@crf450v2013.png"));
    EXPECT_EQ(r->wheels_texture, tex_load("@wheels.png"));
    EXPECT_EQ(r->helmet_texture, tex_load("@rider_head.png"));
    EXPECT_EQ(r->body_texture, tex_load("@rider_body.png"));
    EXPECT_NE(r->plate_texture, 0);
    EXPECT_EQ(r->bike_normal_map, 0) << "no maps without the shaders";

    // Every body starts enabled, at rest and unturned. prev_position starts at the same place as
    // the body, so a movement measured against it begins at zero.
    for (int i = 0; i < RIDER_BODIES; i++) {
        expect_vec(dBodyGetPosition(r->body[i]), rest(r, i), "rest position");
        expect_identity(r->body[i], "rest rotation");
        EXPECT_TRUE(dBodyIsEnabled(r->body[i]));
        for (int k = 0; k < 3; k++) {
            EXPECT_EQ(dBodyGetLinearVel(r->body[i])[k], 0);
            EXPECT_EQ(r->prev_position[i][k], rest(r, i)[k]);
        }
    }
    // Finite rotation mode makes the physics library integrate orientation more exactly for fast
    // spinning bodies, at a higher cost per step. The wheels have it, the frame keeps the cheaper
    // update.
    EXPECT_TRUE(dBodyGetFiniteRotationMode(r->body[RIDER_BODY_FRONT_WHEEL]));
    EXPECT_TRUE(dBodyGetFiniteRotationMode(r->body[RIDER_BODY_REAR_WHEEL]));
    EXPECT_FALSE(dBodyGetFiniteRotationMode(r->body[RIDER_BODY_FRAME]));

    // Each contact record is tied to its own wheel's body and takes its sizes from that wheel's
    // entry in the bike record, so front and rear must not be swapped.
    EXPECT_EQ(r->front_contact.body, r->body[RIDER_BODY_FRONT_WHEEL]);
    EXPECT_EQ(r->rear_contact.body, r->body[RIDER_BODY_REAR_WHEEL]);
    EXPECT_EQ(r->front_contact.ring_radius, r->bike.front_wheel.ring_radius);
    EXPECT_EQ(r->rear_contact.tube_radius, r->bike.rear_wheel.tube_radius);
    EXPECT_EQ(r->rear_contact.axle[0], 1);
    EXPECT_EQ(r->front_contact.depth, 0);

    // The arrays get room for 16 elements up front but hold none. The element sizes are in bytes:
    // 4 fits the int32_t tick that the reset test appends to gate_ticks.
    for (const growable_array* a : {&r->gate_ticks, &r->path[0], &r->path[1], &r->robot_line}) {
        EXPECT_EQ(a->capacity, 16);
        EXPECT_EQ(a->count, 0);
    }
    EXPECT_EQ(r->gate_ticks.element_size, 4);
    EXPECT_EQ(r->path[0].element_size, 20);
    // The reset test overwrites this field with 5 and expects the same starting value back, so
    // creation and rider_reset have to agree on it.
    EXPECT_EQ(r->grip_limit_tick, -1000000);
    EXPECT_EQ(r->rider_contact_tick, -1);
    EXPECT_EQ(r->land_damping, 1.0f);
    rider_free(r);
}

TEST_F(RiderTest, DefaultSetup)
{
    rider* r = make();
    const bike_info& b = r->bike;
    // The defaults in slot order, starting at RIDER_SETUP_ROLL_DAMPING rather than at slot 0,
    // hence the subtraction in the loop. The list needs one value for each slot up to
    // RIDER_SETUP_SLOTS: a slot added there needs its default here, in the same place, or the loop
    // reads past the end.
    const float slots[] = {60, 20, 10, (float)(M_PI / 4), 45, 75, 400, 1, 0, 1, 0.25f, 2, 5000, 250, 250,
                           30, 10, 50, 0.08726646f};
    for (int s = RIDER_SETUP_ROLL_DAMPING; s < RIDER_SETUP_SLOTS; s++)
        EXPECT_EQ(r->setup[s], slots[s - RIDER_SETUP_ROLL_DAMPING]) << "slot " << s;
    EXPECT_EQ(r->options, 141);
    EXPECT_EQ(r->options2, 0);
    EXPECT_EQ(rider_get_stop_wheelies(r), 2) << "front only";
    // Computed values are compared with EXPECT_FLOAT_EQ, which allows a few units of rounding in
    // the last place; values copied from the bike record must match exactly.
    EXPECT_FLOAT_EQ(r->final_drive, 48.0f / 13.0f);
    EXPECT_EQ(r->fork_compression, b.fork_compression_base);
    EXPECT_EQ(r->shock_rebound, b.shock_rebound_base);
    // Spring rate and preload start halfway through the bike's range, so a range of 40 to 60 would
    // give 50. The oil level below is the exception and starts at the lower end of its range.
    EXPECT_FLOAT_EQ(r->fork_spring_rate, (b.fork_spring_range[0] + b.fork_spring_range[1]) / 2);
    EXPECT_FLOAT_EQ(r->shock_preload, (b.shock_preload_range[0] + b.shock_preload_range[1]) / 2);
    EXPECT_EQ(r->fork_oil_level, b.fork_oil_range[0]);
    EXPECT_EQ(r->yspring, 0.5f);
    EXPECT_EQ(r->zdamping, 0.5f);
    EXPECT_EQ(setup_out_of_range, 0) << "the defaults are in range";
    rider_free(r);
}

// Mass and inertia of every body of one bike, from the shapes the masses
// are made of, against the physics library's figures.
TEST_F(RiderTest, MassesAndInertiaOfOneBike)
{
    rider* r = make("crf450(2013)");
    const bike_info& b = r->bike;
    auto mass_of = [&](int body) {
        dMass m;
        dBodyGetMass(r->body[body], &m);
        return m;
    };
    auto sq = [](double v) { return v * v; };

    // The rider's mass is split over two bodies: two thirds ride with the frame and one third is
    // the separate rider body. A 90 unit rider adds 60 to the frame and leaves 30 on the seat.
    const double frame_m = 2.0 / 3.0 * b.rider_mass + b.frame_mass;
    dMass frame = mass_of(RIDER_BODY_FRAME);
    EXPECT_NEAR(frame.mass, frame_m, 1e-6);
    // A solid box has m / 12 times the sum of the squares of the two sides across the axis. The
    // diagonal of the 3 by 4 inertia matrix sits at indices 0, 5 and 10.
    EXPECT_NEAR(frame.I[0], frame_m / 12 * (sq(b.frame_box[1]) + sq(b.frame_box[2])), 1e-6);
    EXPECT_NEAR(frame.I[5], frame_m / 12 * (sq(b.frame_box[0]) + sq(b.frame_box[2])), 1e-6);
    EXPECT_NEAR(frame.I[10], frame_m / 12 * (sq(b.frame_box[0]) + sq(b.frame_box[1])), 1e-6);

    dMass seat = mass_of(RIDER_BODY_RIDER);
    EXPECT_NEAR(seat.mass, b.rider_mass / 3, 1e-6);
    // The figure for a solid sphere, 2/5 m r^2, with a radius of 1 and a third of the rider's
    // mass.
    EXPECT_NEAR(seat.I[0], 0.4 * b.rider_mass / 3, 1e-6);

    dMass front = mass_of(RIDER_BODY_FRONT_WHEEL), rear = mass_of(RIDER_BODY_REAR_WHEEL);
    EXPECT_NEAR(front.mass, b.front_wheel.hub_mass + b.front_wheel.tyre_mass, 1e-9);
    EXPECT_NEAR(rear.mass, b.rear_wheel.hub_mass + b.rear_wheel.tyre_mass, 1e-9);

    // Turning a diagonal inertia (a, bb, c) about x by t.
    struct inertia {
        double xx, yy, zz, yz;
    };
    auto turned = [&](double a, double bb, double c, double t) {
        // This is R I R^T written out for a rotation about x. The x moment is untouched, y and z
        // mix, and a yz product appears unless the two are equal or t is a multiple of a quarter
        // turn. At 45 degrees yy and zz both become (bb + c) / 2 and yz becomes (bb - c) / 2.
        const double co = std::cos(t), si = std::sin(t);
        return inertia{a, co * co * bb + si * si * c, si * si * bb + co * co * c, co * si * (bb - c)};
    };
    // Index 6 is row y, column z. The xy and xz products at 1 and 2 must vanish, because the
    // paired shapes lie symmetrically at plus and minus x and are turned only about x.
    auto expect_inertia = [](const dMass& m, const inertia& want, const char* what) {
        EXPECT_NEAR(m.I[0], want.xx, 1e-9) << what;
        EXPECT_NEAR(m.I[5], want.yy, 1e-9) << what;
        EXPECT_NEAR(m.I[10], want.zz, 1e-9) << what;
        EXPECT_NEAR(m.I[6], want.yz, 1e-9) << what;
        EXPECT_NEAR(m.I[1], 0, 1e-12) << what;
        EXPECT_NEAR(m.I[2], 0, 1e-12) << what;
    };

    // Fork: two legs of half the mass each, cylinders along y, radius
    // spacing / 8, two thirds of the fork long, at x = +-spacing / 2.
    {
        const double leg = b.fork_mass / 2.0, a = b.fork_leg_spacing / 8.0, len = 2.0 / 3.0 * b.fork_length;
        // The squared distance of each leg from the middle, for the parallel axis theorem. It adds
        // to the moments about y and z but not to the one about x, since shifting a leg along x
        // leaves its distance from the x axis unchanged.
        const double off = sq(b.fork_leg_spacing / 2.0);
        const double along = 2 * (leg * a * a / 2 + leg * off);
        const double across_x = 2 * (leg * (3 * a * a + len * len) / 12);
        const double across_z = across_x + 2 * leg * off;
        // The angle about x that lays the cylinders' y axis along the line between the two fork
        // centres: y turned by t points to (0, cos t, sin t), so tan t is dz / dy. Which end is
        // taken first does not matter, as a half turn leaves the inertia the same.
        const double t = std::atan(((double)b.fork_lower_centre[2] - b.fork_upper_centre[2]) /
                                   ((double)b.fork_lower_centre[1] - b.fork_upper_centre[1]));
        // Upper and lower fork each carry the full fork_mass with the same shape, which is why the
        // total further down counts fork_mass twice.
        for (int body : {RIDER_BODY_FORK_UPPER, RIDER_BODY_FORK_LOWER}) {
            dMass m = mass_of(body);
            EXPECT_NEAR(m.mass, b.fork_mass, 1e-9);
            expect_inertia(m, turned(across_x, along, across_z, t), "fork");
        }
    }
    // Swingarm: two boxes of the bike's swingarm mass each, w/4 square and
    // as long as pivot to axle, at x = +-w/2.
    {
        // The boxes' long side is z here, where the fork's was y. Their offset of w / 2 along x
        // therefore adds to yy and zz, and the length counts in xx and yy but not in zz.
        const double box = b.swingarm_mass, w = b.frame_box[0];
        const double dy = (double)b.rear_wheel.centre[1] - b.swingarm_pivot[1];
        const double dz = (double)b.rear_wheel.centre[2] - b.swingarm_pivot[2];
        const double len = std::sqrt(dy * dy + dz * dz);
        const double xx = 2 * box / 12 * (sq(w / 4) + sq(len));
        const double yy = 2 * (box / 12 * (sq(w / 4) + sq(len)) + box * sq(w / 2));
        const double zz = 2 * (box / 12 * (2 * sq(w / 4)) + box * sq(w / 2));
        dMass m = mass_of(RIDER_BODY_SWINGARM);
        EXPECT_NEAR(m.mass, 2 * b.swingarm_mass, 1e-9) << "twice the table's value";
        // The angle is negative because z turned about x by t points to (0, -sin t, cos t), so the
        // slope dy / dz equals -tan t. With dy = 1 and dz = 10 the turn is about -0.1 radian.
        expect_inertia(m, turned(xx, yy, zz, -std::atan(dy / dz)), "swingarm");
    }

    // Adds up the masses the physics library reports, then checks that sum both against the stored
    // total_mass and against the bike record, so a body left out of either is noticed.
    double total = 0;
    for (int i = 0; i < RIDER_BODIES; i++)
        total += mass_of(i).mass;
    EXPECT_FLOAT_EQ(r->total_mass, (float)total);
    EXPECT_NEAR(total, frame_m + b.rider_mass / 3 + front.mass + rear.mass + 2 * b.fork_mass + 2 * b.swingarm_mass,
                1e-6);
    rider_free(r);
}

TEST_F(RiderTest, JointLayoutAtRestFollowsTheTable)
{
    // The body order matters as well as the position: swapping the two bodies of a joint would
    // reverse the sense of its angle and stops, so expect_bodies checks slot 0 and slot 1
    // separately.
    rider* r = make("yz125");
    const bike_info& b = r->bike;
    auto body = [&](int i) { return r->body[i]; };
    auto expect_bodies = [&](int j, int b1, int b2) {
        EXPECT_EQ(dJointGetBody(r->joint[j], 0), body(b1)) << "joint " << j;
        EXPECT_EQ(dJointGetBody(r->joint[j], 1), body(b2)) << "joint " << j;
    };
    auto expect_near3 = [](const dReal* got, const double want[3], const char* what) {
        for (int k = 0; k < 3; k++)
            EXPECT_NEAR(got[k], want[k], 1e-6) << what << " [" << k << "]";
    };
    // Widens a float triple to doubles for expect_near3. It returns a vector by value, so the
    // caller has to keep it in a named variable while using its data().
    auto d3 = [](const float v[3]) { return std::vector<double>{v[0], v[1], v[2]}; };
    const double across[3] = {1, 0, 0};
    double fork[3] = {(double)b.fork_upper_centre[0] - b.fork_lower_centre[0],
                      (double)b.fork_upper_centre[1] - b.fork_lower_centre[1],
                      (double)b.fork_upper_centre[2] - b.fork_lower_centre[2]};
    // The physics library keeps joint axes at unit length, so the direction from lower to upper
    // fork must be normalised before it can be compared. The hinge table points at this array, and
    // the same axis serves both the steering and the fork slider.
    const double n = std::sqrt(fork[0] * fork[0] + fork[1] * fork[1] + fork[2] * fork[2]);
    for (double& v : fork)
        v /= n;

    // One row for each hinge: its bodies in order, the anchor, the axis and the stops in radians.
    // The swingarm's rest angle of 0 is also its high stop, so from the rest pose it can swing
    // only towards -swingarm_travel.
    struct {
        int joint, type, body1, body2;
        const float* anchor;
        const double* axis;
        double lo, hi;
    } hinges[] = {
        {RIDER_JOINT_FRONT_AXLE, dJointTypeHinge, RIDER_BODY_FORK_LOWER, RIDER_BODY_FRONT_WHEEL, b.front_wheel.centre,
         across, -dInfinity, dInfinity},
        {RIDER_JOINT_REAR_AXLE, dJointTypeHinge, RIDER_BODY_SWINGARM, RIDER_BODY_REAR_WHEEL, b.rear_wheel.centre,
         across, -dInfinity, dInfinity},
        {RIDER_JOINT_STEERING, dJointTypeHinge, RIDER_BODY_FORK_UPPER, RIDER_BODY_FRAME, b.fork_upper_centre, fork,
         -M_PI / 4, M_PI / 4},
        {RIDER_JOINT_SWINGARM, dJointTypeHinge, RIDER_BODY_SWINGARM, RIDER_BODY_FRAME, b.swingarm_pivot, across,
         -b.swingarm_travel, 0},
    };
    for (const auto& h : hinges) {
        dJointID j = r->joint[h.joint];
        EXPECT_EQ(dJointGetType(j), h.type);
        expect_bodies(h.joint, h.body1, h.body2);
        // The library keeps the anchor once relative to each body. Both reading the same world
        // point, together with an angle of 0, shows that the joint starts with no error for the
        // solver to pull out.
        dVector3 a1, a2, axis;
        dJointGetHingeAnchor(j, a1);
        dJointGetHingeAnchor2(j, a2);
        dJointGetHingeAxis(j, axis);
        const std::vector<double> want = d3(h.anchor);
        expect_near3(a1, want.data(), "anchor on body 1");
        expect_near3(a2, want.data(), "anchor on body 2");
        expect_near3(axis, h.axis, "hinge axis");
        EXPECT_NEAR(dJointGetHingeAngle(j), 0, 1e-12);
        const dReal lo = dJointGetHingeParam(j, dParamLoStop), hi = dJointGetHingeParam(j, dParamHiStop);
        // Infinite stops are checked by sign, because the difference of two infinities is not a
        // number and a tolerance means nothing there.
        if (std::isinf(h.lo)) {
            EXPECT_TRUE(std::isinf(lo) && lo < 0) << "no stops on joint " << h.joint;
            EXPECT_TRUE(std::isinf(hi) && hi > 0) << "no stops on joint " << h.joint;
        } else {
            EXPECT_NEAR(lo, h.lo, 1e-6) << "joint " << h.joint;
            EXPECT_NEAR(hi, h.hi, 1e-6) << "joint " << h.joint;
        }
    }
    EXPECT_EQ(dJointGetHingeParam(r->joint[RIDER_JOINT_SWINGARM], dParamBounce), 0);

    // The fork slides along its own line from lower to upper centre. As with the swingarm, the
    // rest position 0 is the high stop, so all of fork_travel lies on the negative side; a bounce
    // of 0 keeps the stops from throwing it back.
    dJointID slider = r->joint[RIDER_JOINT_FORK];
    EXPECT_EQ(dJointGetType(slider), dJointTypeSlider);
    expect_bodies(RIDER_JOINT_FORK, RIDER_BODY_FORK_UPPER, RIDER_BODY_FORK_LOWER);
    dVector3 axis;
    dJointGetSliderAxis(slider, axis);
    expect_near3(axis, fork, "slider axis");
    EXPECT_NEAR(dJointGetSliderPosition(slider), 0, 1e-12);
    EXPECT_NEAR(dJointGetSliderParam(slider, dParamLoStop), -b.fork_travel, 1e-6);
    EXPECT_NEAR(dJointGetSliderParam(slider, dParamHiStop), 0, 1e-6);
    EXPECT_EQ(dJointGetSliderParam(slider, dParamBounce), 0);

    // The seat is a hinge far in front of the bike: forward is minus z, so the anchor lies at z =
    // -50 at the rider's own height. Turning about the sideways axis 2 on so long an arm moves the
    // rider almost straight up and down: 0.02 radian is about 1 ft.
    dJointID seat = r->joint[RIDER_JOINT_RIDER];
    EXPECT_EQ(dJointGetType(seat), dJointTypeHinge2);
    expect_bodies(RIDER_JOINT_RIDER, RIDER_BODY_RIDER, RIDER_BODY_FRAME);
    dVector3 anchor, axis1, axis2;
    dJointGetHinge2Anchor(seat, anchor);
    dJointGetHinge2Axis1(seat, axis1);
    dJointGetHinge2Axis2(seat, axis2);
    const double far_ahead[3] = {0, b.rider_rest[1], -50};
    const double up_and_back[3] = {0, M_SQRT1_2, M_SQRT1_2};
    expect_near3(anchor, far_ahead, "seat anchor, 50 ft ahead");
    expect_near3(axis1, up_and_back, "seat axis 1");
    expect_near3(axis2, across, "seat axis 2");
    // Both stops at 0 lock the turn about axis 1, which leaves axis 2 as the seat's one free
    // rotation.
    EXPECT_EQ(dJointGetHinge2Param(seat, dParamLoStop), 0);
    EXPECT_EQ(dJointGetHinge2Param(seat, dParamHiStop), 0);
    rider_free(r);
}

// The physics library writes each joint's forces into the rider's own
// records for the rider's whole life, however many riders come and go.
TEST_F(RiderTest, JointFeedbackStaysInTheRiderRecord)
{
    // Every third pass frees the rider made just before and builds another in its place: at i = 2
    // riders[1] is replaced, at 5 riders[4], and so on. Memory is thus given back and taken again
    // while others live, and the check below shows that each joint still points into its own
    // rider's record. The bike table must hold at least 12 entries.
    std::vector<rider*> riders;
    for (int i = 0; i < 12; i++) {
        riders.push_back(make(bike_info_table[i]->name));
        if (i % 3 == 2) {
            rider_free(riders[i - 1]);
            riders[i - 1] = make(bike_info_table[i]->name);
        }
    }
    for (rider* r : riders)
        for (int j = 0; j < RIDER_JOINTS; j++)
            EXPECT_EQ(dJointGetFeedback(r->joint[j]), &r->joint_feedback[j]);

    // Hold one frame in place: the seat then carries the rider against
    // gravity, and the world step writes that into the rider's record.
    rider* r = riders[5];
    // Disabled bodies are left out of the world step, so only the chosen rider is simulated.
    for (rider* other : riders)
        if (other != r)
            rider_disable(other);
    // Attaching to a null second body fixes the frame to the world. The attach must come before
    // dJointSetFixed, which records the bodies' present relative pose as the one to hold. The
    // joint belongs to no group and is destroyed by hand below.
    dJointID hold = dJointCreateFixed(physics_world, nullptr);
    dJointAttach(hold, r->body[RIDER_BODY_FRAME], nullptr);
    dJointSetFixed(hold);
    // A single step is enough to fill the feedback. f1 is the force on a joint's first body and f2
    // the force on its second, so f1 is read for the rider on the seat and f2 for the wheel, which
    // is body 2 of the front axle.
    dWorldStep(physics_world, 1.0 / 128);
    EXPECT_GT(r->joint_feedback[RIDER_JOINT_RIDER].f1[1], 0) << "the seat pushes the rider up";
    EXPECT_GT(r->joint_feedback[RIDER_JOINT_FRONT_AXLE].f2[1], 0) << "the fork holds the wheel up";
    dJointDestroy(hold);
    for (rider* other : riders)
        rider_free(other);
}

TEST_F(RiderTest, UnknownBikeFallsBackWithOneMessage)
{
    // Names are matched whole and with case, so "crf450" does not find "crf450(2013)". The misses
    // with 125 in the name get the cr125 and the others the kx250f(2013). The message cuts the
    // asked name to 20 characters, yet the last case still gets the 125 bike, so the choice rests
    // on the full name.
    struct {
        const char* asked;
        const char* got;
        const char* message;  // null: found, nothing said
    } cases[] = {
        {"rs50yz", "rs50yz", nullptr},
        {"CRF450(2013)", "kx250f(2013)", "bike info for 'CRF450(2013)' not found using 'kx250f(2013)' instead"},
        {"crf450", "kx250f(2013)", "bike info for 'crf450' not found using 'kx250f(2013)' instead"},
        {"my125", "cr125", "bike info for 'my125' not found using 'cr125' instead"},
        {"", "kx250f(2013)", "bike info for '' not found using 'kx250f(2013)' instead"},
        {"an_extremely_long_bike_name_125", "cr125",
         "bike info for 'an_extremely_long_bi' not found using 'cr125' instead"},
    };
    for (const auto& c : cases) {
        const int mark = msg_ring.next;
        rider* r = make(c.asked);
        EXPECT_STREQ(rider_get_bike_name(r), c.got) << c.asked;
        const std::vector<std::string> said = messages_since(mark);
        EXPECT_EQ(count_starting(said, "bike info for"), c.message ? 1 : 0) << c.asked;
        // Guards the index: with no message at all the count above has already failed, and said[0]
        // must not be read.
        if (c.message && !said.empty()) {
            EXPECT_EQ(said[0], c.message);
        }
        rider_free(r);
    }
}

TEST_F(RiderTest, LookFallsBackToTheDefaultsAsAWhole)
{
    // Loaded before any rider exists and compared again after the loop, so it shows that freeing
    // six riders leaves the shared texture in the cache under the same id.
    const texture_id default_bike = tex_load("@crf450v2013.png");
    // The four inputs stand in the order of rider_create's last parameters. A model variant is the
    // word between the first and second dash of a texture name: "@wheels-blue-rim.png" asks for
    // "@front_wheel-blue.zm". If such a model is missing, texture and models go back to the
    // default together, so a look is never half variant.
    struct {
        const char* what;
        const char *body, *helmet, *bike, *wheels;
        const char *bike_tex, *wheels_tex, *helmet_tex, *body_tex;
        const char *frame_model, *front_wheel_model, *head_model;
    } cases[] = {
        {"all defaults", nullptr, nullptr, nullptr, nullptr, "@crf450v2013.png", "@wheels.png", "@rider_head.png",
         "@rider_body.png", "@crf450v2013_frame.zm", "@front_wheel.zm", "@rider_head.zm"},
        // The red bike texture has no red frame: the whole bike goes back to
        // the default texture and models.
        {"variant without its frame", nullptr, nullptr, "@crf450v2013-red-paint.png", nullptr, "@crf450v2013.png",
         "@wheels.png", "@rider_head.png", "@rider_body.png", "@crf450v2013_frame.zm", "@front_wheel.zm",
         "@rider_head.zm"},
        {"variant with both wheels", nullptr, nullptr, nullptr, "@wheels-blue-rim.png", "@crf450v2013.png",
         "@wheels-blue-rim.png", "@rider_head.png", "@rider_body.png", "@crf450v2013_frame.zm", "@front_wheel-blue.zm",
         "@rider_head.zm"},
        {"helmet variant without its head", nullptr, "@rider_head-visor-x.png", nullptr, nullptr, "@crf450v2013.png",
         "@wheels.png", "@rider_head.png", "@rider_body.png", "@crf450v2013_frame.zm", "@front_wheel.zm",
         "@rider_head.zm"},
        // One dash names no model variant: the plain models go with it.
        {"variant of the texture alone", "@rider_body-red.png", nullptr, nullptr, nullptr, "@crf450v2013.png",
         "@wheels.png", "@rider_head.png", "@rider_body-red.png", "@crf450v2013_frame.zm", "@front_wheel.zm",
         "@rider_head.zm"},
        {"a texture that is not there", "@no_such_gear.png", nullptr, nullptr, nullptr, "@crf450v2013.png",
         "@wheels.png", "@rider_head.png", "@rider_body.png", "@crf450v2013_frame.zm", "@front_wheel.zm",
         "@rider_head.zm"},
    };
    for (const auto& c : cases) {
        rider* r = rider_create("crf450(2013)", 0, "1", c.body, c.helmet, c.bike, c.wheels);
        EXPECT_EQ(r->bike_texture, tex_load(c.bike_tex)) << c.what;
        EXPECT_EQ(r->wheels_texture, tex_load(c.wheels_tex)) << c.what;
        EXPECT_EQ(r->helmet_texture, tex_load(c.helmet_tex)) << c.what;
        EXPECT_EQ(r->body_texture, tex_load(c.body_tex)) << c.what;
        EXPECT_EQ(r->frame_model, model_get(c.frame_model)) << c.what;
        // The upper fork is the plain one in every case, including the red bike, where a missing
        // frame alone sends the other bike pieces back too.
        EXPECT_EQ(r->fork_upper_model, model_get("@crf450v2013_fork_upper.zm")) << c.what;
        EXPECT_EQ(r->front_wheel_model, model_get(c.front_wheel_model)) << c.what;
        EXPECT_EQ(r->head_model, model_get(c.head_model)) << c.what;
        // Without this, a texture that failed to load on both sides would compare 0 with 0 and
        // pass.
        EXPECT_NE(r->bike_texture, 0) << c.what;
        rider_free(r);
    }
    EXPECT_EQ(tex_load("@crf450v2013.png"), default_bike);
}

// Inside the digits' cells the plate takes the background colour, on the
// digits the foreground colour, from the keys of the bike texture's info
// text; the rest of the plate is clear.
TEST_F(RiderTest, PlateColoursFromTheBikeTexturesInfo)
{
    struct colour {
        int r, g, b;
    };
    // Components are clamped to 0 to 1 and scaled by 255 with the fraction dropped: 2 gives 255,
    // -1 gives 0, 0.5 gives 127 and 0.2 gives 51. A key with too few numbers, or with nan or inf
    // among them, is dropped whole and its default stays: white behind, black digits. The keys may
    // come in either order and among others.
    struct {
        const char* info;
        colour background, foreground;
    } cases[] = {
        {"", {255, 255, 255}, {0, 0, 0}},
        {"[numberbackground:2,-1,0.5][numberforeground:0.25,0.5]", {255, 0, 127}, {0, 0, 0}},
        {"[compress] [numberforeground:0,1,0] [numberbackground:0.2,0.2,0.2]", {51, 51, 51}, {0, 255, 0}},
        {"[numberbackground:nan,0,0][numberforeground:1,inf,0]", {255, 255, 255}, {0, 0, 0}},
    };
    int n = 0;
    for (const auto& c : cases) {
        // Each case uses a new file name, because textures are cached by name and a repeated one
        // could bring back the earlier case's picture.
        const std::string name = "plate" + std::to_string(n++) + ".png";
        kit::put_picture(name, 128);
        kit::put(name + ".info", c.info);
        fs_reset_for_tests();
        const std::string path = "@" + name;
        rider* r = rider_create("crf450(2013)", 0, "88", nullptr, nullptr, path.c_str(), nullptr);
        // If the bike texture had fallen back to the default, the plate would be coloured from
        // another info text and the checks below would say nothing about this case.
        ASSERT_EQ(r->bike_texture, tex_load(path.c_str())) << c.info;
        // Four bytes for each of 128 by 128 pixels, the full amount glGetTexImage writes for this
        // format.
        std::vector<unsigned char> px(128 * 128 * 4);
        glBindTexture(GL_TEXTURE_2D, (GLuint)r->plate_texture);
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
        int background = 0, foreground = 0;
        for (int i = 0; i < 128 * 128; i++) {
            const unsigned char* p = &px[i * 4];
            // Only fully opaque pixels belong to the digits' cells; the clear rest of the plate
            // would otherwise be counted by whatever colour lies under its zero alpha.
            if (p[3] != 255)
                continue;
            background += p[0] == c.background.r && p[1] == c.background.g && p[2] == c.background.b;
            foreground += p[0] == c.foreground.r && p[1] == c.foreground.g && p[2] == c.foreground.b;
        }
        EXPECT_GT(foreground, 100) << c.info << ": the digits";
        EXPECT_GT(background, 100) << c.info << ": around the digits";
        // "88" is 80 pixels wide: the first 8 sits in the cell from x 24,
        // its top bar on rows 44 to 49 from x 35 to 52, its rim above it.
        const unsigned char* digit = &px[(46 * 128 + 40) * 4];
        // Pixel (x, y) starts at byte (y * 128 + x) * 4. The text starts at (128 - 80) / 2 = 24
        // and each cell is 40 wide, so column 40 falls in the first 8 for both samples: row 46 is
        // inside the bar and row 42 two rows clear of it.
        const unsigned char* rim = &px[(42 * 128 + 40) * 4];
        EXPECT_EQ(digit[0], c.foreground.r) << c.info << ": a digit is in the foreground colour";
        EXPECT_EQ(digit[1], c.foreground.g) << c.info;
        EXPECT_EQ(digit[2], c.foreground.b) << c.info;
        EXPECT_EQ(digit[3], 255) << c.info;
        EXPECT_EQ(rim[0], c.background.r) << c.info << ": the plate around it in the background colour";
        EXPECT_EQ(rim[1], c.background.g) << c.info;
        EXPECT_EQ(rim[2], c.background.b) << c.info;
        EXPECT_EQ(rim[3], 255) << c.info;
        // n was already raised when the name was made, so 3 means the third case, the green digits
        // on dark grey. Its picture is written out for viewing, with alpha dropped and the rows
        // taken from 127 down to 0.
        if (n == 3) {
            std::vector<unsigned char> rgb;
            for (int y = 127; y >= 0; y--)
                for (int x = 0; x < 128; x++)
                    for (int k = 0; k < 3; k++)
                        rgb.push_back(px[(y * 128 + x) * 4 + k]);
            const std::string pictures = qv_test_pictures_dir();
            img_write_png_rgb((pictures + "/rider_plate.png").c_str(), rgb.data(), 128, 128);
        }
        rider_free(r);
    }
}

TEST_F(RiderTest, PlateTextKeepsSevenCharacters)
{
    // Longer text is cut to its first seven characters, and a null plate is kept as an empty
    // string rather than as null.
    struct {
        const char* given;
        const char* kept;
    } cases[] = {{"123456789", "1234567"}, {"1234567", "1234567"}, {"", ""}, {nullptr, ""}};
    for (const auto& c : cases) {
        rider* r = make("crf450(2013)", c.given);
        EXPECT_STREQ(rider_get_plate_text(r), c.kept);
        rider_free(r);
    }
}

TEST_F(RiderTest, RotateByPiFacesTheOtherWayAboutTheOrigin)
{
    rider* r = make();
    // A half turn about y sends (x, y, z) to (-x, y, -z). Since the bodies turn about the world
    // origin and not about their own centres, positions change sign along with the rotation. The
    // tolerance absorbs pi rounded to float, which is off by about 1e-7.
    rider_rotate(r, 0, 1, 0, (float)M_PI);
    for (int i = 0; i < RIDER_BODIES; i++) {
        const dReal* p = dBodyGetPosition(r->body[i]);
        const float* q = rest(r, i);
        EXPECT_NEAR(p[0], -q[0], 1e-6);
        EXPECT_NEAR(p[1], q[1], 1e-6);
        EXPECT_NEAR(p[2], -q[2], 1e-6);
        const dReal* m = dBodyGetRotation(r->body[i]);
        EXPECT_NEAR(m[0], -1, 1e-6);
        EXPECT_NEAR(m[5], 1, 1e-6);
        EXPECT_NEAR(m[10], -1, 1e-6);
        // Forward, minus local z, now points along +z.
        EXPECT_NEAR(-m[10], 1, 1e-6);
    }
    // Again by a quarter turn: the new rotation replaces the old one.
    rider_rotate(r, 0, 1, 0, (float)(M_PI / 2));
    // If the second call added to the first, the bodies would stand at three quarters of a turn,
    // with the opposite sign in m[2] and m[8] from a quarter turn. The reference matrix is built
    // from the same float angle that the rider was given.
    dMatrix3 quarter;
    dRFromAxisAndAngle(quarter, 0, 1, 0, (float)(M_PI / 2));
    for (int i = 0; i < RIDER_BODIES; i++) {
        const dReal* m = dBodyGetRotation(r->body[i]);
        for (int k = 0; k < 12; k++) {
            // Every fourth value is the padding column of the 3 by 4 matrix and carries no
            // rotation.
            if (k % 4 != 3) {
                EXPECT_NEAR(m[k], quarter[k], 1e-6) << "body " << i;
            }
        }
    }
    rider_free(r);
}

TEST_F(RiderTest, TranslateMovesEveryBodyAndNothingElse)
{
    rider* r = make();
    // The velocity is set before the move so that a translation which also stopped the bodies
    // would show up below.
    dBodySetLinearVel(r->body[RIDER_BODY_FRAME], 1, 2, 3);
    rider_translate(r, 10, -2, 0.5f);
    for (int i = 0; i < RIDER_BODIES; i++) {
        const dReal* p = dBodyGetPosition(r->body[i]);
        EXPECT_NEAR(p[0], rest(r, i)[0] + 10, 1e-6);
        EXPECT_NEAR(p[1], rest(r, i)[1] - 2, 1e-6);
        EXPECT_NEAR(p[2], rest(r, i)[2] + 0.5, 1e-6);
        expect_identity(r->body[i], "translation keeps rotations");
    }
    EXPECT_EQ(dBodyGetLinearVel(r->body[RIDER_BODY_FRAME])[1], 2);
    rider_free(r);
}

TEST_F(RiderTest, EnableAndDisableEveryBody)
{
    // Riders are created enabled, so disabling comes first; only then does rider_enable have
    // something to change.
    rider* r = make();
    rider_disable(r);
    for (dBodyID b : r->body)
        EXPECT_FALSE(dBodyIsEnabled(b));
    rider_enable(r);
    for (dBodyID b : r->body)
        EXPECT_TRUE(dBodyIsEnabled(b));
    rider_free(r);
}

TEST_F(RiderTest, ResetAfterACrashSeatsTheRiderAndClearsTheRace)
{
    rider* r = make();
    // A setup value other than the default, set before the crash: rider_reset must clear the race
    // but leave this alone.
    rider_set_leveling(r, 55);
    // A crash: thrown off, everything moving and turned, race state set.
    dJointAttach(r->joint[RIDER_JOINT_RIDER], nullptr, nullptr);
    // Any turn about a skewed axis will do; it makes all three rows of the rotation differ from
    // the identity.
    dMatrix3 tumble;
    dRFromAxisAndAngle(tumble, 1, 2, 3, 1.0);
    // Added forces stay in a body's accumulator until the next world step. No step runs in this
    // test, so the zero force found afterwards must come from rider_reset itself.
    for (dBodyID b : r->body) {
        dBodySetRotation(b, tumble);
        dBodySetLinearVel(b, 4, 5, 6);
        dBodySetAngularVel(b, 1, 1, 1);
        dBodyAddForce(b, 10, 0, 0);
    }
    rider_translate(r, 3, 7, -9);
    // Puts entries into the arrays so that a count of 0 afterwards proves they were emptied, while
    // the unchanged capacity shows that their memory was kept for the next race.
    const int32_t tick = 99;
    truv_array_append(&r->gate_ticks, &tick);
    truv_array_append(&r->path[1], nullptr);
    r->gates_passed = 4;
    r->crash_counter = 300;
    r->crash_count = 2;
    r->gear = 3;
    r->throttle = r->foot_down = r->lean = 0.5f;
    r->engine_speed = 800;
    r->recover_timer = 100;
    r->down = 1;
    r->finished = 1;
    r->grip_limit_tick = 5;
    r->picked_ids[2] = 8;
    r->erosion_write = 3;
    r->erosion_ring[1].dx = 2;
    r->joint_feedback[2].f2[1] = 7;

    rider_reset(r);
    const bike_info& b = r->bike;
    // The position must match exactly, although the body was thrown, turned and moved first: a
    // reset puts back the recorded values instead of undoing the movements.
    expect_vec(dBodyGetPosition(r->body[RIDER_BODY_RIDER]), b.rider_rest, "rider seated exactly at rest");
    EXPECT_EQ(dJointGetBody(r->joint[RIDER_JOINT_RIDER], 0), r->body[RIDER_BODY_RIDER]);
    EXPECT_EQ(dJointGetBody(r->joint[RIDER_JOINT_RIDER], 1), r->body[RIDER_BODY_FRAME]);
    // The library stores the anchor relative to each body in the pose it has when the anchor is
    // set. Rider and frame must therefore both be back at rest by then; set while they were still
    // tumbled, the anchor would land elsewhere once they returned. Reading both sides catches a
    // shift in either body.
    dVector3 anchor, anchor2;
    dJointGetHinge2Anchor(r->joint[RIDER_JOINT_RIDER], anchor);
    dJointGetHinge2Anchor2(r->joint[RIDER_JOINT_RIDER], anchor2);
    const float far_ahead[3] = {0, b.rider_rest[1], -50};
    for (int k = 0; k < 3; k++) {
        EXPECT_NEAR(anchor[k], far_ahead[k], 1e-9) << "the seat's anchor is where it was built";
        EXPECT_NEAR(anchor2[k], far_ahead[k], 1e-9) << "the seat's anchor on the frame";
    }
    for (int i = 0; i < RIDER_BODIES; i++) {
        expect_vec(dBodyGetPosition(r->body[i]), rest(r, i), "rest position");
        expect_identity(r->body[i], "rest rotation");
        for (int k = 0; k < 3; k++) {
            EXPECT_EQ(dBodyGetAngularVel(r->body[i])[k], 0);
            EXPECT_EQ(dBodyGetForce(r->body[i])[k], 0);
            EXPECT_EQ(r->prev_position[i][k], rest(r, i)[k]);
        }
    }
    EXPECT_EQ(r->gate_ticks.count, 0);
    EXPECT_EQ(r->gate_ticks.capacity, 16) << "the storage stays";
    EXPECT_EQ(r->path[1].count, 0);
    EXPECT_EQ(r->gates_passed, 0);
    EXPECT_EQ(r->crash_counter, 0);
    EXPECT_EQ(r->crash_count, 0);
    EXPECT_EQ(r->gear, 0);
    EXPECT_EQ(r->throttle, 0);
    EXPECT_EQ(r->foot_down, 0);
    EXPECT_EQ(r->engine_speed, 0);
    EXPECT_EQ(r->recover_timer, 0);
    EXPECT_EQ(r->down, 0);
    EXPECT_EQ(r->finished, 0);
    EXPECT_EQ(r->grip_limit_tick, -1000000);
    EXPECT_EQ(r->picked_ids[2], 0);
    EXPECT_EQ(r->erosion_write, 0);
    EXPECT_EQ(r->erosion_ring[1].dx, 0);
    EXPECT_EQ(r->joint_feedback[2].f2[1], 0);
    EXPECT_EQ(r->setup[RIDER_SETUP_LEVELING], 55) << "the setup stays";
    EXPECT_EQ(r->tag, 3);
    rider_free(r);
}

TEST_F(RiderTest, AMissingShapeFileIsLogged)
{
    // The generated archive holds every shape as well, under the kit's
    // loose files: an empty loose file, which beats the member and reads as
    // no set, stands for the missing one.
    const std::string file = kit::data_dir() + "/generic_swingarm.shp";
    // Keeps the real contents so that the file can be put back for the tests that follow.
    const std::string kept = qv_test_read_file(file);
    qv_test_write_file(file, "");
    // Files are looked up afresh and the cached shapes dropped before the rider is made; otherwise
    // the swingarm loaded by an earlier test would be used and nothing would be logged.
    fs_reset_for_tests();
    shape_free_all();
    const int mark = msg_ring.next;
    rider* r = make();
    // Restored straight after the creation, ahead of the checks, so that a failed check cannot
    // leave the empty file behind for later tests.
    qv_test_write_file(file, kept);
    fs_reset_for_tests();
    EXPECT_EQ(r->swingarm_shape, nullptr);
    EXPECT_NE(r->frame_shape, nullptr);
    const std::vector<std::string> said = messages_since(mark);
    EXPECT_EQ(count_starting(said, "Warning: missing shape file @generic_swingarm.shp"), 1);
    // One missing piece gives one message and leaves only its own pointer null; the rider is still
    // created and can be freed as usual.
    EXPECT_EQ(said.size(), 1u);
    rider_free(r);
}

// Every bike of the table, over and over: nothing leaks (the sanitizer
// build checks at exit) and the texture memory count comes back.
TEST_F(RiderTest, CreatePlaceResetAndFreeRepeatedly)
{
    // The first round fills the caches; later rounds add nothing to them.
    int bytes = 0;
    // The count is taken as round 1 starts, once round 0 has loaded every bike's shared textures.
    // From then on only the riders' own plates come and go, so after rounds 1 and 2 it must be
    // back at the same figure.
    for (int round = 0; round < 3; round++) {
        if (round == 1)
            bytes = tex_memory_bytes;
        // The table ends with a null entry. The index also varies the tag, the angle, the offset
        // and whether the rider is disabled or enabled, and a reset follows from either state.
        for (int i = 0; bike_info_table[i]; i++) {
            rider* r = rider_create(bike_info_table[i]->name, i, "12", nullptr, nullptr, nullptr, nullptr);
            rider_reset(r);
            rider_rotate(r, 0, 1, 0, 0.5f * i);
            rider_translate(r, (float)i, 2, -3);
            (i % 2 ? rider_disable : rider_enable)(r);
            rider_reset(r);
            rider_free(r);
        }
    }
    EXPECT_EQ(tex_memory_bytes, bytes);

    // Without a plate there is nothing to delete and nothing to count.
    rider* r = make();
    // The plate is deleted here by hand because clearing plate_texture to 0 takes its id away from
    // rider_free. The count is read after the deletion, which does not go through the counter, so
    // rider_free must then subtract nothing for the missing plate.
    GLuint plate = (GLuint)r->plate_texture;
    glDeleteTextures(1, &plate);
    const int before = tex_memory_bytes;
    r->plate_texture = 0;
    rider_free(r);
    EXPECT_EQ(tex_memory_bytes, before);
    // Freeing a null rider is allowed and does nothing, as with free.
    rider_free(nullptr);
}

}  // namespace
