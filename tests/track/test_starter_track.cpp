// The generated starter track read back with the game's own readers: the
// height field from its header and 16-bit picture, the shading as the
// terrain's relighting computes it from those heights and the track's
// lighting, the ground types, the tile map and a course of timing gates on
// the dirt.
#include "core/fs_stream.h"
#include "core/image.h"
#include "core/image_png.h"
#include "core/msg.h"
#include "qv_test.h"
#include "tests/core/generated_data.h"
#include "track/terrain_deform.h"
#include "track/terrain_query.h"
#include "track/tile_types.h"
#include "track/timing_gates.h"
#include "track/track_globals.h"
#include "track/track_lighting.h"
#include "track/track_objects.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

const std::string BIN = QV_BIN_DIR;

// The generated data is installed once for the suite; the tests only read it, through @starter
// names.
class StarterTrack : public ::testing::Test {
protected:
    static void SetUpTestSuite() { install_generated_data(); }
};

// Joins the messages written since mark, a value of msg_ring.next taken earlier, wrapping at the
// end of the ring. It holds for fewer than MSG_RING_LINES messages: a full round would bring next
// back to mark and look like none.
std::string messages_since(int mark)
{
    std::string all;
    for (int k = mark; k != msg_ring.next; k = (k + 1) % MSG_RING_LINES)
        all += msg_ring.lines[k];
    return all;
}

// The terrain's pointers lead into the vectors beside it, so the struct must outlive every use of
// the terrain and the vectors must keep their size once it is filled in.
struct starter_terrain {
    std::unique_ptr<terrain> t{new terrain};
    std::vector<float> heights;
    std::vector<uint8_t> shading, shadows, tilemap;
    float min_height = 0, max_height = 0;
};

// Fills the terrain from the track's header and height picture. A failed ASSERT only returns from
// this function, so callers wrap it in ASSERT_NO_FATAL_FAILURE to stop as well.
void read_starter_heights(starter_terrain* s)
{
    terrain* t = s->t.get();
    terrain_reset(t);
    stream* hf = fs_open("@starter/terrain.hf", "rb");
    ASSERT_NE(hf, nullptr);
    float cell = 0;
    // The blank at the end of the format skips the white space after the fourth number, so the
    // next character read is the first one after the header.
    ASSERT_EQ(fs_scanf(hf, "%d %f %f %f ", &t->levels, &cell, &s->min_height, &s->max_height), 4);
    EXPECT_NE(fs_getc(hf), ':') << "the heights come from terrain.png";
    fs_close(hf);
    ASSERT_EQ(t->levels, 8) << "513 x 513 samples";
    EXPECT_EQ(cell, 4.0f);
    ASSERT_LT(s->min_height, s->max_height);
    // With 8 levels n is 256 tiles and v is 513 vertices a side. Each tile spans two 4-ft cells,
    // so tiles are 8 ft wide and the world is 2048 ft.
    int n = 1 << t->levels, v = 2 * n + 1;
    t->verts_per_side = v;
    t->cell_size = cell;
    t->tile_size = 2 * cell;
    t->world_size = float(2 * n) * cell;

    unsigned short* samples = nullptr;
    int w = 0, h = 0;
    ASSERT_EQ(img_read_png_gray16("@starter/terrain.png", &samples, &w, &h), 1);
    EXPECT_EQ(w, v);
    EXPECT_EQ(h, v);
    s->heights.resize(size_t(v) * v);
    // Sample 0 maps to the minimum height and 65535 to the maximum, linearly between.
    for (size_t k = 0; k < s->heights.size(); k++)
        s->heights[k] = s->min_height + float(samples[k]) * (s->max_height - s->min_height) / 65535.0f;
    std::free(samples);
    // Shading takes three bytes a vertex, shadows one, and the tile map one byte a tile. The
    // vectors get their final size before their addresses go into the terrain, since resizing
    // could move them.
    s->shading.assign(size_t(v) * v * 3, 0);
    s->shadows.assign(size_t(v) * v, 0);
    s->tilemap.assign(size_t(n) * n, 0);
    t->heights = s->heights.data();
    t->shading = s->shading.data();
    t->shadows = s->shadows.data();
    t->tilemap = s->tilemap.data();
}

