// Ground types from "tileinfo" and "texturelist" files written as a track
// author would.
#include "core/fs_paths.h"
#include "core/fs_stream.h"
#include "core/msg.h"
#include "qv_test.h"
#include "track/tile_types.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

namespace {

// 2^-20, the least speed a curve point is stored with. Unused points hold speed 0, so a point
// written at speed 0 stays distinct from them. A power of two is exact in a float, which lets the
// test compare with EXPECT_EQ.
constexpr float MIN_SPEED = 1.0f / 1048576.0f;

// The mode has to be set after the reset, which puts tex_mode back to 0. In soft mode pictures
// stay in memory as pixels and tile_tex remains 0.
std::unique_ptr<terrain> fresh_terrain()
{
    std::unique_ptr<terrain> t(new terrain);
    terrain_reset(t.get());
    t->tex_mode = TERRAIN_TEX_SOFT;
    return t;
}

// Each call with the same name replaces the file before it, so a fixture has to be read before the
// next one is written.
std::string write_fixture(const std::string& name, const std::string& text)
{
    std::string path = qv_test_dir() + "/" + name;
    qv_test_write_file(path, text);
    return path;
}

// Every call starts from a freshly reset terrain, so nothing carries over between two texts in one
// test.
std::unique_ptr<terrain> read_tileinfo(const std::string& text)
{
    std::unique_ptr<terrain> t = fresh_terrain();
    stream* s = fs_open(write_fixture("tileinfo", text).c_str(), "rb");
    // EXPECT and not ASSERT, because a fatal assertion can only return from a function without a
    // result.
    EXPECT_NE(s, nullptr);
    EXPECT_EQ(terrain_read_tileinfo(t.get(), s), 1);
    fs_close(s);
    return t;
}

std::unique_ptr<terrain> read_texturelist(const std::string& text)
{
    std::unique_ptr<terrain> t = fresh_terrain();
    stream* s = fs_open(write_fixture("texturelist", text).c_str(), "rb");
    EXPECT_NE(s, nullptr);
    EXPECT_EQ(terrain_read_texturelist(t.get(), s), 1);
    fs_close(s);
    return t;
}

// The position in the ring where the next message goes. Take it before the read and hand it to
// warnings_since() afterwards.
int message_mark()
{
    return msg_ring.next;
}

// The reader's own warnings since the mark (texture loading may have its say
// as well).
std::string warnings_since(int mark)
{
    std::string all;
    // The index wraps with the ring. Fewer than MSG_RING_LINES messages may come after the mark: a
    // full turn brings next back to it and looks like no message at all. The rfind from position 0
    // is a test for the prefix.
    for (int k = mark; k != msg_ring.next; k = (k + 1) % MSG_RING_LINES)
        if (std::string(msg_ring.lines[k]).rfind("tileinfo warning", 0) == 0)
            all += msg_ring.lines[k];
    return all;
}

}  // namespace

// A type with nothing but a texture still gets one usable point on each curve, at speed 1.
TEST(TileInfo, DefaultsOfAnEmptyType)
{
    auto t = read_tileinfo("texture @dirt.png\naddtile\n");
    ASSERT_EQ(t->tile_count, 1);
    EXPECT_FLOAT_EQ(t->friction_mu[0][0], 1.0f);
    EXPECT_FLOAT_EQ(t->friction_speed[0][0], 1.0f);
    EXPECT_FLOAT_EQ(t->roll_values[0][0][0], 5.0f);
    EXPECT_FLOAT_EQ(t->roll_values[0][0][1], 15.0f);
    EXPECT_FLOAT_EQ(t->roll_speed[0][0], 1.0f);
    // Speed 0 in the remaining seven points marks them as unused.
    for (int k = 1; k < 8; k++) {
        EXPECT_EQ(t->friction_speed[0][k], 0.0f);
        EXPECT_EQ(t->roll_speed[0][k], 0.0f);
    }
    // Without a roost line all four kinds exist with their default values but have splash 0, which
    // is what keeps them inactive. The two angles are pi/2 and pi/16.
    for (int r = 0; r < 4; r++) {
        const roost_kind& k = t->roost_kinds[0][r];
        EXPECT_EQ(k.splash, 0);
        EXPECT_FLOAT_EQ(k.count, 10.0f);
        EXPECT_FLOAT_EQ(k.slow_angle, 1.5707964f);
        EXPECT_FLOAT_EQ(k.fast_angle, 0.19634955f);
        EXPECT_FLOAT_EQ(k.fast_speed, 64.0f);
        EXPECT_EQ(k.a, 255);
        EXPECT_EQ(k.fade_a, -2);
    }
    // Indexed by the ERODE_ constants: the default radius of 4 and the on speed of 15 are checked
    // by name in the bad line test below.
    const float erode[8] = {1, 50, 150, 2, 4, 0.25f, 10, 15};
    for (int e = 0; e < 8; e++)
        EXPECT_FLOAT_EQ(t->erode_values[0][e], erode[e]);
    EXPECT_EQ(t->tile_code[0], 0);
}

