// Bike setups: the stability presets and the keys that follow them, bike
// aliases and the Bike Graphics list, text limits, the block written and
// read back, and the setup pushed into a rider in the setters' order with
// its unit conversions.
#include "bike/bike_info.h"
#include "game/settings/bike_setup.h"
#include "game/settings/bike_setup_test.h"
#include "tests/core/fs_test_env.h"
#include "tests/core/generated_data.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

// Every test starts from the preset for stability 100. The widgets are globals, so TearDown puts
// them back by replaying the block that was written before that preset was applied.
struct SetupTest : testing::Test {
    void SetUp() override
    {
        fs_fresh_folders("setup");
        install_generated_data();
        setup_init_bike_choice();
        setup_refresh_bike_graphics();
        std::string block;
        setup_write_text(&block);
        defaults = block;
        // Comes after defaults is filled, so the block that TearDown replays holds the values
        // found here and not those of this preset.
        setup_apply_stability(100);
    }
    void TearDown() override
    {
        read_block(defaults);
        // The tests set no_arcade and setup_setters directly and not through a key, so they are
        // put back by hand.
        no_arcade = 0;
        setup_setters = SETUP_RIDER_SETTERS;
    }
    // Feeds key=value lines to the setup in the order given, which matters because a stability
    // line rewrites the sliders it drives. The split is at the first =, so a value may hold
    // further ones. A failed ASSERT ends this helper but not the test that called it.
    static void read_block(const std::string& block)
    {
        std::istringstream in(block);
        std::string line;
        while (std::getline(in, line)) {
            size_t eq = line.find('=');
            // A result of 1 says that the key is known, not that its value was taken:
            // bike=unicycle and max_dab_speed=nan pass here too.
            ASSERT_EQ(setup_set_key(line.substr(0, eq).c_str(), line.substr(eq + 1).c_str()), 1) << line;
        }
    }
    std::string defaults;
};

// Values are taken between neighbouring columns, not between the two ends: restricted_lock is 45
// at the bottom and 5 at the top, whose middle would be 25, yet stability 50 gives 7.5.
TEST_F(SetupTest, StabilityFiftyIsHalfwayBetweenColumns)
{
    read_block("stability=50\n");
    struct {
        const char* what;
        const ui_slider& s;
        double value;
    } cases[] = {
        {"roll_damping", cfg_roll_damping, 65},
        {"roll_limit_angle", cfg_roll_limit_angle, 42.5},
        {"roll_limit_factor", cfg_roll_limit_factor, 21},
        {"land_damping_factor", cfg_land_damping_factor, 2},
        {"slow_damping_factor", cfg_slow_damping_factor, 1.75},
        {"direct_steering", cfg_direct_steering, 1},
        {"restricted_lock", cfg_restricted_lock, 7.5},
        {"land_damping_falloff", cfg_land_damping_falloff, 0.25},
        {"leveling", cfg_leveling, 20},
    };
    // Leaves room for rounding in the interpolated values; the values at the ends are compared
    // exactly below.
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(c.s.value, c.value) << c.what;
    EXPECT_EQ(setup_apply_stability(100), 4);
    EXPECT_EQ(cfg_roll_damping.value, 80);
    EXPECT_EQ(cfg_direct_steering.value, 0);
    // Stability is held within its ends: -30 returns 0, and 250 returns 4 just as 100 does.
    EXPECT_EQ(setup_apply_stability(-30), 0);
    EXPECT_EQ(cfg_restricted_lock.value, 45);
    EXPECT_EQ(setup_apply_stability(250), 4);
    EXPECT_EQ(cfg_restricted_lock.value, 5);
}

TEST_F(SetupTest, LaterKeysOverrideThePreset)
{
    read_block("stability=50\nroll_damping=12\n");
    EXPECT_EQ(cfg_roll_damping.value, 12);
    // The preset is applied as its line is read, so the 12 set before it is replaced by 65, the
    // value for stability 50.
    read_block("roll_damping=12\nstability=50\n");
    EXPECT_EQ(cfg_roll_damping.value, 65);
}

TEST_F(SetupTest, BikeAliasesAndTheGraphicsList)
{
    read_block("bike=kx250f\n");
    EXPECT_STREQ(ui_choice_text(&cfg_bike), "kx250f(2008)");
    EXPECT_EQ(cfg_bike_texture.value, 0);
    // With an empty list the index count - 1 below would be -1, so the test has to stop here.
    ASSERT_GT(cfg_bike_texture.count, 0);
    EXPECT_STREQ(ui_choice_text(&cfg_bike_texture), "default");
    // A later bike_texture line picks from the rebuilt list.
    std::string last = cfg_bike_texture.options[cfg_bike_texture.count - 1];
    // last is a copy of the option's text, so it does not depend on the list that the bike line
    // rebuilds before bike_texture is looked up.
    read_block("bike=kx250f(2008)\nbike_texture=" + last + "\n");
    EXPECT_EQ(cfg_bike_texture.value, cfg_bike_texture.count - 1);
    // A name that is no bike keeps the bike, and the list starts over.
    read_block("bike=unicycle\n");
    EXPECT_STREQ(ui_choice_text(&cfg_bike), "kx250f(2008)");
    EXPECT_EQ(cfg_bike_texture.value, 0);
    EXPECT_STREQ(bike_alias("yz250f"), "yz250f(2008)");
    EXPECT_STREQ(bike_alias("yz250f(2013)"), "yz250f(2013)");
}

