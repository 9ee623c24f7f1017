// Billboards, statues, flaggers and the statue grid, with object files
// written by hand as a track author would.
#include "core/shape.h"
#include "track/objgrid.h"
#include "track/terrain_query.h"
#include "track/track_objects.h"
#include "track_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr int V = SMALL_V;

// The track terrain as a slope y = 0.5 x, in a fresh track folder, with
// fresh object lists.
class TrackObjects : public testing::Test {
protected:
    // The terrain gets raw pointers into these two vectors and reads heights through them, so they
    // must not be resized during a test, while values changed in place take effect at once.
    std::vector<float> heights = std::vector<float>(V * V);
    std::vector<uint8_t> tiles = std::vector<uint8_t>(4, 0);
    std::string folder;

    // The terrain is set up before any object is added, because adding one looks up the ground
    // height under it. Each sample holds its column index, which comes out as 1.5 at x = 3 and 2
    // at x = 4.
    void SetUp() override
    {
        for (int j = 0; j < V; j++)
            for (int i = 0; i < V; i++)
                heights[j * V + i] = float(i);
        small_terrain_setup(track_terrain, heights.data(), tiles.data());
        // Static, so that the name's storage outlasts SetUp; TearDown sets track_folder back to
        // null.
        static char name[] = "objtrack";
        folder = fresh_track_folder(name);
        track_objects_create();
    }
    // The terrain is reset here because its height and tile buffers are fixture members, which are
    // destroyed right after TearDown.
    void TearDown() override
    {
        track_objects_free();
        terrain_reset(track_terrain);
        track_folder = nullptr;
    }
    void write(const char* file, const std::string& text) { qv_test_write_file(folder + file, text); }
    std::string read(const char* file) { return qv_test_read_file(folder + file); }
    std::string path(const char* file) { return track_file_name(file); }
    statue* statue_at(int k) { return static_cast<statue*>(truv_array_at(&track_statues, k)); }
    billboard* billboard_at(int k) { return static_cast<billboard*>(truv_array_at(&track_billboards, k)); }
};

// The matrix is nine floats, row by row. The tolerance absorbs rounding from the sines and square
// roots.
void expect_matrix(const float* m, const std::vector<float>& want)
{
    for (int k = 0; k < 9; k++)
        EXPECT_NEAR(m[k], want[k], 1e-6) << "element " << k;
}

// A shape copy of the given bounding radius, freed with the track.
sphere_set* fake_shape(float bound)
{
    // calloc leaves the other fields zero, so the shape has a radius and no contents, which is
    // enough for the grid test. The test hands it to a statue and does not free it.
    sphere_set* s = static_cast<sphere_set*>(std::calloc(1, sizeof(sphere_set)));
    s->bound = bound;
    return s;
}

}  // namespace

// The heading value both selects one of three placements and, in two of them, gives the turn. All
// three are taken at x = 3 on the slope, so a tilt shows up wherever it is applied.
TEST_F(TrackObjects, OrientationInItsThreeHeadingClasses)
{
    float m[9];
    // From 3.25 up: identity, spun toward the camera by the scene.
    track_object_orient(m, 3.0f, 3.0f, 3.25f);
    expect_matrix(m, {1, 0, 0, 0, 1, 0, 0, 0, 1});
    // At -2 pi and below: upright on the slope, turned by the heading.
    float h = -7.0f;
    // The slope does not appear in this matrix: the middle column stays (0, 1, 0), and only the
    // heading turns the other two.
    track_object_orient(m, 3.0f, 3.0f, h);
    expect_matrix(m, {std::cos(h), 0, std::sin(h), 0, 1, 0, -std::sin(h), 0, std::cos(h)});
    // Between: tilted to the ground (up = normalised (-0.5, 1, 0)).
    float a = 1.0f / std::sqrt(1.25f);
    track_object_orient(m, 3.0f, 3.0f, 0.0f);
    // The columns are the right, up and facing directions. With a about 0.894, elements 1, 4 and 7
    // give up = (-0.447, 0.894, 0), at right angles to the slope.
    expect_matrix(m, {a, -0.5f * a, 0, 0.5f * a, a, 0, 0, 0, 1});

    // On flat ground heading h faces (sin h, 0, cos h).
    std::fill(heights.begin(), heights.end(), 2.0f);
    h = 0.5f;
    // 0.5 lies in the tilted class, but on flat ground the tilt vanishes and only the turn is
    // left. Elements 2, 5 and 8 are the facing direction.
    track_object_orient(m, 3.0f, 3.0f, h);
    EXPECT_NEAR(m[2], std::sin(h), 1e-6);
    EXPECT_NEAR(m[5], 0.0f, 1e-6);
    EXPECT_NEAR(m[8], std::cos(h), 1e-6);
}

