// The track release: a track read file by file as the loader does, from
// files written by hand as a track author would, then freed.
#include "core/fs_stream.h"
#include "track/line_store.h"
#include "track/objgrid.h"
#include "track/tile_types.h"
#include "track/timing_gates.h"
#include "track/track_cameras.h"
#include "track/track_hooks.h"
#include "track/track_lighting.h"
#include "track/track_loader.h"
#include "track/track_objects.h"
#include "track_fixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Global, so that the hook set in SetUp() can count without capturing anything.
int g_editor_stops = 0;

// Loads a small track by calling the readers one by one instead of through track_load(), then
// checks what track_free() leaves behind. The modules keep their state in globals, so every test
// has to put back the hooks and the folder it changed.
class TrackRelease : public testing::Test {
protected:
    std::string folder;
    // Copied when the fixture is constructed, before SetUp() replaces ed_stop.
    track_hooks saved_hooks = g_track_hooks;

    void SetUp() override
    {
        // Static, because track_folder goes on pointing at this array for the whole test.
        static char name[] = "freetrack";
        folder = fresh_track_folder(name);
        g_editor_stops = 0;
        g_track_hooks.ed_stop = [] { g_editor_stops++; };
    }
    void TearDown() override
    {
        g_track_hooks = saved_hooks;
        // The name is not an allocation, so the pointer is dropped here and not freed.
        track_folder = nullptr;
    }
    void write(const char* file, const std::string& text) { qv_test_write_file(folder + file, text); }
    std::string path(const char* file) { return track_file_name(file); }

    // Every track file the loader reads, in its order, without the terrain
    // files: the small terrain stands in for them.
    void load()
    {
        // The files are all written first and read below. The pictures they name need not exist:
        // the test looks at records and counts, not at textures.
        write("lighting", "ambient [ 0.1 0.2 0.3 ]\n"
                          "flare_element [ 1 2 ] [ 1 1 1 ] 3 @nosuch-flare.png\n"
                          "flare_point [ 10 20 30 ]\n");
        write("tileinfo", "texture @nosuch-dirt.png\nfriction 0.8 10\naddtile\n"
                          "texture @nosuch-sand.png\naddtile\n");
        // One starting gate piece, then two checkpoints, which both kinds of lap pass in the order
        // 0, 1.
        write("timing_gates", "startinggate:\n"
                              "[ 2 0 2 ] 0\n"
                              "checkpoints:\n"
                              "10 [ 1 0 1 ] [ 1 0 0 ]\n"
                              "10 [ 6 0 6 ] [ 0 0 1 ]\n"
                              "firstlap:\n0 1\nnormallap:\n0 1\n");
        // The first entry is the starter with five pictures, the second the lap board with four,
        // the third a flagger with two. Each of them takes one billboard.
        write("flaggers", "[ 1 0 1 ] [ 3 0 1 ] 2.5 1.5 3\n"
                          "@st0.png @st1.png @st2.png @st3.png @st4.png\n"
                          "[ 4 1 4 ] 2 2 @lap1.png @lap2.png @lap3.png @lap4.png\n"
                          "[ 2 0 6 ] 1 2 0 1 -1 -1 @flag.png @flag_alert.png\n");
        write("billboards", "[ 1 0 2 ] 3 4 @board.png\n");
        write("hut.shp", "1\n0 0 0 1.5 0.8 1000 10\n");
        write("statues", "[ 3 0 3 ] 1.5 @hut.zm @hut.png @freetrack/hut.shp\n");
        // The camera serves gates 0 and 1, so camera_for_gate holds index 0 for both.
        write("cameras", "gate 0 1\naddcamera 4 5 4\n");

        // Comes before anything that adds billboards or statues.
        track_objects_create();
        track_read_lighting(path("lighting").c_str());
        // The terrain's own arrays, as a load leaves them: the release frees
        // them.
        float* heights = static_cast<float*>(std::malloc(sizeof(float) * SMALL_V * SMALL_V));
        // Level ground at height 1, written before the readers that place things on the track run.
        for (int k = 0; k < SMALL_V * SMALL_V; k++)
            heights[k] = 1.0f;
        small_terrain_setup(track_terrain, heights, static_cast<uint8_t*>(std::calloc(4, 1)));
        track_terrain->tex_mode = TERRAIN_TEX_SOFT;
        stream* s = fs_open(path("tileinfo").c_str(), "rb");
        // Returns from load() only; the test itself goes on and fails at its own checks.
        ASSERT_NE(s, nullptr);
        terrain_read_tileinfo(track_terrain, s);
        fs_close(s);
        // Has to run before the flaggers, which are given the gate count, and before the statues,
        // because the starting gate pieces are statues too and must come first in that list.
        track_read_timing_gates(path("timing_gates").c_str());
        // The particle billboards take the indices from 0 up, so they are added before the
        // flaggers and the boards.
        for (int k = 0; k < PARTICLE_BILLBOARD_COUNT; k++)
            track_add_billboard(0, 0, 0, 1, 1, nullptr);
        track_read_flaggers(path("flaggers").c_str(), track_gate_count);
        // Everything added so far belongs to the gate, the particles and the flaggers. What the
        // two files below add starts at these indices.
        first_editable_statue = track_statues.count;
        first_editable_billboard = track_billboards.count;
        track_read_billboards(path("billboards").c_str());
        track_read_statues(path("statues").c_str());
        // The grid is filled from the statue list, so it is built once that list is complete.
        objgrid_rebuild();
        track_read_cameras(path("cameras").c_str());
    }
};

