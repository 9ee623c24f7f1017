// The track release: a track read file by file as the loader does, from
// files written by hand as a track author would, then freed.
#include "track/track_loader.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "core/fs_stream.h"
#include "track/line_store.h"
#include "track/objgrid.h"
#include "track/tile_types.h"
#include "track/timing_gates.h"
#include "track/track_cameras.h"
#include "track/track_hooks.h"
#include "track/track_lighting.h"
#include "track/track_objects.h"
#include "track_fixture.h"

namespace {

int g_editor_stops = 0;

class TrackRelease : public testing::Test {
protected:
    std::string folder;
    track_hooks saved_hooks = g_track_hooks;

    void SetUp() override
    {
        static char name[] = "freetrack";
        folder = fresh_track_folder(name);
        g_editor_stops = 0;
        g_track_hooks.ed_stop = [] { g_editor_stops++; };
    }
    void TearDown() override
    {
        g_track_hooks = saved_hooks;
        track_folder = nullptr;
    }
    void write(const char* file, const std::string& text) { qv_test_write_file(folder + file, text); }
    std::string path(const char* file) { return track_file_name(file); }

    // Every track file the loader reads, in its order, without the terrain
    // files: the small terrain stands in for them.
    void load()
    {
        write("lighting", "ambient [ 0.1 0.2 0.3 ]\n"
                          "flare_element [ 1 2 ] [ 1 1 1 ] 3 @nosuch-flare.png\n"
                          "flare_point [ 10 20 30 ]\n");
        write("tileinfo", "texture @nosuch-dirt.png\nfriction 0.8 10\naddtile\n"
                          "texture @nosuch-sand.png\naddtile\n");
        write("timing_gates", "startinggate:\n"
                              "[ 2 0 2 ] 0\n"
                              "checkpoints:\n"
                              "10 [ 1 0 1 ] [ 1 0 0 ]\n"
                              "10 [ 6 0 6 ] [ 0 0 1 ]\n"
                              "firstlap:\n0 1\nnormallap:\n0 1\n");
        write("flaggers", "[ 1 0 1 ] [ 3 0 1 ] 2.5 1.5 3\n"
                          "@st0.png @st1.png @st2.png @st3.png @st4.png\n"
                          "[ 4 1 4 ] 2 2 @lap1.png @lap2.png @lap3.png @lap4.png\n"
                          "[ 2 0 6 ] 1 2 0 1 -1 -1 @flag.png @flag_alert.png\n");
        write("billboards", "[ 1 0 2 ] 3 4 @board.png\n");
        write("hut.shp", "1\n0 0 0 1.5 0.8 1000 10\n");
        write("statues", "[ 3 0 3 ] 1.5 @hut.zm @hut.png @freetrack/hut.shp\n");
        write("cameras", "gate 0 1\naddcamera 4 5 4\n");

        track_objects_create();
        track_read_lighting(path("lighting").c_str());
        // The terrain's own arrays, as a load leaves them: the release frees
        // them.
        float* heights = static_cast<float*>(std::malloc(sizeof(float) * SMALL_V * SMALL_V));
        for (int k = 0; k < SMALL_V * SMALL_V; k++)
            heights[k] = 1.0f;
        small_terrain_setup(track_terrain, heights, static_cast<uint8_t*>(std::calloc(4, 1)));
        track_terrain->tex_mode = TERRAIN_TEX_SOFT;
        stream* s = fs_open(path("tileinfo").c_str(), "rb");
        ASSERT_NE(s, nullptr);
        terrain_read_tileinfo(track_terrain, s);
        fs_close(s);
        track_read_timing_gates(path("timing_gates").c_str());
        for (int k = 0; k < PARTICLE_BILLBOARD_COUNT; k++)
            track_add_billboard(0, 0, 0, 1, 1, nullptr);
        track_read_flaggers(path("flaggers").c_str(), track_gate_count);
        first_editable_statue = track_statues.count;
        first_editable_billboard = track_billboards.count;
        track_read_billboards(path("billboards").c_str());
        track_read_statues(path("statues").c_str());
        objgrid_rebuild();
        track_read_cameras(path("cameras").c_str());
    }
};

int grid_entries()
{
    int n = 0;
    for (const growable_array& cell : objgrid)
        n += cell.count;
    return n;
}

void expect_released(const char* what)
{
    SCOPED_TRACE(what);
    EXPECT_EQ(track_terrain->heights, nullptr);
    EXPECT_EQ(track_terrain->tilemap, nullptr);
    EXPECT_EQ(track_terrain->tile_count, 0);
    EXPECT_EQ(track_terrain->levels, 0);
    EXPECT_EQ(track_terrain->tex_mode, 0);
    EXPECT_EQ(track_gates, nullptr);
    EXPECT_EQ(track_gate_count, 0);
    EXPECT_EQ(lap_gates, nullptr);
    EXPECT_EQ(lap_first_count + lap_normal_count, 0);
    EXPECT_EQ(lap_first_segments + lap_normal_segments, 0);
    EXPECT_EQ(start_gate_count, 0);
    EXPECT_EQ(line_store, nullptr);
    EXPECT_EQ(line_store_rows, 0);
    EXPECT_EQ(line_chain_table, nullptr);
    EXPECT_EQ(track_billboards.count, 0);
    EXPECT_EQ(track_billboards.data, nullptr);
    EXPECT_EQ(billboard_order.count, 0);
    EXPECT_EQ(track_statues.count, 0);
    EXPECT_EQ(track_statues.data, nullptr);
    EXPECT_EQ(track_flaggers.count, 0);
    EXPECT_EQ(track_starter.billboard_index, -1);
    EXPECT_EQ(track_lap_board.billboard_index, -1);
    EXPECT_EQ(first_editable_billboard, 0);
    EXPECT_EQ(first_editable_statue, 0);
    EXPECT_EQ(grid_entries(), 0);
    for (const growable_array& cell : objgrid)
        EXPECT_EQ(cell.data, nullptr);
    EXPECT_EQ(track_flares.count, 0);
    EXPECT_EQ(track_flares.data, nullptr);
    EXPECT_EQ(track_cameras.count, 0);
    for (int g : camera_for_gate)
        ASSERT_EQ(g, -1);
    EXPECT_EQ(track_map_tex, 0u);
}

}  // namespace

