// The "ct03" racing-line files: a store written and read back, and files
// written by hand the way a foreign or damaged one could look. Reading keeps
// every record before the first unsound one and nothing after it.
#include "bike/lines.h"
#include "bike/lines_file.h"
#include "bike/lines_text.h"
#include "bike/race_session.h"
#include "core/fs_paths.h"
#include "core/fs_stream.h"
#include "course_fixture.h"
#include "qv_test.h"
#include "tests/core/fs_test_env.h"
#include "track/track_globals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// track_folder points at this array from SetUp until TearDown clears it, so it has static storage
// and outlives each test.
char g_folder[] = "linetrack";

// A line of n points; coordinates chosen to survive "%f" exactly.
void fill_line(line_slot* s, int n, float x0)
{
    // The slot is cleared before new points go in, so a slot used earlier starts again from its
    // empty state.
    lines_slot_clear(s);
    s->points = static_cast<line_point*>(std::malloc(sizeof(line_point) * size_t(n)));
    // The finest step here is 1/16 = 0.0625, four decimals, so the six decimals of "%f" lose
    // nothing. At k = 0 the product -3.125 * 0 is a negative zero, which is written as
    // "-0.000000".
    for (int k = 0; k < n; k++)
        s->points[k] = {x0 + 0.5f * k, 2.25f, -3.125f * k, k % 3 ? 40.5f : -12.0f, 0.0625f * (k - 1)};
    s->point_count = n;
}

// The store is one flat array of line_store_rows * LINE_SLOTS slots, so a single loop covers each
// row. With the counter back at 0, the next line read gets id 1.
void clear_store()
{
    for (int k = 0; k < line_store_rows * LINE_SLOTS; k++)
        lines_slot_clear(&line_store[k]);
    line_id_counter = 0;
}

// Each point is written as "[x y z] speed lean", and x counts up from 0.
std::string points_text(int n)
{
    std::string text;
    for (int k = 0; k < n; k++)
        text += "[" + std::to_string(k) + " 1 2] 30 0.1\n";
    return text;
}

// One record's text: the nine numbers, then `n` points.
std::string record(int n, const char* stats = "100 200 3 90 180 270 540 1")
{
    // The numbers after the point count are ticks1, ticks2, uses, best1, best2, sum1, sum2 and
    // failures, in that order. A test that passes its own stats must give all eight.
    return std::to_string(n) + " " + stats + "\n" + points_text(n);
}

// Gives each test a three-row course, an empty track folder below the user folder, and learning
// switched on. put() and read() work on the same file: put() by its full path, read() by its bare
// name, which is found through track_folder.
class LinesFile : public testing::Test {
protected:
    std::string folder;
    void SetUp() override
    {
        // Two first-lap rows and one normal-lap row.
        course_setup(3, {1, 2}, {0});
        track_folder = g_folder;
        folder = std::string(fs_search_folder(0)) + g_folder + "/";
        // Emptied first, so a file left by an earlier test cannot be read by this one.
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        // lines_write_file leaves the file alone while learn is 0, so the write tests need it set.
        learn = 1;
    }
    void TearDown() override
    {
        course_none();
        track_folder = nullptr;
        learn = 0;
    }
    void put(const std::string& text) { qv_test_write_file(folder + "lines_amateur", text); }
    int read() { return lines_read_file("lines_amateur"); }
    // Counts the slots of a row that hold a line; an empty slot has a point count of 0.
    int used(int row)
    {
        int n = 0;
        for (int j = 0; j < LINE_SLOTS; j++)
            n += lines_row(row)[j].point_count > 0;
        return n;
    }
};