TEST(TileInfo, CurvesAreClampedSortedAndCapped)
{
    // Friction lines give the value and then its speed; roll_resist lines give two values and then
    // the speed they share. The speeds are out of order on purpose, so that the sort has something
    // to do.
    std::string text = "texture @mud.png\n"
                       "friction -0.5 0\n"
                       "friction 0.7 40\n"
                       "friction 0.9 10\n"
                       "roll_resist 3 9 50\n"
                       "roll_resist 2 -1 5\n"
                       "addtile\n"
                       "texture @sand.png\n";
    // Nine points at speeds 1 to 9, one more than a curve holds. The ninth is dropped with a
    // warning, so the last stored speed is 8.
    for (int k = 0; k < 9; k++)
        text += "friction 1 " + std::to_string(k + 1) + "\n";
    text += "addtile\n";
    int mark = message_mark();
    auto t = read_tileinfo(text);
    ASSERT_EQ(t->tile_count, 2);
    // (-0.5, 0) becomes (0, 2^-20) and sorts first; then 10 and 40.
    EXPECT_EQ(t->friction_mu[0][0], 0.0f);
    EXPECT_EQ(t->friction_speed[0][0], MIN_SPEED);
    EXPECT_FLOAT_EQ(t->friction_mu[0][1], 0.9f);
    EXPECT_FLOAT_EQ(t->friction_speed[0][1], 10.0f);
    EXPECT_FLOAT_EQ(t->friction_mu[0][2], 0.7f);
    EXPECT_FLOAT_EQ(t->friction_speed[0][2], 40.0f);
    EXPECT_EQ(t->friction_speed[0][3], 0.0f);
    // The pair moves with its speed; a negative value becomes 0.
    EXPECT_FLOAT_EQ(t->roll_speed[0][0], 5.0f);
    EXPECT_FLOAT_EQ(t->roll_values[0][0][0], 2.0f);
    EXPECT_EQ(t->roll_values[0][0][1], 0.0f);
    EXPECT_FLOAT_EQ(t->roll_speed[0][1], 50.0f);
    EXPECT_FLOAT_EQ(t->roll_values[0][1][1], 9.0f);
    // Eight points at most.
    EXPECT_FLOAT_EQ(t->friction_speed[1][7], 8.0f);
    EXPECT_NE(warnings_since(mark).find("tileinfo warning: too many friction points\n"), std::string::npos);
}

// A line is refused as a whole when a number is missing, not finite or, like 1e99, too large for a
// float. The type then keeps its defaults, and reading goes on to addtile.
TEST(TileInfo, BadLinesWarnAndLeaveValues)
{
    const struct {
        const char* line;
        const char* warning;
    } cases[] = {
        {"friction 1.0", "tileinfo warning: bad friction parameters\n"},
        {"friction nan 5", "tileinfo warning: bad friction parameters\n"},
        {"roll_resist 1 2 inf", "tileinfo warning: bad roll_resist parameters\n"},
        {"erode_radius x", "tileinfo warning: bad erode_radius\n"},
        {"erode_on_speed 1e99", "tileinfo warning: bad erode_on_speed\n"},
        {"bumpiness 3", "tileinfo warning: Unknown identifier 'bumpiness'\n"},
        {"roost wobble=2", "tileinfo warning: unknown roost parameter 'wobble=2'\n"},
        {"roost count=nan", "tileinfo warning: bad count\n"},
    };
    for (const auto& c : cases) {
        int mark = message_mark();
        auto t = read_tileinfo(std::string(c.line) + "\naddtile\n");
        // Compared in full, not searched: each bad line must give its one warning and no second
        // one.
        EXPECT_EQ(warnings_since(mark), c.warning) << c.line;
        EXPECT_FLOAT_EQ(t->friction_speed[0][0], 1.0f) << c.line;
        EXPECT_FLOAT_EQ(t->roll_values[0][0][1], 15.0f) << c.line;
        EXPECT_FLOAT_EQ(t->erode_values[0][ERODE_RADIUS], 4.0f) << c.line;
        EXPECT_FLOAT_EQ(t->erode_values[0][ERODE_ON_SPEED], 15.0f) << c.line;
    }
}