TEST_F(TrackRelease, FreeEmptiesEveryTrackModule)
{
    load();
    // The fixture did load: each module holds something to release.
    ASSERT_EQ(track_terrain->tile_count, 2);
    ASSERT_EQ(track_gate_count, 2);
    ASSERT_EQ(start_gate_count, 1);
    ASSERT_NE(line_store, nullptr);
    ASSERT_EQ(track_flaggers.count, 1);
    ASSERT_GE(track_starter.billboard_index, 0);
    ASSERT_EQ(track_billboards.count, PARTICLE_BILLBOARD_COUNT + 4);
    ASSERT_EQ(track_statues.count, 2);
    ASSERT_GT(grid_entries(), 0);
    ASSERT_EQ(track_flares.count, 1);
    ASSERT_EQ(track_cameras.count, 1);
    ASSERT_EQ(camera_for_gate[1], 0);
    track_map_tex = 7;

    track_free();
    expect_released("after the release");
    EXPECT_EQ(g_editor_stops, 0) << "no load started the editor: nothing to stop";
    EXPECT_STREQ(track_folder, "freetrack") << "the folder names the track loaded last";

    // Freeing again (no track loaded) stays empty, and a new track loads as
    // the first did.
    track_free();
    expect_released("after a second release");
    load();
    EXPECT_EQ(track_gate_count, 2);
    EXPECT_EQ(track_statues.count, 2);
    track_free();
    expect_released("after a reload");
}

TEST_F(TrackRelease, WithoutTheEditorNothingToStop)
{
    g_track_hooks.ed_stop = nullptr;
    load();
    track_free();
    expect_released("without the editor");
    EXPECT_EQ(g_editor_stops, 0);
}