TEST_F(SetupTest, TheBikeChoiceGoesWithItsGraphicsPrefix)
{
    // The choice's order is the setup screen's, not the bike table's: each
    // option must find its own graphics.
    ASSERT_EQ(cfg_bike.count, BIKE_COUNT);
    EXPECT_STREQ(cfg_bike.options[0], "450sxf(2013)");
    for (int i = 0; i < cfg_bike.count; i++)
        EXPECT_NE(bike_info_find(cfg_bike.options[i]), nullptr) << cfg_bike.options[i];
    // A prefix can't be worked out from the bike's name: crf250(2013) uses crf250v2010- and rs50yz
    // uses yz125-.
    struct {
        const char* bike;
        const char* prefix;
    } cases[] = {
        {"450sxf(2013)", "450sxfv2013-"},
        {"crf450(2013)", "crf450v2013-"},
        {"350sxf(2013)", "350sxfv2013-"},
        {"crf250(2013)", "crf250v2010-"},
        {"kx250f", "kx250f-"},
        {"yz250f_se(2006)", "yz250f_se-"},
        {"125sx", "125sx-"},
        {"rs50yz", "yz125-"},
    };
    for (const auto& c : cases) {
        read_block(std::string("bike=") + c.bike + "\n");
        // The prefixes are indexed by the choice's value, so the two arrays must keep the same
        // order.
        EXPECT_STREQ(bike_graphics_prefixes[cfg_bike.value], c.prefix) << c.bike;
    }
}

TEST_F(SetupTest, TextsValuesAndUnknownKeys)
{
    read_block("number=12345\nname=Ann\nrider_mass_distribution=0.2\nfront_brake=antilock\nmax_dab_speed=nan\n");
    EXPECT_STREQ(cfg_number.text, "123");
    EXPECT_STREQ(cfg_name.text, "Ann");
    // 0.2 is not taken and the slider ends at 0.33f. Widened to double that differs from 0.33, so
    // the exact comparison needs the same float.
    EXPECT_EQ(cfg_rider_mass_distribution.value, double(0.33f));
    EXPECT_STREQ(ui_choice_text(&cfg_front_brake), "Antilock") << "option texts are exact";
    // NaN compares false with both limits of a range, so a plain clamp could let it through; the
    // slider must still hold 20.
    EXPECT_EQ(cfg_max_dab_speed.value, 20);
    // 0 tells the caller that the key is not one of the setup's. Keys are matched by case, so Bike
    // is unknown while bike is not.
    EXPECT_EQ(setup_set_key("laps", "3"), 0);
    EXPECT_EQ(setup_set_key("Bike", "kx250f"), 0);
    EXPECT_STREQ(cfg_name.text, "Ann");
}

TEST_F(SetupTest, BlockWrittenAndReadBack)
{
    read_block("stability=30\nroll_damping=12.5\nname=Mo\nstop_wheelies=Front Only\nfork_preload_adjustment=77\n");
    std::string block;
    setup_write_text(&block);
    // Wipes the edits first, so that the second block can equal the first only if the edits came
    // back out of the text.
    read_block(defaults);
    read_block(block);
    std::string again;
    setup_write_text(&again);
    EXPECT_EQ(again, block);
    EXPECT_EQ(block.rfind("bike=450sxf(2013)\nname=Mo\nnumber=999\nrider_texture=", 0), 0u);
    // stability stands before the sliders it drives: on reading, the preset for 30 comes first and
    // roll_damping=12.5 then overrides it.
    EXPECT_NE(block.find("\nstability=30.000000\nleveling=20.000000\nroll_damping=12.500000\n"), std::string::npos);
    EXPECT_NE(block.find("\nstop_wheelies=Front Only\n"), std::string::npos);
    std::string tail = "\nrider_mass_distribution=0.330000\n";
    EXPECT_EQ(block.substr(block.size() - tail.size()), tail);
}

// Every setter call as text, in order.
std::vector<std::string> calls;

// Six significant digits hide the rounding of float conversions, so pi / 2 reads 1.5708, and whole
// numbers print without a point.
void note(const char* what, std::initializer_list<double> values)
{
    std::string s = what;
    for (double v : values) {
        char buf[40];
        std::snprintf(buf, sizeof buf, " %.6g", v);
        s += buf;
    }
    calls.push_back(s);
}