// Sums the lists of all cells, so a statue that is listed in two cells counts twice. Zero means
// that every cell is empty.
int grid_entries()
{
    int n = 0;
    for (const growable_array& cell : objgrid)
        n += cell.count;
    return n;
}

// The state that both a release and a failed load have to end in. It checks the data pointers as
// well as the counts, because an array that is emptied but still allocated would pass on counts
// alone. track_folder is left out, since it differs between the callers.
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
    // One check for both laps: counts are not negative, so the sum is 0 only if both are.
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
    // The index of a billboard that no longer exists would point into the next track's list, so
    // "none" has to be -1; 0 is a real index.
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
    // ASSERT, so that a table left uncleared gives one failure and not one for each gate.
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
    // The four are the starter, the lap board, the flagger and the one board from "billboards".
    ASSERT_EQ(track_billboards.count, PARTICLE_BILLBOARD_COUNT + 4);
    // The starting gate piece and the hut.
    ASSERT_EQ(track_statues.count, 2);
    ASSERT_GT(grid_entries(), 0);
    ASSERT_EQ(track_flares.count, 1);
    ASSERT_EQ(track_cameras.count, 1);
    ASSERT_EQ(camera_for_gate[1], 0);
    // A made-up name: load() has no step for the map, so this gives the release something to
    // clear.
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

// With ed_stop null the release has to get by without the call; calling through the null hook
// would crash the test.
TEST_F(TrackRelease, WithoutTheEditorNothingToStop)
{
    g_track_hooks.ed_stop = nullptr;
    load();
    track_free();
    expect_released("without the editor");
    EXPECT_EQ(g_editor_stops, 0);
}

// The whole load, through track_load, on the generated tracks and on track
// folders written here from the paddock's files.
#include "core/fs_index.h"
#include "core/fs_paths.h"
#include "core/game_globals.h"
#include "core/rmd160.h"
#include "platform/truv_log.h"
#include "tests/core/generated_data.h"
#include "tests/core/gl_test_context.h"
#include "track/terrain_files.h"
#include "track/track_list.h"

#include <cstring>
#include <filesystem>