// Lines are put in scattered slots, 3 and 40 of row 1 and 44 of row 2, and must come back in slots
// 0 and 1 of row 1 and slot 0 of row 2.
TEST_F(LinesFile, WriteThenReadKeepsLinesCompactedAndRenumbered)
{
    line_slot* row1 = lines_row(1);
    fill_line(&row1[3], 4, 10.0f);
    fill_line(&row1[40], 2, -7.5f);
    fill_line(&lines_row(2)[44], 3, 100.0f);
    // Each statistic is a multiple of n, so a swapped field or line shows up: ticks1 is 100, 200,
    // 300 over the three lines. The increment sits in the last assignment, so one line's values
    // share one n.
    int32_t n = 1;
    for (line_slot* s : {&row1[3], &row1[40], &lines_row(2)[44]}) {
        s->ticks1 = 100 * n;
        s->ticks2 = 250 * n;
        s->uses = 7 * n;
        s->best1 = 90 * n;
        s->best2 = 200 * n;
        s->sum1 = 700 * n;
        s->sum2 = 1800 * n;
        s->failures = n;
        s->last_picked = 5000;
        s->id = 40 + n++;
    }
    line_slot before[3];
    for (int k = 0; k < 3; k++) {
        line_slot* s = k == 0 ? &row1[3] : k == 1 ? &row1[40] : &lines_row(2)[44];
        before[k] = *s;
        // The struct copy alone would share its points with the store, which clear_store() empties
        // before the comparison. The copy therefore gets its own array, freed at the end of the
        // compare loop.
        before[k].points = static_cast<line_point*>(std::malloc(sizeof(line_point) * size_t(s->point_count)));
        std::memcpy(before[k].points, s->points, sizeof(line_point) * size_t(s->point_count));
    }

    lines_write_file("lines_amateur");
    std::string text = qv_test_read_file(folder + "lines_amateur");
    // The 21 characters are the header "ct03 3", a 0 for the empty row 0, a 2 for row 1, and the
    // start of its first record.
    ASSERT_EQ(text.substr(0, 21), "ct03 3\n0\n2\n4 100 250 ") << "row count, then per row its lines";
    EXPECT_NE(text.find("\n[10.000000 2.250000 -0.000000] -12.000000 -0.062500\n"), std::string::npos) << text;

    clear_store();
    // A counter of 10 sets the new ids, 11 to 13, apart from the old ones, 41 to 43.
    line_id_counter = 10;
    EXPECT_EQ(read(), 3);
    const line_slot* after[3] = {&lines_row(1)[0], &lines_row(1)[1], &lines_row(2)[0]};
    for (int k = 0; k < 3; k++) {
        const line_slot* s = after[k];
        const line_slot& b = before[k];
        ASSERT_EQ(s->point_count, b.point_count) << "line " << k;
        EXPECT_EQ(s->ticks1, b.ticks1);
        EXPECT_EQ(s->ticks2, b.ticks2);
        EXPECT_EQ(s->uses, b.uses);
        EXPECT_EQ(s->best1, b.best1);
        EXPECT_EQ(s->best2, b.best2);
        EXPECT_EQ(s->sum1, b.sum1);
        EXPECT_EQ(s->sum2, b.sum2);
        EXPECT_EQ(s->failures, b.failures);
        EXPECT_EQ(s->id, 11 + k) << "ids from the counter, in file order";
        EXPECT_EQ(s->last_picked, LINE_NEVER_PICKED) << "picks start over";
        for (int p = 0; p < s->point_count; p++) {
            EXPECT_EQ(s->points[p].x, b.points[p].x);
            EXPECT_EQ(s->points[p].y, b.points[p].y);
            EXPECT_EQ(s->points[p].z, b.points[p].z);
            EXPECT_EQ(s->points[p].speed, b.points[p].speed);
            EXPECT_EQ(s->points[p].lean, b.points[p].lean);
        }
        std::free(before[k].points);
    }
    EXPECT_EQ(used(0), 0);
    EXPECT_EQ(used(1), 2);
    EXPECT_EQ(used(2), 1);

    // The same store gives the same text.
    std::string again;
    // Ids and last_picked differ from those of the first write, yet the text must match, so
    // neither is part of the file.
    lines_file_text(&again, line_store, line_store_rows);
    EXPECT_EQ(again, text);
}

// The same call is made twice with only learn changed, so the untouched "old" text is due to that
// switch and not to a failing write.
TEST_F(LinesFile, WithoutLearningNothingIsWritten)
{
    fill_line(&lines_row(0)[0], 3, 0.0f);
    put("old");
    learn = 0;
    lines_write_file("lines_amateur");
    EXPECT_EQ(qv_test_read_file(folder + "lines_amateur"), "old");
    learn = 1;
    lines_write_file("lines_amateur");
    EXPECT_EQ(qv_test_read_file(folder + "lines_amateur").substr(0, 9), "ct03 3\n1\n");
}

TEST_F(LinesFile, AFailedWriteKeepsTheOldFileAndIsShown)
{
    // 20 lines of 40 points make 800 points at about 50 characters each, some 40,000 bytes, far
    // above the limit of 4096 set below.
    for (int k = 0; k < 20; k++)
        fill_line(&lines_row(1)[k], 40, float(k));
    put("old");
    // The mark is taken before the write, so only messages from this write are compared.
    int mark = msg_ring.next;
    {
        file_size_limit full(4096);  // below the lines' size
        lines_write_file("lines_amateur");
    }
    EXPECT_EQ(qv_test_read_file(folder + "lines_amateur"), "old");
    // Two messages are due: the first gives the path and the system's reason, the second names the
    // lines file. Its ending "the old ones stay" belongs to the case where an earlier file exists;
    // the read-only test below has none and expects the message without it.
    EXPECT_EQ(fs_messages_since(mark),
              (std::vector<std::string>{"Can't write \"linetrack/lines_amateur\" in the user folder (" +
                                            std::string(fs_search_folder(0)) + "): File too large",
                                        "Can't write the racing lines \"lines_amateur\": the old ones stay\n"}));
}