// Recomputes the shading from the heights and compares it with the stored picture byte for byte,
// so a change to the heights, the lighting file or the relighting that is not carried into the
// picture fails here.
TEST_F(StarterTrack, StarterTrackShadingIsTheRelightingOfItsHeights)
{
    starter_terrain s;
    ASSERT_NO_FATAL_FAILURE(read_starter_heights(&s));
    int v = s.t->verts_per_side;

    stream* f = fs_open("@starter/shadingx2.ppm", "rb");
    ASSERT_NE(f, nullptr);
    unsigned char* stored = nullptr;
    int w = 0, h = 0;
    ASSERT_EQ(img_read_rgb(f, &stored, &w, &h), 1);
    fs_close(f);
    ASSERT_EQ(w, v);
    ASSERT_EQ(h, v);

    int mark = msg_ring.next;
    // Has to come before the relighting, which takes the sun and the ambient light from the
    // globals this fills.
    track_read_lighting("@starter/lighting");
    EXPECT_EQ(messages_since(mark), "");
    // The range is given in vertices and includes both ends, hence v - 1. The shadow bytes are all
    // zero at this point.
    terrain_relight(s.t.get(), 0, 0, v - 1, v - 1);
    EXPECT_EQ(std::memcmp(stored, s.shading.data(), s.shading.size()), 0);
    int lo = 255, hi = 0;
    for (uint8_t b : s.shading) {
        lo = std::min(lo, int(b));
        hi = std::max(hi, int(b));
    }
    // Guards against an even picture, which could match byte for byte and still show no relief.
    EXPECT_LT(lo, hi - 20) << "slopes show";
    track_lighting_free();

    EXPECT_EQ(img_write_png_rgb((qv_test_pictures_dir() + "/starter_shading.png").c_str(), stored, w, h), 1);
    std::free(stored);
}