namespace {

// Returns an empty string for a file that can't be opened, so a missing file adds nothing when
// contents are joined for a digest. That also hides a wrong name, so callers that need the file
// must check for it.
std::string read_all(const std::string& name)
{
    std::string bytes;
    stream* s = fs_open(name.c_str(), "rb");
    if (!s)
        return bytes;
    // Kept as an int until the sign is tested: as a char, a byte of 0xff could look like the end
    // of the file.
    for (int c; (c = fs_getc(s)) >= 0;)
        bytes += char(c);
    fs_close(s);
    return bytes;
}

std::string digest_hex(const uint8_t d[20])
{
    // Forty digits and the terminator. Each snprintf writes two digits and a zero that the next
    // one overwrites.
    char hex[41];
    for (int k = 0; k < 20; k++)
        std::snprintf(hex + 2 * k, 3, "%02x", d[k]);
    return hex;
}

// Hashes everything in a single update. The digest depends only on the order of the bytes, so it
// can be compared with one that was fed file by file.
std::string digest_of(const std::string& bytes)
{
    rmd160_ctx c;
    rmd160_init(&c);
    rmd160_update(&c, bytes.data(), (int)bytes.size());
    rmd160_final(&c);
    return digest_hex(c.digest);
}

// What the hooks saw, copied at the moment they were called. The later state of the globals could
// not show the order of the loading steps. The -1 values mean that the hook never ran, which sets
// them apart from a true count of 0.
struct hook_log {
    std::vector<std::string> calls;
    int projection_width = 0, projection_height = 0;
    double projection_fov = 0;
    int levels_at_loading = -1;
    int grid_at_editor = -1, cameras_at_editor = -1;
    std::string digest_at_editor;
    window* editor_window = nullptr;
    terrain* editor_terrain = nullptr;
    std::vector<int> particle_billboards = std::vector<int>(PARTICLE_BILLBOARD_COUNT, -1);
};
// The way from the hooks, which capture nothing, to the log of the running test. It is set in
// SetUp() and has to stay valid until the hooks are put back.
hook_log* g_hooks = nullptr;

// Called by the tests that look at the hooks, after SetUp() has set g_hooks. The other tests load
// with the hooks they find.
void fill_hooks()
{
    g_track_hooks.scene_set_projection = [](int w, int h, double fov) {
        g_hooks->calls.push_back("projection");
        g_hooks->projection_width = w;
        g_hooks->projection_height = h;
        g_hooks->projection_fov = fov;
    };
    g_track_hooks.scene_draw_loading = [](const char* message) {
        g_hooks->calls.push_back(std::string("loading ") + message);
        // Shows whether the terrain was already there when the loading screen was drawn.
        g_hooks->levels_at_loading = track_terrain->levels;
    };
    g_track_hooks.ed_start = [](window* w, terrain* t) {
        g_hooks->calls.push_back("ed_start");
        g_hooks->editor_window = w;
        g_hooks->editor_terrain = t;
        // The grid, the cameras and the digest are taken here to place the editor's start among
        // the other steps of the load.
        g_hooks->grid_at_editor = grid_entries();
        g_hooks->cameras_at_editor = track_cameras.count;
        g_hooks->digest_at_editor = digest_hex(track_digest);
    };
    g_track_hooks.ed_stop = [] { g_hooks->calls.push_back("ed_stop"); };
    g_track_hooks.particle_set_billboard = [](int node, int billboard) {
        // A node outside the array is ignored. A node that was never set stays at -1 and fails the
        // test that compares it.
        if (node >= 0 && node < PARTICLE_BILLBOARD_COUNT)
            g_hooks->particle_billboards[node] = billboard;
    };
}

// Runs track_load() as a whole on generated tracks and on folders written by make_track(). The
// log, the hooks and the settings are per test; the generated data is installed once for the
// suite.
class TrackLoad : public testing::Test {
protected:
    hook_log hooks;
    track_hooks saved_hooks = g_track_hooks;
    settings saved_settings = g_settings;

    static void SetUpTestSuite()
    {
        install_generated_data();
        track_cameras_init();
    }
    void SetUp() override
    {
        g_hooks = &hooks;
        // The method whose message the first test below expects.
        g_settings.terrain_render_method = 2;
        editor_mode = 0;
        // Built again for each test, because tests add and remove folders.
        track_list_build();
    }
    void TearDown() override
    {
        // First, while the hooks and g_hooks are still in place: releasing a track whose editor
        // was started calls ed_stop, which writes to the log.
        track_free();
        g_track_hooks = saved_hooks;
        g_settings = saved_settings;
        editor_mode = 0;
        game_window = nullptr;
        track_set_folder(nullptr);
        // Last, when no hook of this fixture can be called any more.
        g_hooks = nullptr;
    }