// A statue keeps its height above the ground and gets its world height from the terrain. At x = 3
// the ground is 1.5, and 0.5 above it gives y = 2.
TEST_F(TrackObjects, StatuesSitOnTheGround)
{
    int a = track_add_statue(3.0f, 0.5f, 1.0f, 3.25f, nullptr, nullptr, nullptr);
    // Exactly -2 pi as a float tests the boundary itself, which belongs to the upright class.
    int b = track_add_statue(4.0f, 0.0f, 1.0f, float(-2.0 * M_PI), nullptr, nullptr, nullptr);
    EXPECT_EQ(a, 0);
    EXPECT_EQ(b, 1);
    EXPECT_FLOAT_EQ(statue_at(a)->y, 2.0f);
    // In the camera-facing class the heading sets the spin as a power of two: 2^3.25 is about
    // 9.51. The upright statue has spin 0.
    EXPECT_FLOAT_EQ(statue_at(a)->spin, std::pow(2.0f, 3.25f));
    EXPECT_EQ(statue_at(b)->spin, 0.0f);
    EXPECT_NEAR(statue_at(b)->orientation[4], 1.0f, 1e-6);  // upright
    EXPECT_EQ(statue_at(b)->contact_tick, 0);

    statue* s = statue_at(a);
    s->x = 7.0f;
    s->heading = 0.0f;
    // Changing x or heading alone leaves y and the matrix stale; the reseat call recomputes both.
    // At x = 7 the ground is 3.5, and the kept 0.5 above it gives 4.
    track_reseat_statue(s);
    EXPECT_FLOAT_EQ(s->y, 4.0f);
    EXPECT_NEAR(s->orientation[4], 1.0f / std::sqrt(1.25f), 1e-6);  // now tilted
}

TEST_F(TrackObjects, BillboardTints)
{
    // A name may start with a tint of six hex digits between two # signs. It is split off: ff, 80,
    // 00 become 255, 128, 0, alpha is 255, and the rest is the texture file.
    int k = track_add_billboard(2.0f, 1.0f, 3.0f, 4.0f, 5.0f, "#ff8000#@flag.png");
    EXPECT_EQ(k, 0);
    billboard* b = billboard_at(k);
    EXPECT_EQ(b->r, 255);
    EXPECT_EQ(b->g, 128);
    EXPECT_EQ(b->b, 0);
    EXPECT_EQ(b->a, 255);
    EXPECT_STREQ(b->texture_file, "@flag.png");
    EXPECT_FLOAT_EQ(b->y, 2.0f);
    EXPECT_FLOAT_EQ(b->height_above_ground, 1.0f);

    // Too few digits, non-hex digits and a missing second # all fail the tint form, so the whole
    // string stays the file name and the colour stays white.
    const char* whole[] = {"#ff80#x.png", "#ff80zz#x.png", "#ff8000"};
    for (const char* name : whole) {
        // The pointer is fetched again after each add, since a growing array may move its
        // elements.
        b = billboard_at(track_add_billboard(0, 0, 0, 1, 1, name));
        EXPECT_STREQ(b->texture_file, name);
        EXPECT_EQ(b->g, 255) << name;
    }
    b = billboard_at(track_add_billboard(0, 0, 0, 1, 1, nullptr));
    EXPECT_EQ(b->texture_file, nullptr);
    EXPECT_EQ(track_billboards.count, 5);
    // Each billboard has two entries in the order array: 1 + 3 + 1 billboards make 10.
    EXPECT_EQ(billboard_order.count, 10);
}