TEST_F(StarterTrack, StarterTrackGroundTypesTileMapAndCourse)
{
    starter_terrain s;
    ASSERT_NO_FATAL_FAILURE(read_starter_heights(&s));
    terrain* t = s.t.get();
    int n = 1 << t->levels;

    stream* desc = fs_open("@starter/desc", "rb");
    ASSERT_NE(desc, nullptr);
    char line[256] = "";
    ASSERT_NE(fs_gets(desc, line, sizeof line), nullptr);
    fs_close(desc);
    EXPECT_STREQ(line, "Starter Loop\n");

    // Set before the tile types are read, because the checks below need the textures as pixels in
    // memory; this suite opens no window.
    t->tex_mode = TERRAIN_TEX_SOFT;
    stream* info = fs_open("@starter/tileinfo", "rb");
    ASSERT_NE(info, nullptr);
    int mark = msg_ring.next;
    EXPECT_EQ(terrain_read_tileinfo(t, info), 1);
    fs_close(info);
    EXPECT_EQ(messages_since(mark), "") << "no warnings";
    // Plain types first (the editor's "Tile" choice ranges over them): dirt,
    // grass, sand; then the dirt-grass edge, a second look of the sand and
    // the fourteen grass-sand edges.
    const int TYPES = 19, EDGE = 3, SAND = 2, SAND_ALT = 4, FIRST_SAND_EDGE = 5;
    // Three plain types, one dirt-grass edge, one sand variant and 14 grass-sand edges make 19.
    // Masks 1 .. 14 sit at indices 5 .. 18.
    ASSERT_EQ(t->tile_count, TYPES);
    for (int k = 0; k < TYPES; k++) {
        EXPECT_NE(t->tile_pixels[k], nullptr) << "tile texture " << k;
        EXPECT_EQ(t->tile_width[k], 128);
    }
    for (int k = 0; k < 3; k++)
        EXPECT_EQ(t->tile_code[k], terrain_tile_code(k, k, 0)) << "plain type " << k;
    EXPECT_EQ(t->tile_code[EDGE], terrain_tile_code(0, 1, 3));
    EXPECT_EQ(t->tile_code[SAND_ALT], terrain_tile_code(SAND, SAND, 0)) << "a variant of the sand";
    // Masks 0 and 15 are left out, since all four corners would then show the same ground, which a
    // plain type already gives.
    for (int mask = 1; mask < 15; mask++)
        EXPECT_EQ(t->tile_code[FIRST_SAND_EDGE + mask - 1], terrain_tile_code(1, SAND, mask)) << mask;
    // Dirt and the transition throw roost off the tyre; grass only splashes.
    EXPECT_EQ(t->roost_kinds[0][0].splash, 1);
    EXPECT_EQ(t->roost_kinds[1][0].splash, 2);
    EXPECT_EQ(t->roost_kinds[EDGE][0].splash, 1);
    EXPECT_GT(t->friction_mu[0][0], t->friction_mu[1][0]) << "dirt grips better than grass";

    stream* map = fs_open("@starter/tilemap", "rb");
    ASSERT_NE(map, nullptr);
    ASSERT_EQ(fs_read(map, s.tilemap.data(), n * n), n * n);
    EXPECT_EQ(fs_getc(map), -1) << "exactly N x N bytes";
    fs_close(map);
    int dirt = 0, transitions = 0, sand = 0, sand_alt = 0, sand_edges = 0;
    for (uint8_t b : s.tilemap) {
        // Stops at a bad byte, because the lambdas below use these values as indices into
        // tile_code.
        ASSERT_LT(b, TYPES);
        dirt += b == 0;
        transitions += b == EDGE;
        sand += b == SAND;
        sand_alt += b == SAND_ALT;
        sand_edges += b >= FIRST_SAND_EDGE;
    }
    EXPECT_GT(transitions, 20) << "where the dirt meets the grass";
    EXPECT_GT(sand, 50);
    EXPECT_GT(sand_alt, 20);
    EXPECT_GT(sand_edges, 40);

    // The sand patch meets the grass cleanly: wherever a sand tile touches
    // another tile, the corners they share show one ground.
    auto corner = [&](int tx, int tz, int bit) {
        // A tile code holds the corner mask in its low 8 bits, the second ground in the next 8 and
        // the first ground above them. A set bit picks the second: for grass 1, sand 2 and mask 5,
        // corner bit 1 gives 2 and corner bit 2 gives 1.
        int code = t->tile_code[s.tilemap[tz * n + tx]];
        return (code & 255 & bit) ? (code >> 8) & 255 : code >> 16;
    };
    auto sandy = [&](int tx, int tz) {
        int b = s.tilemap[tz * n + tx];
        // Takes in the sand, its variant and the grass-sand edges, but leaves out index 3, the
        // dirt-grass edge.
        return b == SAND || b >= SAND_ALT;
    };
    // Each bit names a corner by its side in x and z, P for the positive and N for the negative
    // one.
    const int PXPZ = 1, NXPZ = 2, PXNZ = 4, NXNZ = 8;
    int seams = 0;
    // Each tile is compared with its next neighbour in x and in z, so a seam is looked at once.
    // Stopping one short keeps tx + 1 and tz + 1 inside the map.
    for (int tz = 0; tz + 1 < n; tz++)
        for (int tx = 0; tx + 1 < n; tx++) {
            if (sandy(tx, tz) || sandy(tx + 1, tz)) {
                seams++;
                // The two tiles share an edge, so the +x corners of the left one are the -x
                // corners of the right one.
                EXPECT_EQ(corner(tx, tz, PXNZ), corner(tx + 1, tz, NXNZ)) << tx << "," << tz;
                EXPECT_EQ(corner(tx, tz, PXPZ), corner(tx + 1, tz, NXPZ)) << tx << "," << tz;
            }
            if (sandy(tx, tz) || sandy(tx, tz + 1)) {
                EXPECT_EQ(corner(tx, tz, NXPZ), corner(tx, tz + 1, NXNZ)) << tx << "," << tz;
                EXPECT_EQ(corner(tx, tz, PXPZ), corner(tx, tz + 1, PXNZ)) << tx << "," << tz;
            }
        }
    EXPECT_GT(seams, 100);
    // And it lies far off the riding line, so no rider meets it.
    std::vector<int> sandy_tiles, dirt_tiles;
    for (int k = 0; k < n * n; k++) {
        if (sandy(k % n, k / n))
            sandy_tiles.push_back(k);
        if (s.tilemap[k] == 0)
            dirt_tiles.push_back(k);
    }
    float nearest = 1e9f;
    // Tries every pair of a sand and a dirt tile. The distance is counted in whole tiles and
    // multiplied by 8 ft, so the 150 ft below means more than 18 tiles.
    for (int a : sandy_tiles)
        for (int b : dirt_tiles)
            nearest = std::min(nearest, float(std::hypot(a % n - b % n, a / n - b / n)) * t->tile_size);
    EXPECT_GT(nearest, 150.0f);
    // A loop of about 3500 ft, four 8-ft tiles wide.
    EXPECT_GT(dirt, 1500);
    // 3500 ft is about 437 tiles, and four across makes about 1750, well inside both bounds.
    EXPECT_LT(dirt, 3000);

    // Rideable: the dirt nowhere steeper than 20 degrees.
    float steepest = 1.0f;
    for (int tz = 0; tz < n; tz++)
        for (int tx = 0; tx < n; tx++) {
            if (s.tilemap[tz * n + tx] != 0)
                continue;
            // A tile has 3 by 3 vertices, its edges included: c % 3 steps in x and c / 3 in z from
            // vertex (2 tx, 2 tz).
            for (int c = 0; c < 9; c++) {
                float normal[3];
                terrain_vertex_normal(t, 2 * tx + c % 3, 2 * tz + c / 3, normal);
                // The y part of a unit normal is the cosine of the slope, so the smallest one is
                // the steepest place. The limit, cos 20 degrees, is about 0.94.
                steepest = std::min(steepest, normal[1]);
            }
        }
    EXPECT_GT(steepest, std::cos(20.0f * 3.14159265f / 180.0f));

    // The starting-gate pieces become statues standing on this terrain.
    terrain* loaded = track_terrain;
    // Placing the gate pieces uses the global terrain, so this one stands in for it during the
    // read and the old pointer goes back straight after. The object lists must exist first, as the
    // pieces are added to them.
    track_terrain = t;
    track_objects_create();
    track_read_timing_gates("@starter/timing_gates");
    track_terrain = loaded;
    EXPECT_EQ(start_gate_count, 40) << "a piece for each of New Race's gates";
    EXPECT_EQ(track_statues.count, 40);
    for (int k = 0; k < start_gate_count; k++) {
        // A gate piece refers to its statue by index into track_statues, not by pointer.
        const statue* s = static_cast<const statue*>(truv_array_at(&track_statues, start_gate[k].statue_index));
        EXPECT_EQ(terrain_tile_at(t, s->x, s->z), 0) << "piece " << k << " stands on the dirt";
        EXPECT_NE(s->shape, nullptr) << "piece " << k;
    }
    track_objects_free();
    ASSERT_EQ(track_gate_count, 8);
    ASSERT_EQ(lap_first_count, 8);
    ASSERT_EQ(lap_normal_count, 8);
    EXPECT_EQ(lap_first_segments, 8);
    EXPECT_EQ(lap_normal_segments, 8);
    EXPECT_EQ(lap_gates[lap_first_count - 1], 0) << "laps close at the start and finish gate";
    // lap_gates holds the first lap's entries followed by those of a normal lap, so one loop
    // covers both.
    for (int k = 0; k < lap_first_count + lap_normal_count; k++) {
        SCOPED_TRACE(k);
        // An entry can carry a flag of LAP_GATE_NO_SWITCH on top of the gate index; the remainder
        // removes it.
        const timing_gate& g = track_gates[lap_gates[k] % LAP_GATE_NO_SWITCH];
        // The entry before k, wrapping round the loop of eight: 0 gives 7, 8 gives 7 and 9 gives
        // 0. It is looked up in the first lap's entries for both laps.
        const timing_gate& prev = track_gates[lap_gates[(k + 7) % 8] % LAP_GATE_NO_SWITCH];
        float x = g.centre[0], z = g.centre[2];
        EXPECT_EQ(terrain_tile_at(t, x, z), 0) << "on the dirt";
        // Gate centres are expected about 4 ft above the ground, give or take 1 ft.
        EXPECT_NEAR(g.centre[1], terrain_height_at(t, x, z) + 4.0f, 1.0f);
        EXPECT_NEAR(std::hypot(g.direction[0], g.direction[2]), 1.0f, 1e-4f);
        float apart = std::hypot(x - prev.centre[0], z - prev.centre[2]);
        // Eight gates over about 3500 ft lie some 440 ft apart on average, so the bounds allow for
        // uneven spacing and for straight lines across bends.
        EXPECT_GT(apart, 250.0f);
        EXPECT_LT(apart, 650.0f);
        // Riders pass each gate heading on from the one before.
        float dx = x - prev.centre[0], dz = z - prev.centre[2];
        // A positive dot product means that the gate's direction is less than 90 degrees off the
        // line from the previous gate, so no gate faces backwards.
        EXPECT_GT(dx * g.direction[0] + dz * g.direction[2], 0.0f);
    }
    track_free_timing_gates();
}

}  // namespace