    // A track folder in the user folder made of the paddock's terrain files
    // (plain, not packed) and the given further files.
    std::string make_track(const char* name, const std::vector<std::pair<std::string, std::string>>& files)
    {
        std::string folder = std::string(fs_search_folder(0)) + name + "/";
        // Without this, files of an earlier make_track() would remain, and a case that leaves a
        // file out would still find it.
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        for (const char* f : {"terrain.hf", "shading.ppm", "texturelist", "tilemap"})
            qv_test_write_file(folder + f, read_all(std::string("@paddock/") + f));
        // Written after the terrain files, so an entry with one of their names replaces that file.
        for (const auto& f : files)
            qv_test_write_file(folder + f.first, f.second);
        return folder;
    }
    // Returns 1 for a loaded track and 0 for a failed one. Calling it without a track_free()
    // before is allowed: the load releases the old track itself.
    int load(const char* folder)
    {
        track_set_folder(folder);
        return track_load();
    }
};

// std::to_string gives six decimals, so 1.5 is written as 1.500000. Files and expected digests
// both use this function, so their bytes agree.
std::string shape(float radius)
{
    return "1\n0 1 0 " + std::to_string(radius) + " 0.8 1000 10\n";
}

// Kept as constants because the same bytes are written to the files and joined for the expected
// digest.
const char* const DIG_GATES = "checkpoints:\n10 [ 100 0 100 ] [ 1 0 0 ]\n10 [ 300 0 300 ] [ 0 0 1 ]\n"
                              "firstlap:\n0 1\nnormallap:\n0 1\n";
// The bale is named twice and the last shape has no file, to show what each adds to the digest.
const char* const DIG_STATUES = "[ 100 0 120 ] 0 null null @dig/bale.shp\n"
                                "[ 110 0 120 ] 0 null null @dig/shed.shp\n"
                                "[ 120 0 120 ] 0 null null @dig/bale.shp\n"
                                "[ 130 0 120 ] 0 null null @dig/nosuch.shp\n";

// Returned by value, so a test can alter one entry and still build the next folder from the
// unchanged set. There is no "tileinfo": the ground types come from the paddock's "texturelist".
std::vector<std::pair<std::string, std::string>> dig_files()
{
    return {{"timing_gates", DIG_GATES},
            {"statues", DIG_STATUES},
            {"bale.shp", shape(1.5f)},
            {"shed.shp", shape(4.0f)},
            {"billboards", "[ 50 0 50 ] 4 2 @dig/board.png\n"},
            {"lighting", "ambient [ 0.3 0.3 0.3 ]\n"},
            {"cameras", "gate 0\naddcamera 10 5 10\n"},
            {"flaggers", "[ 1 0 1 ] [ 3 0 1 ] 2 1.5 3 @a.png @b.png @c.png @d.png @e.png\n"}};
}

}  // namespace