// Each roost line fills the next of the four kinds, so the order of the lines decides the index.
TEST(TileInfo, RoostKinds)
{
    // The text also covers leading blanks, a carriage return before the line end, a quoted key, a
    // quoted argument with a blank in it and an empty line, none of which may shift the kinds that
    // follow.
    std::string text = "  texture @dirt.png\r\n"
                       "roost splash=1 count=abc \"size\"=0.5 fade_a=-256 r=300 g=-1 slip_threshold=2.5\n"
                       "roost fast_angle=0.1 \"texture=@a b.png\"\n"
                       "roost\n"
                       "\n"
                       "roost vscale=3\n"
                       "roost dig=9\n"
                       "erode_depth 0.5\n"
                       "addtile\n";
    int mark = message_mark();
    auto t = read_tileinfo(text);
    ASSERT_EQ(t->tile_count, 1);
    const roost_kind* k = t->roost_kinds[0];
    // The stored value is one more than the written one: 0 is no roost line, 1 a line without
    // splash, 2 a line with splash=1.
    EXPECT_EQ(k[0].splash, 2);
    EXPECT_EQ(k[0].count, 0.0f);
    EXPECT_FLOAT_EQ(k[0].size, 0.5f);
    EXPECT_EQ(k[0].fade_a, -2);
    // Colours keep their low eight bits and are not clamped: 300 - 256 = 44, and -1 becomes 255.
    EXPECT_EQ(k[0].r, 44);
    EXPECT_EQ(k[0].g, 255);
    EXPECT_FLOAT_EQ(k[0].slip_threshold, 2.5f);
    EXPECT_EQ(k[1].splash, 1);
    EXPECT_FLOAT_EQ(k[1].fast_angle, 0.1f);
    EXPECT_EQ(k[2].splash, 1);
    EXPECT_FLOAT_EQ(k[3].vscale, 3.0f);
    // The fifth roost line is dropped. Had it overwritten the last kind, dig would be 9 here and
    // not the default 1.
    EXPECT_FLOAT_EQ(k[3].dig, 1.0f);
    EXPECT_FLOAT_EQ(t->erode_values[0][ERODE_DEPTH], 0.5f);
    std::string msgs = warnings_since(mark);
    EXPECT_NE(msgs.find("tileinfo warning: bad count\n"), std::string::npos);
    EXPECT_NE(msgs.find("tileinfo warning: too many roost types\n"), std::string::npos);
}

TEST(TileInfo, TypeLimitAndEmptyFile)
{
    std::string text;
    // Type k has the speed k + 1, so speed 256 in row 255 shows that the first 256 types are kept
    // and the later ones ignored.
    for (int k = 0; k < 300; k++)
        text += "friction 0.5 " + std::to_string(k + 1) + "\naddtile\n";
    auto t = read_tileinfo(text);
    EXPECT_EQ(t->tile_count, 256);
    EXPECT_FLOAT_EQ(t->friction_speed[255][0], 256.0f);

    // Nothing defined: one default type, so that tile-map entries name a row.
    auto empty = read_tileinfo("friction 0.2 3\n");
    EXPECT_EQ(empty->tile_count, 1);
    EXPECT_FLOAT_EQ(empty->friction_mu[0][0], 1.0f);
    EXPECT_EQ(empty->tile_code[0], 0);
}

// A code is first type * 65536 + second type * 256 + corner mask. A plain type k names itself
// twice with no corners: type 1 is 65536 + 256 = 65792.
TEST(TileInfo, TransitionCodes)
{
    auto t = read_tileinfo("texture @dirt.png\naddtile\n"
                           "texture @grass.png\naddtile\n"
                           "texture @dirt-grass-0011.png\naddtile\n"
                           "texture @dirt-alt2.png\naddtile\n"
                           "texture @dirt-sand-0011.png\naddtile\n"
                           "texture @mud-grass-0011.png\naddtile\n"
                           "texture @grass-dirt-10x1.png\naddtile\n"
                           "texture @tracks/dirt-grass-1000.png\naddtile\n");
    ASSERT_EQ(t->tile_count, 8);
    EXPECT_EQ(t->tile_code[0], 0);
    EXPECT_EQ(t->tile_code[1], 65792);
    // Type 0 to type 1 with mask 0011: 0 + 256 + 3.
    EXPECT_EQ(t->tile_code[2], 259);
    EXPECT_EQ(t->tile_code[3], 0);
    // No type is called sand, so the second name stays unresolved.
    EXPECT_EQ(t->tile_code[4], -256);
    // Here the first name, mud, is unknown. The picture then counts as a plain type of its own,
    // number 5.
    EXPECT_EQ(t->tile_code[5], 5 * 65536 + 5 * 256);
    EXPECT_EQ(t->tile_code[6], 65536);  // mask not all 0/1: no corners
    // A texture in a folder is matched by its file name.
    EXPECT_EQ(t->tile_code[7], 256 + 8);
}

