// The "timing_gates" file: starting-gate pieces, checkpoints and lap lists,
// written by hand as a track author would.
#include "track/line_store.h"
#include "track/timing_gates.h"
#include "track/track_objects.h"
#include "track_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// Gives each test level ground, a fresh track folder and an empty statue list, because reading the
// gates file also places a statue for each starting piece it keeps. The gates, laps and statues
// are globals, so TearDown has to empty them for the next test.
class TimingGates : public testing::Test {
protected:
    // Level ground at height 1, which is where the expected statue height comes from.
    std::vector<float> heights = std::vector<float>(SMALL_V * SMALL_V, 1.0f);
    std::vector<uint8_t> tiles = std::vector<uint8_t>(4, 0);
    std::string folder;

    void SetUp() override
    {
        small_terrain_setup(track_terrain, heights.data(), tiles.data());
        // Static, so that the array is still there after SetUp returns.
        static char name[] = "gatetrack";
        folder = fresh_track_folder(name);
        track_objects_create();
    }
    void TearDown() override
    {
        track_free_timing_gates();
        track_objects_free();
        terrain_reset(track_terrain);
        track_folder = nullptr;
    }
    // Writes the file and reads it as the loader would.
    void load(const std::string& text)
    {
        qv_test_write_file(folder + "timing_gates", text);
        track_read_timing_gates(track_file_name("timing_gates").c_str());
    }
    std::string saved() { return qv_test_read_file(folder + "timing_gates"); }
    const statue* statue_at(int k) { return static_cast<const statue*>(truv_array_at(&track_statues, k)); }
};

// Ten gates in a row along x.
std::string ten_gates()
{
    // The text stops after the last gate, at x = 900. Callers append the lap sections, without
    // which the course counts as incomplete.
    std::string text = "checkpoints:\n";
    for (int k = 0; k < 10; k++)
        text += "10 [ " + std::to_string(k * 100) + " 0 0 ] [ 1 0 0 ]\n";
    return text;
}

// The layout varies on purpose: indented lines, brackets with and without inner blanks, a gate
// split over two lines and a lap list over two. The first piece names no files and so gets the
// default model, while the second names all three of its own.
const char* const COURSE = "startinggate:\n"
                           "[ 10 0 20 ] 0\n"
                           "  [ 12 0.5 20 ] 4.0 @gate2.zm @gate2.png @gate2.shp\n"
                           " checkpoints:\n"
                           "10 [ 100 0 100 ] [ 1 0 0 ]\n"
                           "12.5 [ 200 5 100 ]\n[ 0 0 1 ]\n"
                           "8 [150 0 300] [-1 0 0]\n"
                           "firstlap:\n"
                           "0 100001 2\n"
                           "normallap:\n"
                           "0 100001\n2 100000\n";

}  // namespace