TEST_F(TrackLoad, BothGeneratedTracksLoadAndFreeRepeatedly)
{
    REQUIRE_GL();
    game_window = gl_test_window();
    fill_hooks();
    struct expected {
        const char* folder;
        const char* long_name;
        int gates, pieces, statues, billboards, flaggers, cameras;
        bool map;
    };
    // In the billboard sum 2 stands for the starter and the lap board, 3 for the flaggers, then 4
    // boards along the course and 2 at the sand. Statues are 40 pieces and 10 others.
    const expected cases[] = {
        // Forty gate pieces, four statues round the course and six at the
        // sand patch; the boards along the course and two at the sand.
        {"starter", "Starter Loop", 8, 40, 50, PARTICLE_BILLBOARD_COUNT + 2 + 3 + 4 + 2, 3, 4, true},
        {"paddock", "paddock", 0, 0, 0, PARTICLE_BILLBOARD_COUNT, 0, 0, false},
    };
    for (const expected& c : cases) {
        SCOPED_TRACE(c.folder);
        std::string first_digest;
        // Round 0 loads, round 1 loads without a release before it and round 2 after one. All
        // three must give the same counts, messages and digest.
        for (int round = 0; round < 3; round++) {
            SCOPED_TRACE(round);
            hooks.calls.clear();
            int mark = msg_ring.next;
            // Round 1 loads over the track round 0 left loaded.
            if (round == 2)
                track_free();
            ASSERT_EQ(load(c.folder), 1);
            EXPECT_STREQ(track_folder, c.folder);
            EXPECT_STREQ(track_long_name, c.long_name);
            EXPECT_GT(track_terrain->levels, 0);
            EXPECT_EQ(track_gate_count, c.gates);
            EXPECT_EQ(start_gate_count, c.pieces);
            EXPECT_EQ(track_statues.count, c.statues);
            EXPECT_EQ(first_editable_statue, c.pieces);
            EXPECT_EQ(track_billboards.count, c.billboards);
            // The drawing order holds two entries for each billboard.
            EXPECT_EQ(billboard_order.count, 2 * c.billboards);
            // With flaggers, the starter, the lap board and the flaggers come between the
            // particles and the boards: for the starter track 2 + 3 = 5 beyond the particles.
            // Without them the boards follow the particles directly.
            EXPECT_EQ(first_editable_billboard, PARTICLE_BILLBOARD_COUNT + (c.flaggers ? 2 + c.flaggers : 0));
            EXPECT_EQ(track_flaggers.count, c.flaggers);
            EXPECT_EQ(track_cameras.count, c.cameras);
            EXPECT_EQ(track_map_tex != 0, c.map);
            EXPECT_EQ(grid_entries() > 0, c.statues > 0);
            // The particles get their billboards first, so node and index are the same number.
            for (int node = 0; node < PARTICLE_BILLBOARD_COUNT; node++)
                ASSERT_EQ(hooks.particle_billboards[node], node) << "particle " << node;
            EXPECT_EQ(hooks.calls, (std::vector<std::string>{"projection", "loading Loading track..."}))
                << "the loading screen, and no editor outside editor mode";
            // In round 1 this also shows that the old track's terrain was released before the
            // loading screen was drawn.
            EXPECT_EQ(hooks.levels_at_loading, 0) << "the loading screen comes before the terrain";
            EXPECT_GT(hooks.projection_width, 0);
            EXPECT_EQ(hooks.projection_fov, g_settings.field_of_view);
            std::string digest = digest_hex(track_digest);
            if (round == 0)
                first_digest = digest;
            EXPECT_EQ(digest, first_digest) << "the same files give the same digest";
            // Only the terrain's rendering mode is shown: every file the
            // track leaves out is skipped without a word.
            std::string shown = messages_since(mark);
            EXPECT_EQ(shown, "Terrain texture rendering with framebuffer objects\n") << shown;
        }
        track_free();
        expect_released("after the last round");
    }
}

// The digest covers the files that shape the course. Files that only change how the track looks
// must leave it as it is.
TEST_F(TrackLoad, DigestCoversTheCourseFilesInOrder)
{
    REQUIRE_GL();
    make_track("dig", dig_files());
    ASSERT_EQ(load("dig"), 1);
    EXPECT_STREQ(track_long_name, "dig") << "a folder outside the track list is its own long name";
    ASSERT_EQ(track_statues.count, 4);
    // "terrain.png" and "tileinfo" are absent and add nothing; the bale's
    // shape enters once, the missing shape not at all.
    std::string course = read_all("@dig/terrain.hf") + read_all("@dig/texturelist") + read_all("@dig/tilemap") +
                         DIG_GATES + DIG_STATUES + shape(1.5f) + shape(4.0f);
    EXPECT_EQ(digest_hex(track_digest), digest_of(course));
    const std::string base = digest_hex(track_digest);

    struct change {
        const char* what;
        const char* file;
        std::string text;
        bool changes_digest;
    };
    std::string gates_byte = DIG_GATES;
    // Turns the first 300 into 400 and leaves the length alone, so only the content can make the
    // difference.
    gates_byte[gates_byte.find("300")] = '4';
    const change changes[] = {
        {"one byte of timing_gates", "timing_gates", gates_byte, true},
        {"one byte of a shared statue shape", "bale.shp", shape(1.6f), true},
        {"the billboards", "billboards", "[ 60 0 60 ] 8 4 @dig/other.png\n", false},
        {"the lighting", "lighting", "ambient [ 0.9 0.1 0.1 ]\nfog [ 1 1 1 ] 0.01\n", false},
        {"the cameras", "cameras", "fov 30\naddcamera 1 2 3\naddcamera 4 5 6\n", false},
        {"the flaggers", "flaggers", "", false},
    };
    // Each case starts again from dig_files() and alters one file, so the changes don't add up.
    for (const change& c : changes) {
        SCOPED_TRACE(c.what);
        std::vector<std::pair<std::string, std::string>> files = dig_files();
        // A name that is not in the list would change nothing, so every case has to name one of
        // the files in dig_files().
        for (auto& f : files)
            if (f.first == c.file)
                f.second = c.text;
        make_track("dig", files);
        ASSERT_EQ(load("dig"), 1);
        // Fails in both directions: a course file that is left out of the digest, and a decoration
        // file that gets into it.
        EXPECT_EQ(digest_hex(track_digest) != base, c.changes_digest);
    }
}