// Reads both files, saves them, then reads and saves once more. The second output must equal the
// first, so saving a track repeatedly does not make its files drift.
TEST_F(TrackObjects, FilesLoadSaveAndLoadAgainUnchanged)
{
    write("hut.shp", "1\n0 0 0 1.5 0.8 1000 10\n");
    // The second entry is split over two lines, so entries are scanned by white space and not by
    // line. The fourth has a heading too large for a float, which ends the reading: the valid
    // fifth entry is not loaded either.
    write("statues", "[ 1 0.5 2 ] 1.5 @hut.zm @hut.png @objtrack/hut.shp\n"
                     "[1 2 3]\t0\n@fence.zm null @objtrack/missing.shp\n"
                     "[ 6 0 6 ] 7 null @sign.png null\n"
                     "[ 4 0 4 ] 1e99 @x.zm null null\n"
                     "[ 5 5 5 ] 0 @y.zm null null\n");
    write("billboards", "[ 1 0 2 ] 3 4 @board.png\n"
                        "[5 1 6] 2 2 #ff8000#@flag.png\n"
                        "[ 7 0 8 ] 1 1 @x.png extra\n");
    // The loader's order: particles, gate pieces and flaggers first.
    track_add_billboard(0, 0, 0, 1, 1, nullptr);
    track_add_statue(0, 0, 0, 0, "@startgate.zm", "@startgate.ppm", nullptr);
    // These marks divide the lists: entries below them came from elsewhere and must not be saved.
    // The gate statue and the first billboard are therefore missing from the expected files.
    first_editable_billboard = track_billboards.count;
    first_editable_statue = track_statues.count;
    int mark = msg_ring.next;
    track_read_billboards(path("billboards").c_str());
    track_read_statues(path("statues").c_str());
    EXPECT_EQ(track_billboards.count, 4);
    ASSERT_EQ(track_statues.count, 4);
    ASSERT_NE(statue_at(1)->shape, nullptr);
    EXPECT_FLOAT_EQ(shape_get_bound(statue_at(1)->shape), 1.5f);
    EXPECT_EQ(statue_at(2)->shape, nullptr);
    EXPECT_EQ(statue_at(3)->shape_file, nullptr);
    std::string shown = messages_since(mark);
    EXPECT_NE(shown.find("Warning: missing shape file @objtrack/missing.shp"), std::string::npos);
    EXPECT_NE(shown.find("File \"objtrack/statues\" in the user folder"), std::string::npos)
        << "the statues that name it";
    // The word null stands for no file, so it must not be looked up or reported.
    EXPECT_EQ(shown.find("missing shape file null"), std::string::npos);
    EXPECT_EQ(shown.find("hut.shp"), std::string::npos);
    objgrid_rebuild();
    // At (1, 2) with radius 1.5: x -0.5 .. 2.5 gives columns 0 .. 2, z 0.5 .. 3.5 rows 0 .. 3.
    int listed = 0;
    // Only the hut has a shape, so it alone is listed: 3 columns by 4 rows make 12 entries.
    for (const growable_array& a : objgrid)
        listed += a.count;
    EXPECT_EQ(listed, 12);
    // Cells are stored row by row, eight to a row; this is column 2 of row 3, the far corner of
    // the hut's range.
    EXPECT_EQ(objgrid[2 + 8 * 3].count, 1);

    // What did not load is written with the names it was read with.
    const std::string statues = "[1.000000 0.500000 2.000000] 1.500000 @hut.zm @hut.png @objtrack/hut.shp\n"
                                "[1.000000 2.000000 3.000000] 0.000000 @fence.zm null @objtrack/missing.shp\n"
                                "[6.000000 0.000000 6.000000] 7.000000 null @sign.png null\n";
    const std::string billboards = "[1.000000 0.000000 2.000000] 3.000000 4.000000 @board.png\n"
                                   "[5.000000 1.000000 6.000000] 2.000000 2.000000 #ff8000#@flag.png\n"
                                   "[7.000000 0.000000 8.000000] 1.000000 1.000000 @x.png\n";
    // Numbers are written with six decimals whatever form they were read in, so 1.5 comes back as
    // 1.500000.
    ASSERT_EQ(track_save_statues(), 1);
    ASSERT_EQ(track_save_billboards(), 1);
    EXPECT_EQ(read("statues"), statues);
    EXPECT_EQ(read("billboards"), billboards);

    track_objects_free();
    track_objects_create();
    track_read_billboards(path("billboards").c_str());
    track_read_statues(path("statues").c_str());
    // Nothing was added before the files this time, so all three entries are editable. Saving all
    // three also needs the two marks to be back at 0.
    EXPECT_EQ(track_billboards.count, 3);
    EXPECT_EQ(track_statues.count, 3);
    ASSERT_EQ(track_save_statues(), 1);
    ASSERT_EQ(track_save_billboards(), 1);
    EXPECT_EQ(read("statues"), statues);
    EXPECT_EQ(read("billboards"), billboards);
}