#define REC1F(name) [](rider*, float v) { note(#name, {v}); }
// The cast is needed because a braced list of doubles does not accept an int variable.
#define REC1I(name) [](rider*, int v) { note(#name, {double(v)}); }

// The entries are matched to the struct's members by position, so a new or moved setter must get
// the same place here; two swapped entries of one type would still compile.
const setup_rider_setters RECORDING = {
    REC1F(leveling),
    REC1F(roll_damping),
    REC1F(roll_limit_angle),
    REC1F(roll_limit_factor),
    REC1F(steering_damping),
    REC1F(steering_strength),
    REC1F(max_steering_force),
    REC1I(arcade),
    REC1I(front_antilock),
    REC1I(rear_antilock),
    REC1I(stop_wheelies),
    REC1I(auto_shift),
    REC1I(auto_dab),
    REC1I(auto_align),
    REC1F(direct_steering),
    REC1F(slow_damping_speed),
    REC1F(slow_damping_factor),
    REC1F(land_damping_falloff),
    REC1F(land_damping_factor),
    REC1F(full_lock_speed),
    REC1F(restricted_lock_speed),
    REC1F(restricted_lock),
    REC1F(auto_clutch_rpms),
    REC1F(brake_torque),
    REC1F(rear_brake_torque),
    REC1F(max_dab_speed),
    [](rider*, float a, float b) {
        note("sprockets", {a, b});
    },
    [](rider*, float a, float b, float c, float d, float e) {
        note("fork", {a, b, c, d, e});
    },
    [](rider*, float a, float b, float c, float d) {
        note("shock", {a, b, c, d});
    },
    [](rider*, float a, float b) {
        note("springs", {a, b});
    },
    [](rider*, float a, float b) {
        note("damping", {a, b});
    },
    REC1F(mass_distribution),
};

// Angles go from degrees to radians (90 gives 1.5708), and the dab speed of 30 becomes 44, the
// ratio of miles per hour to feet per second. Fork and shock damping map 0 to 0.5 and 100 to 2,
// while the other fork and shock adjustments and the rider springs are divided by 100.
TEST_F(SetupTest, AppliedToARiderInOrderWithConversions)
{
    read_block("roll_limit_angle=90\nrestricted_lock=45\nstop_wheelies=Yes\nrear_brake=Antilock\n"
               "auto_dab=No\nmax_dab_speed=30\nfront_sprocket_adjustment=-2\nrear_sprocket_adjustment=1\n"
               "fork_compression_adjustment=100\nfork_rebound_adjustment=0\nfork_spring_rate_adjustment=25\n"
               "fork_preload_adjustment=60\nfork_oil_level_adjustment=100\nshock_compression_adjustment=0\n"
               "shock_rebound_adjustment=100\nshock_spring_rate_adjustment=10\nshock_preload_adjustment=20\n"
               "rider_yspring=10\nrider_ydamping=20\nrider_zspring=30\nrider_zdamping=40\n"
               "rider_mass_distribution=0.5\n");
    setup_setters = RECORDING;
    calls.clear();
    // The recorders ignore their rider, so none has to exist.
    setup_apply_to_bike(nullptr);
    const std::vector<std::string> expected = {
        "leveling 20",
        "roll_damping 80",
        "roll_limit_angle 1.5708",
        "roll_limit_factor 32",
        "steering_damping 45",
        "steering_strength 75",
        "max_steering_force 400",
        "arcade 1",
        "front_antilock 1",
        "rear_antilock 1",
        "stop_wheelies 3",
        "auto_shift 1",
        "auto_dab 0",
        "auto_align 1",
        "direct_steering 0",
        "slow_damping_speed 40",
        "slow_damping_factor 2",
        "land_damping_falloff 0.25",
        "land_damping_factor 2",
        "full_lock_speed 10",
        "restricted_lock_speed 50",
        "restricted_lock 0.785398",
        "auto_clutch_rpms 5000",
        "brake_torque 250",
        "rear_brake_torque 250",
        "max_dab_speed 44",
        "sprockets -2 1",
        "fork 2 0.5 0.25 0.6 1",
        "shock 0.5 2 0.1 0.2",
        "springs 0.1 0.3",
        "damping 0.2 0.4",
        "mass_distribution 0.5",
    };
    EXPECT_EQ(calls, expected);

    // The server's no_arcade keeps the aids off whatever the choice says.
    no_arcade = 1;
    calls.clear();
    setup_apply_to_bike(nullptr);
    // Guards the index 7 below, the place of arcade in the order of calls.
    ASSERT_EQ(calls.size(), expected.size());
    EXPECT_EQ(calls[7], "arcade 0");
    // Only the value handed to the rider changes; the player's choice is left alone.
    EXPECT_STREQ(ui_choice_text(&cfg_arcade), "Yes");
}

}  // namespace