TEST_F(TrackLoad, StarterDigestIsItsCourseFilesInOrder)
{
    // Every course file of the starter is there (its ground types in
    // "tileinfo", its heights also as "terrain.png"), so each one's place in
    // the order counts; the six gate pieces share one shape, the two bales
    // another, the tree has none.
    REQUIRE_GL();
    ASSERT_EQ(load("starter"), 1);
    std::string course;
    // "tileinfo" comes after "tilemap", while "texturelist" in the test above comes before it. The
    // shapes follow the statues in the order of their first use, with the starting gate's first
    // because its pieces lead the statue list.
    for (const char* f : {"terrain.hf", "terrain.png", "tilemap", "tileinfo", "timing_gates", "statues",
                          "startgate.shp", "haybale.shp", "shed.shp"}) {
        std::string bytes = read_all(std::string("@starter/") + f);
        // read_all() returns nothing for a missing file, so without this check a file could drop
        // out of both sides unnoticed.
        ASSERT_FALSE(bytes.empty()) << f;
        course += bytes;
    }
    EXPECT_EQ(digest_hex(track_digest), digest_of(course));
}

// Calls the shape step alone, on statues added by hand, so it needs neither a full load nor a GL
// context.
TEST_F(TrackLoad, DigestFeedsEachShapeFileOnce)
{
    rmd160_ctx digest;
    rmd160_init(&digest);
    static char name[] = "shapes";
    std::string folder = fresh_track_folder(name);
    qv_test_write_file(folder + "a.shp", shape(1.0f));
    qv_test_write_file(folder + "b.shp", shape(2.0f));
    track_objects_create();
    // Allocated on the heap, because the track_free() in TearDown() frees both arrays.
    small_terrain_setup(track_terrain, static_cast<float*>(std::calloc(SMALL_V * SMALL_V, sizeof(float))),
                        static_cast<uint8_t*>(std::calloc(4, 1)));
    // The order is a, none, b, a. A statue without a shape adds nothing and the second a is
    // skipped, so the digest is that of a followed by b.
    track_add_statue(0, 0, 0, 0, nullptr, nullptr, "@shapes/a.shp");
    track_add_statue(0, 0, 0, 0, nullptr, nullptr, nullptr);
    track_add_statue(0, 0, 0, 0, nullptr, nullptr, "@shapes/b.shp");
    track_add_statue(0, 0, 0, 0, nullptr, nullptr, "@shapes/a.shp");
    track_digest_statue_shapes(&digest);
    rmd160_final(&digest);
    EXPECT_EQ(digest_hex(digest.digest), digest_of(shape(1.0f) + shape(2.0f)));
    track_folder = nullptr;  // the fixture's name, not an allocation
}