TEST_F(TrackObjects, SaverThatCannotWriteSaysSo)
{
    // The returned paths are removed at the end, so that the blockage does not outlast this test.
    std::vector<std::string> blocked = block_track_folder();
    int mark = msg_ring.next;
    EXPECT_EQ(track_save_statues(), 0);
    EXPECT_EQ(track_save_billboards(), 0);
    // Each saver reports twice, first the failed write with the system's reason and then its own
    // line, and the second saver still runs after the first has failed.
    EXPECT_EQ(messages_since(mark), write_failure_line("statues", "Not a directory") + "Can't open 'statues'\n" +
                                        write_failure_line("billboards", "Not a directory") +
                                        "Can't open 'billboards'\n");
    for (const std::string& b : blocked)
        std::filesystem::remove(b);
}

// The file goes in a fixed order: the starter with its walk target, walk time, size and five
// textures, the lap board with its size and four textures, then flaggers until an entry fails to
// scan. The last entry has two gate numbers where four are needed, so it is dropped.
TEST_F(TrackObjects, Flaggers)
{
    write("flaggers", "[ 1 0 1 ] [ 3 0 1 ] 2.5 1.5 3\n"
                      "@st0.png @st1.png @st2.png @st3.png @st4.png\n"
                      "[ 4 1 4 ] 2 2 @lap1.png @lap2.png @lap3.png @lap4.png\n"
                      "[ 2 0 6 ] 1 2 300 -5 3 -1 @flag.png @flag_alert.png\n"
                      "[ 6 0 6 ] 1 2 0 1 2 19 @flag.png @flag_alert.png\n"
                      "[ 7 0 7 ] 1 2 0 1 @flag.png @flag_alert.png\n");
    track_read_flaggers(path("flaggers").c_str(), 20);
    // One starter, one lap board and two complete flaggers, each with its own billboard, numbered
    // in file order.
    EXPECT_EQ(track_billboards.count, 4);
    EXPECT_EQ(track_starter.billboard_index, 0);
    EXPECT_FLOAT_EQ(track_starter.walk_time, 2.5f);
    EXPECT_FLOAT_EQ(track_starter.walk_to[0], 3.0f);
    EXPECT_FLOAT_EQ(billboard_at(0)->width, 1.5f);
    EXPECT_FLOAT_EQ(billboard_at(0)->height, 3.0f);
    EXPECT_EQ(track_lap_board.billboard_index, 1);
    EXPECT_FLOAT_EQ(billboard_at(1)->y, 3.0f);  // 1 above the ground at x = 4
    ASSERT_EQ(track_flaggers.count, 2);
    const flagger* f = static_cast<const flagger*>(truv_array_at(&track_flaggers, 0));
    EXPECT_EQ(f->billboard_index, 2);
    // Gate numbers are limited by the 20 passed in: 300 becomes 19, the highest index, and -5
    // becomes -1.
    EXPECT_EQ(f->watched_gates[0], 19);
    EXPECT_EQ(f->watched_gates[1], -1);
    EXPECT_EQ(f->watched_gates[2], 3);
    EXPECT_EQ(f->watched_gates[3], -1);

    // Without the file: no starter, no lap board.
    track_read_flaggers(path("none").c_str(), 20);
    // An index of -1 marks an absent starter or board. Reading a missing file must set it again,
    // since the earlier read left real indices here.
    EXPECT_EQ(track_starter.billboard_index, -1);
    EXPECT_EQ(track_lap_board.billboard_index, -1);
    EXPECT_FLOAT_EQ(track_starter.walk_time, 1.0f);
}