TEST_F(TimingGates, ReadSaveAndReadAgainUnchanged)
{
    load(COURSE);
    ASSERT_EQ(start_gate_count, 2);
    EXPECT_FLOAT_EQ(start_gate[0].position[0], 10.0f);
    EXPECT_FLOAT_EQ(start_gate[1].position[1], 0.5f);
    // Headings are wrapped by whole turns: 4.0 is more than pi, so it is stored as 4.0 - 6.283185
    // = -2.283185.
    EXPECT_NEAR(start_gate[1].heading, 4.0 - 2.0 * M_PI, 1e-6);
    // The statue stands 3 ft behind the piece along its heading.
    ASSERT_EQ(track_statues.count, 2);
    EXPECT_EQ(start_gate[0].statue_index, 0);
    EXPECT_FLOAT_EQ(statue_at(0)->x, 10.0f);
    // Heading 0 faces along +z, so 3 ft behind z = 20 is 17 and x is unchanged.
    EXPECT_FLOAT_EQ(statue_at(0)->z, 17.0f);
    EXPECT_FLOAT_EQ(statue_at(0)->y, 1.0f);
    EXPECT_STREQ(statue_at(0)->model_file, "@startgate.zm");
    EXPECT_STREQ(statue_at(1)->shape_file, "@gate2.shp");

    ASSERT_EQ(track_gate_count, 3);
    EXPECT_FLOAT_EQ(track_gates[1].radius, 12.5f);
    EXPECT_FLOAT_EQ(track_gates[1].centre[1], 5.0f);
    EXPECT_FLOAT_EQ(track_gates[1].direction[2], 1.0f);
    EXPECT_EQ(track_gates[2].flagged, 0);
    EXPECT_EQ(lap_first_count, 3);
    EXPECT_EQ(lap_normal_count, 4);
    // Each entry below 100000 counts as one segment. Both laps have two of them, 0 and 2; 100001
    // and 100000 stand for gates 1 and 0 without starting a segment.
    EXPECT_EQ(lap_first_segments, 2);
    EXPECT_EQ(lap_normal_segments, 2);
    // Both laps share one array, the normal lap following directly after the first, so here it
    // begins at index 3.
    EXPECT_EQ(std::vector<int>(lap_gates, lap_gates + 7), (std::vector<int>{0, 100001, 2, 0, 100001, 2, 100000}));
    // The racing-line store: one empty row per segment.
    EXPECT_EQ(line_store_rows, 4);
    ASSERT_NE(line_store, nullptr);
    // The last slot of the last row is looked at, which shows that the filling reached the end of
    // the store.
    EXPECT_EQ(line_store[4 * LINE_SLOTS - 1].ticks1, 1000000);

    // The saver writes its own layout, not the author's: six decimals, one line for each piece or
    // gate, and a blank after every lap entry. The first piece is written without file names, as
    // it was read, and the second with its wrapped heading.
    const std::string expected = "startinggate:\n"
                                 "[10.000000 0.000000 20.000000] 0.000000\n"
                                 "[12.000000 0.500000 20.000000] -2.283185 @gate2.zm @gate2.png @gate2.shp\n"
                                 "checkpoints:\n"
                                 "10.000000 [100.000000 0.000000 100.000000] [1.000000 0.000000 0.000000]\n"
                                 "12.500000 [200.000000 5.000000 100.000000] [0.000000 0.000000 1.000000]\n"
                                 "8.000000 [150.000000 0.000000 300.000000] [-1.000000 0.000000 0.000000]\n"
                                 "firstlap:\n"
                                 "0 100001 2 \n"
                                 "normallap:\n"
                                 "0 100001 2 100000 \n";
    ASSERT_EQ(track_save_timing_gates(), 1);
    EXPECT_EQ(saved(), expected);

    // Reading adds statues to the list, so the list is emptied first. The gates and laps need no
    // such step, because a read replaces them.
    track_objects_free();
    track_objects_create();
    track_read_timing_gates(track_file_name("timing_gates").c_str());
    EXPECT_EQ(start_gate_count, 2);
    EXPECT_EQ(track_gate_count, 3);
    EXPECT_EQ(lap_normal_count, 4);
    ASSERT_EQ(track_save_timing_gates(), 1);
    // The same text a second time shows that the saved form is stable: a wrapped heading, for one,
    // is not changed by another pass.
    EXPECT_EQ(saved(), expected);
}

TEST_F(TimingGates, LapEntriesAreNormalised)
{
    load(ten_gates() + "firstlap:\n100003 25 -4 7\nnormallap:\n0 200005\n");
    ASSERT_EQ(track_gate_count, 10);
    // With ten gates, 25 is brought down to 9 and -4 up to 0. 100003 is gate 3 with its mark and
    // stays, while 200005 keeps a single mark and becomes 100005.
    EXPECT_EQ(std::vector<int>(lap_gates, lap_gates + 6), (std::vector<int>{100003, 9, 0, 7, 0, 100005}));
    // The first lap has three plain entries, 9, 0 and 7, and the normal lap has one, 0. Together
    // they make the four rows.
    EXPECT_EQ(lap_first_segments, 3);
    EXPECT_EQ(lap_normal_segments, 1);
    EXPECT_EQ(line_store_rows, 4);
}