TEST_F(TrackLoad, UnloadableTerrainLeavesNoTrackAndLosesNothing)
{
    REQUIRE_GL();
    fill_hooks();
    editor_mode = 1;
    make_track("dig", dig_files());
    // A good load first, with the editor running, so that the first broken case has a track to
    // release and a digest to keep.
    ASSERT_EQ(load("dig"), 1);
    const std::string digest = digest_hex(track_digest);
    ASSERT_EQ(hooks.calls.back(), "ed_start");

    struct broken {
        const char* what;
        const char* file;
        const char* text;  // null: the file removed
        const char* message;
    };
    const broken cases[] = {
        {"no height field", "terrain.hf", nullptr, "Can't open '@dig/terrain.hf'"},
        {"a bad header", "terrain.hf", "seven levels\n", "Bad height field parameters"},
        {"no tile map", "tilemap", nullptr, "Can't open '@dig/tilemap'"},
    };
    for (const broken& c : cases) {
        SCOPED_TRACE(c.what);
        // Puts back the file the case before has broken, so each case fails for its own reason
        // only.
        std::string folder = make_track("dig", dig_files());
        if (c.text)
            qv_test_write_file(folder + c.file, c.text);
        else
            std::filesystem::remove(folder + c.file);
        hooks.calls.clear();
        int mark = msg_ring.next;
        EXPECT_EQ(load("dig"), 0);
        EXPECT_NE(messages_since(mark).find(c.message), std::string::npos) << messages_since(mark);
        EXPECT_EQ(track_folder, nullptr);
        EXPECT_EQ(track_long_name, nullptr);
        EXPECT_EQ(track_terrain->heights, nullptr) << "no terrain is left loaded";
        EXPECT_EQ(track_gate_count, 0);
        EXPECT_EQ(digest_hex(track_digest), digest) << "the digest of the track loaded last stays";
        // The track before was released first (its editor stopped); the
        // failed one started none, so its release stops nothing.
        EXPECT_EQ(std::count(hooks.calls.begin(), hooks.calls.end(), "ed_start"), 0);
        int stops = (int)std::count(hooks.calls.begin(), hooks.calls.end(), "ed_stop");
        // c is a reference into the array, so the address tells the first case from the rest. Only
        // there is an editor still running from the good load.
        EXPECT_EQ(stops, &c == &cases[0] ? 1 : 0);
        // Cleared, so that what follows holds only the calls made by the release.
        hooks.calls.clear();
        track_free();
        EXPECT_TRUE(hooks.calls.empty()) << "ed_stop after a failed load";
        expect_released("after the failed load's release");
    }
    // A failed load's leftovers go with the next load, which works.
    make_track("dig", {{"statues", "[ 1 0 1 ] 0 null null @nosuch.shp\n"}});
    // Written over the good height field that make_track() has just copied.
    qv_test_write_file(std::string(fs_search_folder(0)) + "dig/terrain.hf", "bad\n");
    EXPECT_EQ(load("dig"), 0);
    make_track("dig", dig_files());
    EXPECT_EQ(load("dig"), 1);
    // Exactly the four statues of the good track: none is left from the failed load.
    EXPECT_EQ(track_statues.count, 4);
}

TEST_F(TrackLoad, EditorStartsAfterTheGridAndBeforeTheCameras)
{
    REQUIRE_GL();
    game_window = gl_test_window();
    fill_hooks();
    editor_mode = 1;
    // Zeroed, so that the digest seen by the editor hook tells whether it had been written yet; a
    // digest from an earlier test would be there otherwise.
    std::memset(track_digest, 0, sizeof track_digest);
    ASSERT_EQ(load("starter"), 1);
    EXPECT_EQ(hooks.calls, (std::vector<std::string>{"projection", "loading Loading track...", "ed_start"}));
    EXPECT_EQ(hooks.editor_window, game_window);
    EXPECT_EQ(hooks.editor_terrain, track_terrain);
    // The same number as after the load, so the grid was complete at that moment and not changed
    // later.
    EXPECT_EQ(hooks.grid_at_editor, grid_entries()) << "the statue grid is built";
    EXPECT_GT(hooks.grid_at_editor, 0);
    EXPECT_EQ(hooks.cameras_at_editor, 0) << "the cameras come after the editor";
    EXPECT_EQ(track_cameras.count, 4);
    EXPECT_EQ(hooks.digest_at_editor, std::string(40, '0')) << "the digest is finished after the editor";
    track_free();
    EXPECT_EQ(hooks.calls.back(), "ed_stop");
    EXPECT_EQ(std::count(hooks.calls.begin(), hooks.calls.end(), "ed_stop"), 1);
}