TEST_F(TrackObjects, GridCells)
{
    // The results fit (c - 1) / 0.75 rounded down and held to 0 .. 7: 1.75 gives exactly 1, 6
    // gives 6.67 and so 6, 6.25 gives exactly 7. Huge values and NaN need the limit before the
    // conversion to int, which is undefined for them.
    const struct {
        float c;
        int cell;
    } cases[] = {
        {4.0f, 4},  {0.0f, 0}, {1.0f, 0},   {1.75f, 1}, {6.0f, 6},
        {6.25f, 7}, {8.0f, 7}, {-50.0f, 0}, {1e30f, 7}, {std::nanf(""), 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(objgrid_cell(c.c), c.cell) << c.c;

    // Four statues cover the cases: a radius of 0, a small one at the edge, one spanning several
    // cells and one without a shape. The shapes are attached after the last add, through pointers
    // looked up afresh.
    int centre = track_add_statue(4.0f, 0, 4.0f, 0, nullptr, nullptr, nullptr);
    int corner = track_add_statue(0.1f, 0, 7.9f, 0, nullptr, nullptr, nullptr);
    int wide = track_add_statue(4.0f, 0, 4.0f, 0, nullptr, nullptr, nullptr);
    int none = track_add_statue(4.0f, 0, 4.0f, 0, nullptr, nullptr, nullptr);
    statue_at(centre)->shape = fake_shape(0.0f);
    statue_at(corner)->shape = fake_shape(0.05f);
    statue_at(wide)->shape = fake_shape(1.0f);  // 3 .. 5 ft: cells 2 .. 5
    (void)none;
    objgrid_rebuild();
    auto cell = [](int column, int row) {
        const growable_array& a = objgrid[column + 8 * row];
        // Copies the cell's statue indices, so that both the members and their order can be
        // compared.
        return std::vector<int>(static_cast<int*>(a.data), static_cast<int*>(a.data) + a.count);
    };
    EXPECT_EQ(cell(4, 4), (std::vector<int>{centre, wide}));
    EXPECT_EQ(cell(0, 7), (std::vector<int>{corner}));
    EXPECT_EQ(cell(2, 5), (std::vector<int>{wide}));
    EXPECT_EQ(cell(6, 4), (std::vector<int>{}));
    int listed = 0;
    for (const growable_array& a : objgrid)
        listed += a.count;
    // The point and the corner statue take one cell each, the wide one 4 by 4, and the one without
    // a shape none.
    EXPECT_EQ(listed, 1 + 1 + 16);

    // A rebuild after an edit lists every statue once more, ascending.
    statue_at(centre)->x = 6.0f;
    // The grid does not follow a moved statue by itself; the rebuild must empty the old lists
    // first, or the statue would still be found in cell (4, 4).
    objgrid_rebuild();
    EXPECT_EQ(cell(4, 4), (std::vector<int>{wide}));
    EXPECT_EQ(cell(6, 4), (std::vector<int>{centre}));
}

TEST_F(TrackObjects, SaverThatCannotWriteKeepsTheOldFile)
{
    // Twenty entries make each file far longer than the 64 bytes allowed below: one statue line
    // alone takes about 60.
    for (int k = 0; k < 20; k++) {
        track_add_statue(float(k), 0, 1, 0, "@hut.zm", "@hut.png", nullptr);
        track_add_billboard(float(k), 0, 1, 2, 2, "@board.png");
    }
    write("statues", "old statues\n");
    write("billboards", "old billboards\n");
    int mark = msg_ring.next;
    {
        // The limit lasts only for this block, so that the checks after it run without it.
        file_size_limit limit(64);
        EXPECT_EQ(track_save_statues(), 0);
        EXPECT_EQ(track_save_billboards(), 0);
    }
    EXPECT_EQ(messages_since(mark), write_failure_line("statues", "File too large") + "Can't write 'statues'\n" +
                                        write_failure_line("billboards", "File too large") +
                                        "Can't write 'billboards'\n");
    // The old text survives whole, so a saver must not touch the existing file before the new
    // contents are completely written.
    EXPECT_EQ(read("statues"), "old statues\n");
    EXPECT_EQ(read("billboards"), "old billboards\n");
}
