// The bike table: lookup by name, the setup menu's workshop units, and the
// sanity of every record (geometry that fits together, gearing, torque
// curves of the expected shape, asset names of the naming scheme).
#include "bike/bike_info.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <set>
#include <string>

namespace {

// Straight-line distance between two points. Both must be given in the same coordinates, so the
// geometry test first adds each joint's offset to the centre it is measured from.
float distance(const float a[3], const float b[3])
{
    const float dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// Returns the index of the first point that is exactly 0, or -1 if the curve has none. Taking the
// array by reference keeps its length in the type, so a curve of another size does not compile.
int zero_index(const float (&curve)[BIKE_TORQUE_POINTS])
{
    for (int i = 0; i < BIKE_TORQUE_POINTS; i++)
        if (curve[i] == 0.0f)
            return i;
    return -1;
}

// Lookup is by the whole, case-sensitive name including the year; near misses such as a trailing
// space or a bare prefix must give null.
TEST(BikeInfoFind, NamesMatchExactly)
{
    struct {
        const char* what;
        const char* name;
        int index;  // -1: not found
    } cases[] = {
        {"the first record", "crf450(2013)", 0},
        {"the last record", "rs50yz", BIKE_COUNT - 1},
        {"a middle record", "yz250f_se(2006)", 40},
        {"another year of a model", "crf450(2011)", 6},
        {"capitals", "CRF450(2013)", -1},
        {"no year", "crf450", -1},
        {"empty", "", -1},
        {"a longer name", "rs50yz ", -1},
        {"a prefix", "rs50", -1},
    };
    for (const auto& c : cases) {
        const bike_info* b = bike_info_find(c.name);
        if (c.index < 0) {
            EXPECT_EQ(b, nullptr) << c.what;
        } else {
            // The assertion ends the test on a miss, because the name is read through the pointer
            // two lines further down.
            ASSERT_NE(b, nullptr) << c.what;
            // Comparing pointers shows that the lookup hands out the table's own record, at the
            // expected position, and not a copy or a namesake.
            EXPECT_EQ(b, bike_info_table[c.index]) << c.what;
            EXPECT_STREQ(b->name, c.name) << c.what;
        }
    }
    EXPECT_EQ(bike_info_find(nullptr), nullptr);
}

TEST(BikeInfoTable, HoldsFortyFiveUniqueNamesEndedByNull)
{
    // A set drops repeats, so if two records shared a name its size would fall below the count n.
    std::set<std::string> names;
    int n = 0;
    // The walk stops at the null entry and not at BIKE_COUNT, so it tests the terminator that
    // other loops of this kind depend on. A record added without raising BIKE_COUNT makes n differ
    // from it.
    while (bike_info_table[n])
        names.insert(bike_info_table[n++]->name);
    EXPECT_EQ(n, BIKE_COUNT);
    EXPECT_EQ(names.size(), static_cast<size_t>(BIKE_COUNT));
    // These fixed positions pin the order of the table, so inserting a record in the middle shows
    // up here. The class is data of its own and does not follow from the name: the 350sxf is
    // listed as 250f.
    EXPECT_STREQ(bike_info_table[5]->name, "350sxf(2013)");
    EXPECT_STREQ(bike_info_table[5]->bike_class, "250f");
    EXPECT_STREQ(bike_info_table[31]->name, "cr125");
    EXPECT_STREQ(bike_info_table[41]->name, "rs50cr");
}

// Each function maps a setting s from 0 to 1 onto a range of the bike and holds s inside it: -3
// gives the value at 0, and 7 the value at 1.
TEST(BikeInfoSizing, WorkshopUnitsAndClamps)
{
    const bike_info* crf = bike_info_find("crf450(2013)");
    ASSERT_NE(crf, nullptr);
    // Comparisons with NaN are false, so a clamp can let it through. The expected result is the
    // low end of the range, 0.28.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct {
        const char* what;
        // All the conversions share this signature, which lets one table of cases drive them.
        float (*fn)(const bike_info*, float);
        // Oil level falls as s rises: halfway is 127 + 0.5 * (76.2 - 127) = 101.6. A tolerance of
        // 0 demands the exact value.
        float s, want, tolerance;
    } cases[] = {
        {"fork spring at 0", bike_fork_spring_rate_kgmm, 0.0f, 0.28f, 0.0005f},
        {"fork spring at 1", bike_fork_spring_rate_kgmm, 1.0f, 0.68f, 0.0005f},
        {"fork spring below the range", bike_fork_spring_rate_kgmm, -3.0f, 0.28f, 0.0005f},
        {"fork spring above the range", bike_fork_spring_rate_kgmm, 7.0f, 0.68f, 0.0005f},
        {"fork spring not a number", bike_fork_spring_rate_kgmm, nan, 0.28f, 0.0005f},
        {"fork oil at 0", bike_fork_oil_level_mm, 0.0f, 127.0f, 0.001f},
        {"fork oil at 1", bike_fork_oil_level_mm, 1.0f, 76.2f, 0.001f},
        {"fork oil halfway", bike_fork_oil_level_mm, 0.5f, 101.6f, 0.001f},
        {"fork preload at 1", bike_fork_preload_mm, 1.0f, 25.4f, 0.001f},
        {"fork preload at 0", bike_fork_preload_mm, 0.0f, 0.0f, 0.0f},
        {"shock preload at 1", bike_shock_preload_mm, 1.0f, 8.382f, 0.001f},
        {"shock spring at 0", bike_shock_spring_rate_kgmm, 0.0f, 3.7f, 0.001f},
        {"shock spring at 1", bike_shock_spring_rate_kgmm, 1.0f, 7.7f, 0.001f},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(c.fn(crf, c.s), c.want, c.tolerance) << c.what;
    EXPECT_EQ(bike_front_sprocket_teeth(crf), 13.0f);
    EXPECT_EQ(bike_rear_sprocket_teeth(crf), 48.0f);
    // A second bike with other tooth counts shows that the numbers come from the record and are
    // not constants.
    const bike_info* rm = bike_info_find("rm125");
    EXPECT_EQ(bike_front_sprocket_teeth(rm), 12.0f);
    EXPECT_EQ(bike_rear_sprocket_teeth(rm), 50.0f);
}

// The parts of every bike must fit together: wheels standing on one ground
// line, the fork reaching down to the axle, the swingarm from its pivot to
// the rear axle, the rider above the frame.
TEST(BikeInfoTable, GeometryFitsTogether)
{
    for (int i = 0; i < BIKE_COUNT; i++) {
        const bike_info& b = *bike_info_table[i];
        // Adds the bike's name to every failure reported in this pass of the loop.
        SCOPED_TRACE(b.name);
        // The y axis points up, so the lowest point of a tyre is its centre height less the ring
        // radius and the tube radius around it.
        const float front_ground = b.front_wheel.centre[1] - b.front_wheel.ring_radius - b.front_wheel.tube_radius;
        const float rear_ground = b.rear_wheel.centre[1] - b.rear_wheel.ring_radius - b.rear_wheel.tube_radius;
        EXPECT_NEAR(front_ground, rear_ground, 0.05f);
        // The front of the bike lies towards smaller z; the z comparisons below rely on this.
        EXPECT_LT(b.front_wheel.centre[2], b.rear_wheel.centre[2]);
        // The fork lower body sits between the axle and the steering head,
        // on one line with the upper body.
        EXPECT_LT(b.fork_lower_centre[1], b.fork_upper_centre[1]);
        EXPECT_GT(b.fork_lower_centre[2], b.front_wheel.centre[2] - 0.01f);
        EXPECT_LT(distance(b.fork_lower_centre, b.front_wheel.centre), b.fork_length);
        EXPECT_LT(distance(b.fork_upper_centre, b.fork_lower_centre), b.fork_length);
        // The swingarm's centre lies between its pivot and the rear axle.
        const float arm = distance(b.swingarm_pivot, b.rear_wheel.centre);
        // The two partial distances add up to the whole only when the centre lies on the line
        // between pivot and axle. The 5% allows a slight bend: for an arm of 1.0 the detour may
        // measure up to 1.05.
        EXPECT_NEAR(distance(b.swingarm_pivot, b.swingarm_centre) + distance(b.swingarm_centre, b.rear_wheel.centre),
                    arm, 0.05f * arm);
        EXPECT_GT(b.swingarm_pivot[2], b.frame_centre[2]);
        // frame_box holds full edge lengths, which is why the checks on its faces below halve
        // them.
        EXPECT_LT(b.swingarm_pivot[2] - b.frame_centre[2], b.frame_box[2]);
        // The frame box sits clear of both tyres.
        EXPECT_GT(b.frame_centre[2] - b.frame_box[2] / 2,
                  b.front_wheel.centre[2] + b.front_wheel.ring_radius + b.front_wheel.tube_radius);
        EXPECT_LT(b.frame_centre[2] + b.frame_box[2] / 2,
                  b.rear_wheel.centre[2] - b.rear_wheel.ring_radius - b.rear_wheel.tube_radius);
        EXPECT_GT(b.frame_centre[1] - b.frame_box[1] / 2, front_ground);
        // The rider sits above the frame, the grips reachable from the
        // shoulders, the pegs from the hips.
        EXPECT_GT(b.rider_rest[1], b.frame_centre[1] + b.frame_box[1] / 2);
        for (int side = 0; side < 2; side++) {
            // Shoulders and hips are offsets from rider_rest, grips from the upper fork centre and
            // pegs from the frame centre. Adding each origin brings them into one space where they
            // can be compared.
            const float shoulder[3] = {b.rider_rest[0] + b.shoulder[side][0], b.rider_rest[1] + b.shoulder[side][1],
                                       b.rider_rest[2] + b.shoulder[side][2]};
            const float grip[3] = {b.fork_upper_centre[0] + b.grip[side][0], b.fork_upper_centre[1] + b.grip[side][1],
                                   b.fork_upper_centre[2] + b.grip[side][2]};
            // A limb of two segments reaches at most the sum of their lengths, so a target further
            // away could not be met even with the limb straight. The legs follow the same rule.
            EXPECT_LT(distance(shoulder, grip), b.upper_arm_length + b.forearm_length) << "arm " << side;
            const float hip[3] = {b.rider_rest[0] + b.hip[side][0], b.rider_rest[1] + b.hip[side][1],
                                  b.rider_rest[2] + b.hip[side][2]};
            const float peg[3] = {b.frame_centre[0] + b.peg[side][0], b.frame_centre[1] + b.peg[side][1],
                                  b.frame_centre[2] + b.peg[side][2]};
            EXPECT_LT(distance(hip, peg), b.thigh_length + b.shin_length) << "leg " << side;
            // Side 0 has the negative x and side 1 the positive one, for every bike.
            EXPECT_EQ(b.shoulder[side][0], side ? 0.556f : -0.556f);
        }
        EXPECT_EQ(b.bone_centres, rider_bone_centres);
        // The oil range runs downwards, with the larger value first, matching the level that drops
        // as the setting rises; the spring ranges run upwards.
        EXPECT_LT(b.fork_oil_range[1], b.fork_oil_range[0]);
        EXPECT_LT(b.fork_spring_range[0], b.fork_spring_range[1]);
        EXPECT_LT(b.shock_spring_range[0], b.shock_spring_range[1]);
        // Both masses are exact binary fractions, so comparing them with == is sound.
        EXPECT_TRUE(b.rider_mass == 4.6875f || b.rider_mass == 5.46875f);
        EXPECT_GT(b.frame_mass, 0.0f);
        EXPECT_GT(b.engine_inertia, 0.0f);
    }
}

TEST(BikeInfoTable, GearingAndRpm)
{
    for (int i = 0; i < BIKE_COUNT; i++) {
        const bike_info& b = *bike_info_table[i];
        SCOPED_TRACE(b.name);
        // Counts the leading positive ratios. The bound comes first in the condition, so a bike
        // that uses all the slots does not read past the array.
        int gears = 0;
        while (gears < BIKE_GEARS && b.gear_ratio[gears] > 0)
            gears++;
        EXPECT_GE(gears, 5);
        // Unused slots must hold exactly -1, so a 0 or a ratio after a gap fails. The cr125 has -1
        // at index 5 and therefore five gears.
        for (int g = gears; g < BIKE_GEARS; g++)
            EXPECT_EQ(b.gear_ratio[g], -1.0f) << "gear " << g;
        // Each higher gear needs a strictly smaller ratio; two equal neighbours fail.
        for (int g = 1; g < gears; g++)
            EXPECT_LT(b.gear_ratio[g], b.gear_ratio[g - 1]) << "gear " << g;
        EXPECT_GE(b.front_sprocket, 12.0f);
        EXPECT_GT(b.rear_sprocket, b.front_sprocket);
        EXPECT_LT(b.shift_down_rpm, b.shift_up_rpm);
        EXPECT_LT(b.shift_up_rpm, b.max_rpm);
        // Curve points are 500 rpm apart starting at 0, so the last one stands for 500 *
        // (BIKE_TORQUE_POINTS - 1). Keeping max_rpm below that leaves the whole rev range covered
        // by the curve.
        EXPECT_LT(b.max_rpm, 500.0f * (BIKE_TORQUE_POINTS - 1));
    }
    EXPECT_EQ(bike_info_find("250sxf(2013)")->gear_ratio[5], 1.09091f);
    EXPECT_EQ(bike_info_find("cr125")->gear_ratio[5], -1.0f);
    EXPECT_EQ(bike_info_find("rm125")->max_rpm, 13750.0f);
    EXPECT_EQ(bike_info_find("rs50rm")->max_rpm, 13750.0f);
    EXPECT_EQ(bike_info_find("rs50cr")->max_rpm, 12750.0f);
    EXPECT_EQ(bike_info_find("350sxf(2011)")->engine_inertia, 0.0068359f);
    EXPECT_EQ(bike_info_find("450sxf(2011)")->engine_inertia, 0.0088501f);
}

// Every curve has the shape of the measured ones: full throttle rises to a
// peak in the middle, falls to a single 0 and is negative and falling above
// it; closed throttle starts 2 2 1 0 and never rises.
TEST(BikeInfoTable, TorqueCurvesHaveTheMeasuredShape)
{
    std::set<std::string> curves;
    for (int i = 0; i < BIKE_COUNT; i++) {
        const bike_info& b = *bike_info_table[i];
        SCOPED_TRACE(b.name);
        const float* full = b.full_throttle_torque;
        const int zero = zero_index(b.full_throttle_torque);
        // Also catches the -1 for a curve without a zero. It must stop the test, as zero is the
        // loop bound and an index below.
        ASSERT_GT(zero, 10);
        // The zero may lie at most one step of 500 rpm below max_rpm. For the crf450(2013) it is
        // point 24, or 12000 rpm, which allows a max_rpm up to 12500.
        EXPECT_GE(500.0f * zero, b.max_rpm - 500.0f);
        int peak = 0;
        for (int p = 0; p < zero; p++) {
            EXPECT_GT(full[p], 0.0f) << "point " << p;
            // The strict comparison keeps the first of several equal maxima.
            if (full[p] > full[peak])
                peak = p;
        }
        EXPECT_GT(peak, 5);
        EXPECT_LT(peak, zero - 2);
        EXPECT_GT(full[peak], 3.0f * full[0]);
        // Torque must be negative right after the zero. Flat stretches are allowed here, so the
        // check after the loop makes sure that the curve does fall somewhere, as from -10 to -34
        // on the crf450(2013).
        for (int p = zero + 1; p < BIKE_TORQUE_POINTS; p++) {
            EXPECT_LT(full[p], 0.0f) << "point " << p;
            EXPECT_LE(full[p], full[p - 1]) << "point " << p;
        }
        EXPECT_LT(full[BIKE_TORQUE_POINTS - 1], full[zero + 1]);
        const float* closed = b.closed_throttle_torque;
        EXPECT_EQ(closed[0], 2.0f);
        EXPECT_EQ(closed[1], 2.0f);
        EXPECT_EQ(closed[2], 1.0f);
        EXPECT_EQ(closed[3], 0.0f);
        for (int p = 4; p < BIKE_TORQUE_POINTS; p++)
            EXPECT_LE(closed[p], closed[p - 1]) << "point " << p;
        EXPECT_LT(closed[BIKE_TORQUE_POINTS - 1], -5.0f);
        // The raw bytes serve as a key for the set. The length is passed because a float of 0
        // contains zero bytes that would otherwise end the string, and sizeof takes the array
        // member since full is only a pointer.
        curves.insert(std::string(reinterpret_cast<const char*>(full), sizeof b.full_throttle_torque));
    }
    EXPECT_EQ(curves.size(), static_cast<size_t>(BIKE_COUNT)) << "one full-throttle curve per bike";
}

// Spot checks of single points, mostly around the peak, the zero and the end, where a shifted or
// missing entry shows. The point number times 500 gives the rpm: point 14 is 7000.
TEST(BikeInfoTable, MeasuredCurvesAsGiven)
{
    struct {
        const char* bike;
        bool full;
        int point;
        float value;
    } cases[] = {
        {"crf450(2013)", true, 0, 5},
        {"crf450(2013)", true, 14, 31},
        {"crf450(2013)", true, 23, 14.4f},
        {"crf450(2013)", true, 24, 0},
        {"crf450(2013)", true, 25, -10},
        {"crf450(2013)", true, 49, -34},
        {"crf450(2013)", false, 4, -1},
        {"crf450(2013)", false, 7, -2},
        {"crf450(2013)", false, 49, -23},
        {"cr250(2007)", true, 6, 17.507f},
        {"cr250(2007)", true, 15, 32.8432f},
        {"cr250(2007)", true, 21, 0},
        {"cr250(2007)", true, 22, -10},
        {"cr250(2007)", true, 49, -23.5f},
        {"cr250(2007)", false, 14, -3.33f},
        {"cr250(2007)", false, 22, -10},
        {"cr250(2007)", false, 25, -11},
        {"cr250(2007)", false, 49, -23},
        {"crf250(2013)", true, 11, 11.46f},
        {"crf250(2013)", true, 27, 12},
        {"crf250(2013)", true, 28, 0},
        {"crf250(2013)", true, 29, -13.5f},
        {"crf250(2013)", true, 49, -23.5f},
        {"crf250(2013)", false, 49, -23},
        {"rs50yz", true, 9, 1},
        {"rs50yz", true, 19, 4.3123f},
        {"rs50yz", true, 27, 0},
        {"rs50yz", true, 29, -0.5f},
        {"rs50yz", true, 30, -1},
        {"rs50yz", true, 49, -5.5f},
        {"rs50yz", false, 15, -1.835f},
        {"rs50yz", false, 23, -5},
        {"rs50yz", false, 49, -11.5f},
        {"cr125", false, 14, -3.33f},
        {"kx250(2006)", false, 49, -23},
        {"350sxf(2013)", false, 49, -23},
        {"rs50cr", false, 49, -11.5f},
    };
    for (const auto& c : cases) {
        const bike_info* b = bike_info_find(c.bike);
        ASSERT_NE(b, nullptr) << c.bike;
        const float got = c.full ? b->full_throttle_torque[c.point] : b->closed_throttle_torque[c.point];
        // Exact equality works because the same decimal literal rounds to the same float in the
        // table and here; a value that was recomputed might miss by a bit.
        EXPECT_EQ(got, c.value) << c.bike << (c.full ? " full " : " closed ") << c.point;
    }
}

// The base word cannot be derived from the bike's name: the rs50rm uses the rm125 files, and the
// crf250(2013) those of v2010. The texture may differ from the models too, as the yz250f_se has
// its own but shares the yz250f parts.
TEST(BikeInfoTable, AssetNamesFollowTheModelBase)
{
    struct {
        const char* bike;
        const char* frame;
        const char* texture;
        const char* side_plates;
    } cases[] = {
        {"crf450(2013)", "@crf450v2013_frame.zm", "@crf450v2013.png", "@crf450v2013_side_plates.zm"},
        {"crf450(2011)", "@crf450_frame.zm", "@crf450.png", "@crf450_side_plates.zm"},
        {"crf250(2013)", "@crf250v2010_frame.zm", "@crf250v2010.png", "@crf250v2010_side_plates.zm"},
        {"yz250f_se(2006)", "@yz250f_frame.zm", "@yz250f_se.png", "@yz250f_side_plates.zm"},
        {"rs50rm", "@rm125_frame.zm", "@rm125.png", "@rm125_side_plates.zm"},
        {"cr125", "@cr125_frame.zm", "@cr125.png", "@cr125_side_plates.zm"},
        {"kx250f(2013)", "@kx250fv2013_frame.zm", "@kx250fv2013.png", "@kx250fv2013_side_plates.zm"},
        {"kx450f(2013)", "@kx450f_frame.zm", "@kx450f.png", "@kx450f_side_plates.zm"},
    };
    for (const auto& c : cases) {
        const bike_info* b = bike_info_find(c.bike);
        ASSERT_NE(b, nullptr) << c.bike;
        EXPECT_STREQ(b->frame_model_file, c.frame) << c.bike;
        EXPECT_STREQ(b->bike_texture_file, c.texture) << c.bike;
        EXPECT_STREQ(b->side_plates_model_file, c.side_plates) << c.bike;
    }
    // Every bike's per-model names share one base word; the shared names
    // are the same everywhere.
    for (int i = 0; i < BIKE_COUNT; i++) {
        const bike_info& b = *bike_info_table[i];
        SCOPED_TRACE(b.name);
        std::string frame = b.frame_model_file;
        // Guards the unsigned subtraction below, which would wrap around for a name shorter than
        // the nine characters of the suffix.
        ASSERT_GT(frame.size(), 10u);
        // Cuts the suffix by length alone, so "@crf450v2013_frame.zm" leaves "@crf450v2013".
        const std::string base = frame.substr(0, frame.size() - std::strlen("_frame.zm"));
        // With a std::string on one side EXPECT_EQ compares the text. The checks below have two C
        // strings and need EXPECT_STREQ, as EXPECT_EQ would compare their addresses.
        EXPECT_EQ(base + "_fork_upper.zm", b.fork_upper_model_file);
        EXPECT_EQ(base + "_fork_lower.zm", b.fork_lower_model_file);
        EXPECT_EQ(base + "_swingarm.zm", b.swingarm_model_file);
        EXPECT_EQ(base + "_front_plate.zm", b.front_plate_model_file);
        EXPECT_STREQ(b.frame_shape_file, "@generic_frame.shp");
        EXPECT_STREQ(b.rider_shape_file, "@generic_rider.shp");
        EXPECT_STREQ(b.head_model_file, "@rider_head.zm");
        EXPECT_STREQ(b.wheels_texture_file, "@wheels.png");
        EXPECT_STREQ(b.plate_model_file, "@rider_plate.zm");
    }
}

}  // namespace