// track_list_check() gives the index in the list or -1, and its message tells a malformed name
// from one that is well formed but not installed.
TEST_F(TrackLoad, FolderNamesFromOutside)
{
    struct name_case {
        const char* what;
        const char* name;
        int listed;  // expected track_list_check result
        const char* message;
    };
    // Looked up and not written as a number, since the index depends on which folders are
    // installed.
    const int starter = track_list_find("starter");
    ASSERT_GE(starter, 0);
    const name_case cases[] = {
        {"an installed track", "starter", starter, ""},
        {"a track not installed", "nosuch", -1, "Can't find track 'nosuch'\n"},
        {"case matters", "Starter", -1, "Can't find track 'Starter'\n"},
        {"a parent folder", "..", -1, "Bad track name '..'\n"},
        {"a path up and over", "../starter", -1, "Bad track name '../starter'\n"},
        {"two components", "starter/x", -1, "Bad track name 'starter/x'\n"},
        {"a backslash", "a\\b", -1, "Bad track name 'a\\b'\n"},
        {"this folder", ".", -1, "Bad track name '.'\n"},
        {"empty", "", -1, "Bad track name ''\n"},
    };
    for (const name_case& c : cases) {
        SCOPED_TRACE(c.what);
        int mark = msg_ring.next;
        EXPECT_EQ(track_list_check(c.name), c.listed);
        EXPECT_EQ(messages_since(mark), c.message);
        // The loader itself refuses what could lead out of the folders.
        if (std::string(c.message).rfind("Bad", 0) == 0) {
            mark = msg_ring.next;
            EXPECT_EQ(load(c.name), 0);
            EXPECT_EQ(track_folder, nullptr);
            EXPECT_EQ(track_long_name, nullptr);
            EXPECT_EQ(messages_since(mark), c.message);
        }
    }
    EXPECT_EQ(track_list_check(nullptr), -1);
}

TEST_F(TrackLoad, TrackListFindsEveryFolderWithAHeightField)
{
    std::string user = fs_search_folder(0);
    // The tests above leave this folder behind, and it would appear in the list.
    std::filesystem::remove_all(user + "dig");
    for (const char* d : {"zeta", "twice", "outer/inner"}) {
        std::filesystem::remove_all(user + d);
        std::filesystem::create_directories(user + d);
    }
    qv_test_write_file(user + "zeta/terrain.hf.gz.scram", "x");
    qv_test_write_file(user + "zeta/desc", std::string("Alpha Hills\r\nsecond line\n"));
    qv_test_write_file(user + "twice/terrain.hf", "x");
    qv_test_write_file(user + "twice/terrain.hf.gz", "x");
    // The length is given because the text has a zero inside: 7 letters, the zero and "tail" make
    // 12 bytes. The long name ends at the zero.
    qv_test_write_file(user + "twice/desc", std::string("PADDOCK\0tail", 12));
    qv_test_write_file(user + "outer/inner/terrain.hf", "x");
    // Not a form of the height field, so "outer" itself must not be listed either.
    qv_test_write_file(user + "outer/terrain.hf.bak", "x");
    // The index of files has to be dropped, or the list would be built without the folders just
    // written. The same is done at the end, after they are removed.
    fs_index_free();
    g_settings.verbose = 1;
    track_list_build();
    std::vector<std::pair<std::string, std::string>> got;
    for (int k = 0; k < track_list.count; k++)
        got.push_back({track_list.folders[k], track_list.long_names[k]});
    // Sorted by long name ignoring case (the equal ones as the exchange sort
    // leaves them); a folder with two forms of its height field is listed
    // once per form; a folder inside a folder is none.
    std::vector<std::pair<std::string, std::string>> want = {{"zeta", "Alpha Hills"},
                                                             {"twice", "PADDOCK"},
                                                             {"twice", "PADDOCK"},
                                                             {"paddock", "paddock"},
                                                             {"starter", "Starter Loop"}};
    EXPECT_EQ(got, want);
    // With two equal entries the first one is returned.
    EXPECT_EQ(track_list_find("twice"), 1);
    EXPECT_EQ(track_list_find("outer/inner"), -1);
    for (const char* d : {"zeta", "twice", "outer"})
        std::filesystem::remove_all(user + d);
    fs_index_free();
}