// Learned lines go to the user folder or nowhere: with it read-only the
// shipped lines in the data folder stay as they are, and the player is told.
TEST_F(LinesFile, AReadOnlyUserFolderKeepsTheShippedLines)
{
    fill_line(&lines_row(0)[0], 3, 0.0f);
    const std::string data = fs_search_folder(1);
    fs_put(data + "linetrack/lines_amateur", "shipped");
    // The whole list of files is kept, not just the one name, so a stray extra file in the data
    // folder would also fail the test.
    const std::vector<std::string> shipped = fs_files_below(data);
    int mark = msg_ring.next;
    {
        fs_read_only_folder read_only(folder);
        lines_write_file("lines_amateur");
    }
    EXPECT_EQ(fs_files_below(data), shipped);
    EXPECT_EQ(qv_test_read_file(data + "linetrack/lines_amateur"), "shipped");
    EXPECT_FALSE(std::filesystem::exists(folder + "lines_amateur"));
    EXPECT_EQ(fs_messages_since(mark),
              (std::vector<std::string>{"Can't write \"linetrack/lines_amateur\" in the user folder (" +
                                            std::string(fs_search_folder(0)) + "): Permission denied",
                                        "Can't write the racing lines \"lines_amateur\"\n"}));
    // SetUp empties only the folder below the user folder, so what this test put in the data
    // folder must be removed here.
    std::filesystem::remove_all(data + "linetrack");
}

TEST_F(LinesFile, AForeignRowCountIsIgnoredWhole)
{
    // The course has three rows, so counts of 2 and 4 are refused, as are another tag, a missing
    // tag and no header at all. The body that follows is sound for three rows, which leaves the
    // header as the only reason to refuse it.
    for (const char* header : {"ct03 2\n", "ct03 4\n", "ct02 3\n", "3\n", ""}) {
        clear_store();
        put(std::string(header) + "1\n" + record(3) + "0\n0\n");
        EXPECT_EQ(read(), 0) << header;
        EXPECT_EQ(used(0), 0) << header;
    }
    // A missing file leaves the store empty too.
    std::filesystem::remove(folder + "lines_amateur");
    EXPECT_EQ(read(), 0);
}

TEST_F(LinesFile, LargeCountsAreHalvedKeepingTheAverages)
{
    // In the first record 200000 uses become 100000, then 50000, while sum2 goes from 400000000 to
    // 100000000, so sum2 / uses stays 2000. Failures go 10, 5, 2, since halving drops the
    // remainder.
    put("ct03 3\n1\n" + record(2, "100 200 200000 90 180 200000000 400000000 10") + "1\n" +
        record(2, "100 200 1 90 180 300000000 300000000 70000") + "0\n");
    ASSERT_EQ(read(), 3);
    const line_slot& a = lines_row(0)[0];
    EXPECT_EQ(a.uses, 50000) << "halved twice";
    EXPECT_EQ(a.sum2, 100000000) << "average 2000 kept";
    EXPECT_EQ(a.sum1, 50000000) << "average 1000 kept";
    EXPECT_EQ(a.failures, 2);
    const line_slot& b = lines_row(1)[0];
    EXPECT_EQ(b.uses, 1) << "a single use cannot be halved";
    EXPECT_EQ(b.failures, 70000 >> 17) << "failures halved all 17 rounds";
    EXPECT_EQ(b.sum1, 100000000) << "then limited";
    EXPECT_EQ(b.sum2, 100000000);
}

