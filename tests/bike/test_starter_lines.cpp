// The racing lines the starter track ships, read with the game's own
// readers from the generated data: every skill's file fits the track's
// rows, holds a line per lane in every row (in the first, a line from each
// place at the starting gate into a lane), its lines follow one another
// across every seam (the normal lap's last row into its first too), the
// lines from the gate run straight over the launch, and the faster skills
// are faster.
#include "bike/lines.h"
#include "bike/lines_analysis.h"
#include "bike/lines_file.h"
#include "bike/race_session.h"
#include "core/fs_paths.h"
#include "tests/core/generated_data.h"
#include "track/line_store.h"
#include "track/timing_gates.h"
#include "track/track_globals.h"
#include "track/track_objects.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>

namespace {

char g_starter[] = "starter";
// The file's starting-gate pieces become statues standing on the ground: a
// flat stand-in for the terrain, which these tests do not need.
float g_flat[25];
uint8_t g_tiles[4];

class StarterLines : public testing::Test {
protected:
    static void SetUpTestSuite() { install_generated_data(); }
    void SetUp() override
    {
        track_folder = g_starter;
        terrain_reset(track_terrain);
        track_terrain->levels = 1;
        track_terrain->verts_per_side = 5;
        track_terrain->cell_size = 512.0f;
        track_terrain->world_size = 2048.0f;
        track_terrain->heights = g_flat;
        track_terrain->tilemap = g_tiles;
        track_objects_create();
        track_read_timing_gates(track_file_name("timing_gates").c_str());
    }
    void TearDown() override
    {
        track_free_timing_gates();
        track_objects_free();
        terrain_reset(track_terrain);
        track_folder = nullptr;
    }
    void empty_store()
    {
        for (int k = 0; k < line_store_rows * LINE_SLOTS; k++)
            lines_slot_clear(&line_store[k]);
        line_id_counter = 0;
    }
};

TEST_F(StarterLines, EverySkillHasJoinedLinesInEveryRow)
{
    ASSERT_GT(line_store_rows, 0);
    int32_t lap_ticks[3] = {};
    for (int32_t set = 0; set < 3; set++) {
        empty_store();
        std::string what = lines_set_file(set);
        ASSERT_EQ(lines_read_file(lines_set_file(set)), line_store_rows) << what;
        for (int r = 0; r < line_store_rows; r++) {
            const line_slot* row = lines_row(r);
            const line_slot* next = lines_row(lines_wrap(r + 1));
            int lanes = 0;
            for (int j = 0; j < LINE_SLOTS; j++) {
                if (row[j].point_count == 0)
                    continue;
                lanes++;
                EXPECT_GE(row[j].point_count, 3) << what << " row " << r;
                EXPECT_LE(row[j].ticks1, row[j].ticks2) << what << " row " << r;
                EXPECT_EQ(row[j].uses, 0) << "untested by robots";
                // About one point per 32 ticks of riding (segment 0 waits at the gate).
                if (r > 0) {
                    EXPECT_NEAR(row[j].point_count, row[j].ticks1 / 32.0, 1.0) << what << " row " << r;
                }
                for (int k = 0; k < row[j].point_count; k++) {
                    const line_point& p = row[j].points[k];
                    EXPECT_GE(p.speed, 0.0f);
                    EXPECT_LT(std::fabs(p.lean), 1.0f) << what << " row " << r;
                }
                if (r > 0) {
                    EXPECT_EQ(lines_join(&row[j], &next[j]), 1) << what << " row " << r << " lane " << j;
                    continue;
                }
                bool joins = false;
                for (int k = 0; k < LINE_SLOTS && !joins; k++)
                    joins = next[k].point_count > 0 && lines_join(&row[j], &next[k]) == 1;
                EXPECT_TRUE(joins) << what << ": the line from place " << j << " into a lane";
            }
            // The first row from each place at the gate into the lanes.
            EXPECT_EQ(lanes, r == 0 ? start_gate_count : 7) << what << " row " << r;
            if (r >= 8)
                lap_ticks[set] += row[3].ticks1;  // the middle lane
        }
        lines_analyze();  // the store as race start leaves it: no chain yet
        for (int r = 0; r < 3 * line_store_rows; r++)
            EXPECT_EQ(line_chain_table[r], 0);
    }
    RecordProperty("lap_seconds", std::to_string(lap_ticks[0] / 128) + " " + std::to_string(lap_ticks[1] / 128) + " " +
                                      std::to_string(lap_ticks[2] / 128));
    EXPECT_GT(lap_ticks[0], lap_ticks[1]);
    EXPECT_GT(lap_ticks[1], lap_ticks[2]);
    // A lap of the starter loop (about 3500 ft) takes a minute or two.
    EXPECT_GT(lap_ticks[2], 40 * 128);
    EXPECT_LT(lap_ticks[0], 150 * 128);
}

// A robot launches straight ahead at full throttle for 2 s whatever its
// line says, so every line from the gate runs straight along the gate's
// heading over the launch, gathering speed as a launching bike does
// (about 23 ft/s a second on); lines that curved away at once had the
// whole field brake outside its lines in the first bend.
TEST_F(StarterLines, LinesFromTheGateRunStraightOverTheLaunch)
{
    for (int32_t set = 0; set < 3; set++) {
        empty_store();
        std::string what = lines_set_file(set);
        ASSERT_EQ(lines_read_file(lines_set_file(set)), line_store_rows) << what;
        const line_slot* row = lines_row(0);
        for (int j = 0; j < start_gate_count; j++) {
            ASSERT_GE(row[j].point_count, 9) << what << " place " << j;
            const line_point& p0 = row[j].points[0];
            const float fx = std::sin(start_gate[j].heading), fz = std::cos(start_gate[j].heading);
            int straight = 0;
            for (int k = 1; k < row[j].point_count; k++) {
                const line_point& p = row[j].points[k];
                float dx = p.x - p0.x, dz = p.z - p0.z;
                if (std::hypot(dx, dz) > 55.0f)
                    break;
                straight++;
                // Within a foot of straight (a lane round the first bend is
                // 3 ft off it 55 ft on).
                EXPECT_LT(std::fabs(dx * fz - dz * fx), 1.0f) << what << " place " << j << " point " << k;
            }
            EXPECT_GE(straight, 7) << what << " place " << j;
            // A point every 32 ticks from the launch: the fourth one, 1 s on.
            EXPECT_NEAR(row[j].points[4].speed, 23.0f, 1.0f) << what << " place " << j;
        }
    }
}

TEST_F(StarterLines, LearnedLinesInTheUserFolderComeFirst)
{
    empty_store();
    ASSERT_EQ(lines_read_file("lines_expert"), line_store_rows);
    lines_row(3)[1].uses = 9;
    lines_slot_clear(&lines_row(3)[0]);
    learn = 1;
    lines_write_file("lines_expert");
    learn = 0;
    empty_store();
    ASSERT_EQ(lines_read_file("lines_expert"), line_store_rows);
    EXPECT_EQ(lines_row(3)[0].uses, 9) << "the learned file, compacted";
    EXPECT_EQ(lines_row(3)[6].point_count, 0);
    std::filesystem::remove(std::string(fs_search_folder(0)) + "starter/lines_expert");
    empty_store();
    lines_read_file("lines_expert");
    EXPECT_EQ(lines_row(3)[6].point_count > 0, true) << "the shipped file again";
}

}  // namespace