TEST(TileInfo, ParseTileName)
{
    // The index in this array is the type number that goes into the code.
    const char* names[] = {"dirt.png", "grass.png", "rock.png", "sand.png"};
    // The first mask digit is the highest bit: 1000 is 8 and 0100 is 4. An unknown or empty first
    // name gives -1, an unresolved second name -256 whatever the first one is. In "grass-dirt.png"
    // the second part still carries its extension and is not found, while "grass-dirt" is, giving
    // 65536. A mask that is too short leaves the corners at 0.
    const struct {
        const char* name;
        int code;
    } cases[] = {
        {"dirt.png", -1},
        {"dirt-grass-1111.png", 15 + 256},
        {"grass-dirt-1000.png", 65536 + 8},
        {"grass-dirt.png", -256},
        {"grass-dirt", 65536},
        {"grass-dirt-01", 65536},
        {"dirt-alt", -256},
        {"dirt-alt7-0001.png", 0},
        {"rock-sand-0100.png", 2 * 65536 + 3 * 256 + 4},
        {"gravel-dirt-0011.png", -1},
        {"-dirt.png", -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(terrain_parse_tile_name(c.name, names, 4), c.code) << c.name;
}

TEST(TextureList, OneTypePerLine)
{
    // The optional numbers before the name are the friction and the two roll values.
    auto t = read_texturelist("0.8 4 12 dirt.png\n"
                              "\n"
                              "   grass.png\n"
                              "dirt-grass-1000.png\n"
                              "0.5 nan 3 sand.png\n");
    ASSERT_EQ(t->tile_count, 4);
    EXPECT_FLOAT_EQ(t->friction_mu[0][0], 0.8f);
    // The value is repeated in all eight points, but only point 0 has a speed, so the curve is
    // constant.
    EXPECT_FLOAT_EQ(t->friction_mu[0][7], 0.8f);
    EXPECT_FLOAT_EQ(t->friction_speed[0][0], 1.0f);
    EXPECT_EQ(t->friction_speed[0][1], 0.0f);
    EXPECT_FLOAT_EQ(t->roll_values[0][3][0], 4.0f);
    EXPECT_FLOAT_EQ(t->roll_values[0][3][1], 12.0f);
    EXPECT_FLOAT_EQ(t->friction_mu[1][0], 1.0f);
    EXPECT_FLOAT_EQ(t->roll_values[1][0][0], 5.0f);
    EXPECT_FLOAT_EQ(t->roll_values[1][0][1], 15.0f);
    // Kind 0 sprays from a texturelist type; the others are inactive.
    EXPECT_EQ(t->roost_kinds[0][0].splash, 1);
    EXPECT_EQ(t->roost_kinds[0][1].splash, 0);
    EXPECT_EQ(t->tile_code[0], 0);
    EXPECT_EQ(t->tile_code[1], 65792);
    EXPECT_EQ(t->tile_code[2], 256 + 8);
    // A line whose numbers are not all finite is a name line with defaults.
    EXPECT_FLOAT_EQ(t->friction_mu[3][0], 1.0f);
}

TEST(TileInfo, SoftModeKeepsPictures)
{
    std::string ppm = "P6\n2 2\n255\n";
    // Four pixels of three bytes each, the exact size the header announces.
    ppm += std::string(12, '\x40');
    std::filesystem::create_directories(fs_search_folder(0));
    qv_test_write_file(std::string(fs_search_folder(0)) + "tiletest_dirt.ppm", ppm);
    auto t = read_tileinfo("texture @tiletest_dirt.ppm\naddtile\ntexture @tiletest_none.ppm\naddtile\n");
    ASSERT_EQ(t->tile_count, 2);
    EXPECT_NE(t->tile_pixels[0], nullptr);
    EXPECT_EQ(t->tile_width[0], 2);
    EXPECT_EQ(t->tile_height[0], 2);
    EXPECT_EQ(t->tile_tex[0], 0);
    // A picture that can't be loaded costs the type only its pixels; the type itself is still
    // counted, so the numbering of later types holds.
    EXPECT_EQ(t->tile_pixels[1], nullptr);
    EXPECT_EQ(t->tile_width[1], 0);
}