TEST_F(LinesFile, FiftyRecordsInARowFillTheRowAndEndTheRead)
{
    // Row 1 announces 50 records but has 45 slots. Only record 44, counting from 0, has five
    // points, which tells whether the last slot holds the 45th record or a later one.
    std::string text = "ct03 3\n1\n" + record(2) + "50\n";
    for (int k = 0; k < 50; k++)
        text += record(k == 44 ? 5 : 3);
    text += "1\n" + record(3);
    put(text);
    // The result counts rows read in full: row 0 is complete, row 1 is not, although its slots are
    // filled.
    EXPECT_EQ(read(), 1);
    EXPECT_EQ(used(0), 1);
    EXPECT_EQ(used(1), LINE_SLOTS) << "slots 0..44 filled";
    EXPECT_EQ(lines_row(1)[44].point_count, 5) << "the 45th record in the last slot";
    EXPECT_EQ(used(2), 0) << "more records than slots: a foreign file, read no further";
    // One id for row 0 and 45 for row 1 make 46; the five records beyond the slots take none.
    EXPECT_EQ(line_id_counter, 46);
}

TEST_F(LinesFile, DamageEndsTheReadKeepingWhatCameBefore)
{
    struct row {
        std::string damaged;  // the second record of row 1
        const char* what;
    } rows[] = {
        {"-1 100 200 3 90 180 270 540 1\n", "a negative point count"},
        {"2000000000 100 200 3 90 180 270 540 1\n[0 1 2] 30 0.1\n", "a point count no file could hold"},
        {"3 100 200 3 90 180 270 540 1\n[0 1 2] 30 0.1\n", "fewer points than counted"},
        {"2 100 200 -3 90 180 270 540 3\n" + points_text(2), "negative uses"},
        {"2 100 200 3 90 180 270 540 -3\n" + points_text(2), "failures = -uses would divide by zero"},
        {"2 100 200 3 90 180 -270 540 1\n" + points_text(2), "a negative sum"},
        {"2 100 200 3 90 180 270 540\n", "eight numbers"},
        {"2 100 200 3 90 180 270 540 1\n[0 1 2] nan 0.1\n[0 1 2] 30 0.1\n", "a speed that is not a number"},
        {"2 100 200 3 90 180 270 540 1\n[0 inf 2] 30 0.1\n[0 1 2] 30 0.1\n", "an infinite height"},
        {"2 100 200 3 90 180 270 540 1\n[0 1 2] 30 1e40\n[0 1 2] 30 0.1\n", "a lean too large for a float"},
    };
    // The damaged record sits between sound ones: row 0 is complete, row 1 has a sound record of
    // four points ahead of it, and row 2 has one after it. The result is 1 because row 1 never
    // completes.
    for (const row& c : rows) {
        clear_store();
        put("ct03 3\n1\n" + record(3) + "2\n" + record(4) + c.damaged + "1\n" + record(3));
        EXPECT_EQ(read(), 1) << c.what;
        EXPECT_EQ(lines_row(0)[0].point_count, 3) << c.what;
        EXPECT_EQ(lines_row(1)[0].point_count, 4) << c.what << ": the sound record before it stays";
        EXPECT_EQ(lines_row(1)[1].point_count, 0) << c.what;
        EXPECT_EQ(lines_row(1)[1].points, nullptr) << c.what;
        EXPECT_EQ(lines_row(1)[1].id, 0) << c.what;
        EXPECT_EQ(used(2), 0) << c.what << ": nothing after it is read";
    }
    // A row count that does not scan, and one too many slots, end the read too.
    for (const char* count : {"x\n", "-2\n", "46\n"}) {
        clear_store();
        put("ct03 3\n1\n" + record(3) + count + record(3));
        EXPECT_EQ(read(), 1) << count;
        EXPECT_EQ(used(0), 1) << count;
    }
}

TEST_F(LinesFile, ANullSlotPassesOverARecord)
{
    // The file has no header or row counts, because lines_read_segment reads a single record from
    // wherever the stream stands.
    put(record(3) + record(2, "1 2 3 4 5 6 7 8"));
    stream* s = fs_open(track_file_name("lines_amateur").c_str(), "rb");
    ASSERT_NE(s, nullptr);
    // With no slot to fill, the record must still be consumed to its last point, or the next call
    // would start in the middle of it.
    EXPECT_EQ(lines_read_segment(s, nullptr), 1);
    line_slot slot{};
    lines_slot_clear(&slot);
    EXPECT_EQ(lines_read_segment(s, &slot), 1);
    EXPECT_EQ(slot.point_count, 2) << "the second record, after the one passed over";
    EXPECT_EQ(slot.ticks1, 1);
    EXPECT_EQ(slot.failures, 8);
    EXPECT_EQ(slot.id, 1);
    EXPECT_EQ(lines_read_segment(s, &slot), 0) << "the end of the data";
    EXPECT_EQ(slot.point_count, 2) << "a failed read leaves the slot as it was";
    // This slot lies outside line_store, so clear_store() would not reach it.
    lines_slot_clear(&slot);
    fs_close(s);
}

}  // namespace