TEST_F(TimingGates, IncompleteCoursesHaveNoGates)
{
    // One missing part drops the whole course, laps included, but starting pieces already read are
    // kept. In the first case both normal-lap entries carry the 100000 mark, which leaves no
    // segment. In the "bogus" case the line that ends the pieces is not the checkpoints header, so
    // the ten gates behind it are not read.
    const struct {
        const char* what;
        std::string text;
        int pieces;
    } cases[] = {
        {"normal lap without a switch point", ten_gates() + "firstlap:\n0 1\nnormallap:\n100000 100001\n", 0},
        {"no first lap", ten_gates() + "normallap:\n0 1\n", 0},
        {"empty normal lap", ten_gates() + "firstlap:\n0 1\nnormallap:\n", 0},
        {"no checkpoints header", "firstlap:\n0 1\nnormallap:\n0 1\n", 0},
        {"pieces ended by another line",
         "startinggate:\n[ 1 0 1 ] 0\nbogus\n" + ten_gates() + "firstlap:\n0\nnormallap:\n0\n", 1},
        {"checkpoints: not a word of its own", "checkpoints:x\n10 [ 0 0 0 ] [ 1 0 0 ]\nfirstlap:\n0\nnormallap:\n0\n",
         0},
        {"empty file", "", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Statues from the case before would otherwise be counted again below.
        track_objects_free();
        track_objects_create();
        load(c.text);
        EXPECT_EQ(track_gate_count, 0);
        EXPECT_EQ(track_gates, nullptr);
        EXPECT_EQ(lap_first_count, 0);
        EXPECT_EQ(lap_normal_count, 0);
        EXPECT_EQ(line_store, nullptr);
        EXPECT_EQ(start_gate_count, c.pieces);
        EXPECT_EQ(track_statues.count, c.pieces);
    }
    // No file at all.
    track_read_timing_gates(track_file_name("no_such_file").c_str());
    EXPECT_EQ(track_gate_count, 0);
}

TEST_F(TimingGates, MalformedNumbersEndTheirSection)
{
    load("startinggate:\n[ 1 0 1 ] 0\n[ 2 0 nan ] 0\n" + ten_gates());
    EXPECT_EQ(start_gate_count, 1);
    EXPECT_EQ(track_gate_count, 0);  // the bad line was not the checkpoints header

    // 1e99 does not fit in a float. The gate before it is valid and the laps name only gate 0, but
    // neither saves the course, because the lap sections are never reached.
    load("checkpoints:\n10 [ 0 0 0 ] [ 1 0 0 ]\n10 [ 1e99 0 0 ] [ 1 0 0 ]\n"
         "10 [ 2 0 0 ] [ 1 0 0 ]\nfirstlap:\n0\nnormallap:\n0\n");
    EXPECT_EQ(track_gate_count, 0);  // reading stopped inside the gates
}

TEST_F(TimingGates, FullSectionsStopAtTheirLimits)
{
    // Each of the first three sections is longer than its table, by 10 pieces, 5 gates and 3 lap
    // entries. The surplus has to be read past, or the header of the next section would not be
    // found.
    std::string text = "startinggate:\n";
    for (int k = 0; k < START_GATE_MAX + 10; k++)
        text += "[ " + std::to_string(k) + " 0 0 ] 0\n";
    text += "checkpoints:\n";
    for (int k = 0; k < TIMING_GATE_MAX + 5; k++)
        text += "5 [ " + std::to_string(k) + " 0 0 ] [ 1 0 0 ]\n";
    text += "firstlap:\n";
    for (int k = 0; k < LAP_LIST_MAX + 3; k++)
        text += std::to_string(k) + " ";
    text += "\nnormallap:\n1 2\n";
    load(text);
    // Pieces past the last slot place no statue either.
    EXPECT_EQ(start_gate_count, START_GATE_MAX);
    EXPECT_EQ(track_statues.count, START_GATE_MAX);
    EXPECT_EQ(start_gate[START_GATE_MAX - 1].statue_index, START_GATE_MAX - 1);
    EXPECT_EQ(track_gate_count, TIMING_GATE_MAX);
    EXPECT_EQ(lap_first_count, LAP_LIST_MAX);
    EXPECT_EQ(lap_normal_count, 2);
    // The normal lap starts right behind the full first lap, so the surplus entries have not
    // spilled into it.
    EXPECT_EQ(lap_gates[LAP_LIST_MAX], 1);
}

TEST_F(TimingGates, SaverThatCannotOpenSaysSo)
{
    load(COURSE);
    // Makes the save fail when it opens its file. The returned paths are deleted at the end, so
    // that they do not stay behind.
    std::vector<std::string> blocked = block_track_folder();
    // Messages are read from this position on, which leaves out those of the loading.
    int mark = msg_ring.next;
    EXPECT_EQ(track_save_timing_gates(), 0);
    EXPECT_EQ(messages_since(mark),
              write_failure_line("timing_gates", "Not a directory") + "Can't open 'timing_gates'\n");
    for (const std::string& b : blocked)
        std::filesystem::remove(b);
}

TEST_F(TimingGates, SaverThatCannotWriteKeepsTheOldFile)
{
    load(ten_gates() + "firstlap:\n0 1 2\nnormallap:\n3 4 5\n");
    ASSERT_EQ(track_gate_count, 10);
    const std::string old = "old course\n";
    // Replaced after loading, so the file on disk differs from the course in memory and any
    // overwriting would show.
    qv_test_write_file(folder + "timing_gates", old);
    int mark = msg_ring.next;
    {
        // The header and the first gate line alone take more than 64 bytes, so the write must
        // fail. The block ends the limit before anything else is written.
        file_size_limit limit(64);
        EXPECT_EQ(track_save_timing_gates(), 0);
    }
    EXPECT_EQ(messages_since(mark),
              write_failure_line("timing_gates", "File too large") + "Can't write 'timing_gates'\n");
    // A failed save leaves the earlier file whole, neither emptied nor cut short.
    EXPECT_EQ(saved(), old);
}
