// What start-up gathers: the track list and its order, the demo list, the
// video modes, the fixed-shape check and the detail settings derived from
// the configuration.
#include "core/fs_index.h"
#include "core/game_globals.h"
#include "core/rmd160.h"
#include "game/game_startup.h"
#include "game/settings/config.h"
#include "game/settings/game_lists.h"
#include "tests/core/fs_test_env.h"
#include "tests/core/generated_data.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// Copies the texts so that EXPECT_EQ compares characters; on the bare pointers it would compare
// addresses. A count of 0 gives an empty vector.
std::vector<std::string> strings(const char** list, int count)
{
    return std::vector<std::string>(list, list + count);
}

// The folders vary the form of the height field, the root they lie under and the desc file that
// gives the long name. The expected order is that of the long names without regard to case.
TEST(TrackList, FoldersWithATerrainByLongName)
{
    fs_test_env env = fs_fresh_folders("tracks");
    fs_put(env.data + "zebra/terrain.hf", "");
    fs_put(env.data + "zebra/desc", "Zebra Downs\r\nsecond line\n");
    fs_put(env.data + "apple/terrain.hf.gz", "");
    fs_put(env.data + "apple/desc", "apple orchard");
    // Without a desc the folder name stands in as the long name. This folder is also the one under
    // the user root, so both roots have to be searched.
    fs_put(env.user + "nodesc/terrain.hf.scram", "");
    fs_put(env.data + "twice/terrain.hf", "");
    fs_put(env.data + "twice/terrain.hf.gz", "");
    // The length of 11 keeps the zero byte and the text behind it in the file. The long name is
    // still expected to stop at the zero.
    fs_put(env.data + "twice/desc", std::string("Middle\0rest", 11));
    // A desc with an empty first line gives the empty long name, not the folder name, and that
    // sorts ahead of the rest.
    fs_put(env.data + "empty/terrain.hf.gz.scram", "");
    fs_put(env.data + "empty/desc", "\nname on the second line\n");
    fs_put(env.data + "notrack/desc", "Not a track\n");
    // This near miss is no height field, so the folder stays out of the list although it has a
    // desc.
    fs_put(env.data + "notrack/terrain.hfx", "");

    // A folder with its height field in two forms is listed once per form.
    ASSERT_EQ(game_list_tracks(), 6);
    EXPECT_EQ(strings(track_list.long_names, track_list.count),
              (std::vector<std::string>{"", "apple orchard", "Middle", "Middle", "nodesc", "Zebra Downs"}));
    EXPECT_EQ(strings(track_list.folders, track_list.count),
              (std::vector<std::string>{"empty", "apple", "twice", "twice", "nodesc", "zebra"}));
    EXPECT_EQ(cfg_track.count, 6) << "the Track choice lists them";
    // Both sides are pointers: the choice has to share the list's own array, not hold a copy with
    // equal texts.
    EXPECT_EQ(cfg_track.options, track_list.long_names);
}

// A first start with no configuration and no --track opens on the race
// track the game ships, not on whichever folder sorts first.
TEST(TrackList, AFreshInstallStartsOnTheStarterTrack)
{
    fs_fresh_folders("default track");
    install_generated_data();
    ASSERT_GT(game_list_tracks(), 1);
    std::vector<std::string> folders = strings(track_list.folders, track_list.count);
    auto at = std::find(folders.begin(), folders.end(), std::string(cfg_track_name));
    ASSERT_NE(at, folders.end()) << cfg_track_name << " is no generated track";
    // The two arrays are parallel, so the position found in one picks the entry of the other. The
    // assertion above keeps a failed search from indexing past the end.
    EXPECT_STREQ(track_list.long_names[at - folders.begin()], "Starter Loop");
    EXPECT_NE(folders.front(), "starter") << "the default is not merely the first listed";
}

TEST(TrackList, NoneFound)
{
    fs_test_env env = fs_fresh_folders("no tracks");
    fs_put(env.data + "somewhere/desc", "x");
    EXPECT_EQ(game_list_tracks(), 0);
}

// Neither order of "Same" and "sAME" is less, as a sort needs for equal keys. "Zed" against
// "alpha" tells folded case from plain bytes: 'Z' is 90 and 'a' is 97, so a byte comparison would
// put Zed first.
TEST(TrackList, LongNameOrder)
{
    const struct {
        const char* a;
        const char* b;
        int less;
    } cases[] = {
        {"abc", "abd", 1},   {"ABC", "abd", 1},   {"abd", "ABC", 0}, {"ab", "abc", 1},    {"abc", "ab", 0},
        {"Same", "sAME", 0}, {"sAME", "Same", 0}, {"", "a", 1},      {"Zed", "alpha", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(track_long_name_less(c.a, c.b), c.less) << c.a << " < " << c.b;
}

// Only the last extension is cut to make a name, so night.race.qvdemo becomes night.race. The demo
// in a track folder and the text file in demos are passed over.
TEST(DemoList, DemosFolderOnly)
{
    fs_test_env env = fs_fresh_folders("demos");
    fs_put(env.user + "demos/default.qvdemo", "");
    fs_put(env.user + "demos/night.race.qvdemo", "");
    fs_put(env.data + "track/lastlap.qvdemo", "");
    fs_put(env.user + "demos/notes.txt", "");
    game_list_demos();
    EXPECT_EQ(strings(demo_list.paths, demo_list.count),
              (std::vector<std::string>{"demos/default.qvdemo", "demos/night.race.qvdemo"}));
    EXPECT_EQ(strings(demo_list.names, demo_list.count), (std::vector<std::string>{"default", "night.race"}));
}

TEST(VideoModes, AlwaysTheTwoFirstEntries)
{
    game_list_video_modes();
    ASSERT_GE(video_mode_list.count, 2);
    EXPECT_STREQ(video_mode_list.options[0], "Default Fullscreen");
    EXPECT_STREQ(video_mode_list.options[1], "Windowed");
    EXPECT_EQ(video_mode_list.sizes[0][0], 0);
    EXPECT_EQ(video_mode_list.sizes[1][1], 0);
    // From the third entry on, the text must be the size itself, such as 640x480 for 640 and 480.
    // With no further modes the loop has nothing to do.
    for (int i = 2; i < video_mode_list.count; i++) {
        EXPECT_EQ(std::to_string(video_mode_list.sizes[i][0]) + "x" + std::to_string(video_mode_list.sizes[i][1]),
                  video_mode_list.options[i]);
    }
    EXPECT_EQ(cfg_video_mode.count, video_mode_list.count);
}

// Hashes the whole input in one update and gives 40 lower-case hex digits for the 20 bytes. The
// padding in the format matters: byte 0x0a has to give "0a".
std::string hex_digest(const std::string& bytes)
{
    rmd160_ctx ctx;
    rmd160_init(&ctx);
    rmd160_update(&ctx, bytes.data(), int(bytes.size()));
    rmd160_final(&ctx);
    std::string hex;
    char two[3];
    for (unsigned char b : ctx.digest) {
        std::snprintf(two, sizeof two, "%02x", b);
        hex += two;
    }
    return hex;
}

TEST(FixedFiles, DigestOfTheSevenShapesInOrder)
{
    fs_test_env env = fs_fresh_folders("fixed");
    // The digest runs over the files joined end to end, so this order is part of the expected
    // value.
    const char* names[] = {"generic_frame.shp",    "generic_fork_upper.shp", "generic_fork_lower.shp",
                           "generic_swingarm.shp", "front_wheel.shp",        "rear_wheel.shp",
                           "generic_rider.shp"};
    std::string all;
    // The files go from 1500 times 'a' to 1506 times 'g', so shapes read in the wrong order change
    // the digest.
    for (int i = 0; i < 7; i++) {
        // Longer than one read piece, so the pieces have to join up.
        std::string bytes(1500 + i, char('a' + i));
        fs_put(env.data + names[i], bytes);
        all += bytes;
    }
    std::string expected = hex_digest(all);
    // Only the pointer is set, so the string has to live until the global is pointed elsewhere at
    // the end of the test.
    fixed_files_digest = expected.c_str();
    game_check_fixed_files();
    EXPECT_EQ(fixed_files_ok, 1);

    std::filesystem::remove(env.data + "rear_wheel.shp");
    fs_index_free();
    game_check_fixed_files();
    EXPECT_EQ(fixed_files_ok, 0) << "a missing shape fails the check";
    fixed_files_digest = "";
}

TEST(FixedFiles, TheGeneratedShapesMatchTheBuiltDigest)
{
    fs_fresh_folders("generated shapes");
    install_generated_data();
    std::string header = qv_test_read_file(std::string(QV_BIN_DIR) + "/../generated/qv_base_digest.h");
    size_t at = header.find("QV_FIXED_FILES_DIGEST \"");
    ASSERT_NE(at, std::string::npos) << header;
    // The text searched for is 23 characters long with its opening quote, so the 40 hex digits
    // start right behind it.
    std::string digest = header.substr(at + 23, 40);
    fixed_files_digest = digest.c_str();
    game_check_fixed_files();
    EXPECT_EQ(fixed_files_ok, 1);
    fixed_files_digest = "";
}

TEST(DerivedSettings, FromTheConfiguredDetail)
{
    // The scales fit ((100 - detail) / 50) cubed: 20 gives 1.6 cubed, about 4.096, and 100 gives
    // 0. The bias is 50 at 0, 25 at 20 and 0 at both 50 and 100.
    const struct {
        const char* what;
        double model_detail;
        float lod_scale, lod_bias;
    } cases[] = {
        {"preset 50", 50, 1.0f, 0.0f},
        {"model detail 0", 0, 8.0f, 50.0f},
        {"model detail 100", 100, 0.0f, 0.0f},
        {"model detail 20", 20, 1.6f * 1.6f * 1.6f, 25.0f},
    };
    for (const auto& c : cases) {
        ui_slider_set(&cfg_model_detail, c.model_detail);
        game_derive_settings();
        EXPECT_FLOAT_EQ(g_settings.lod_scale, c.lod_scale) << c.what;
        EXPECT_FLOAT_EQ(g_settings.lod_bias, c.lod_bias) << c.what;
    }
    // The loop ended on 20. The slider is shared, so 50 is put back for the checks below and for
    // later tests.
    ui_slider_set(&cfg_model_detail, 50);
    game_derive_settings();
    EXPECT_FLOAT_EQ(g_settings.ground_lod_tolerance, float(0.125 / 70));
    EXPECT_EQ(g_settings.texture_skip, 1);
    EXPECT_EQ(g_settings.ground_min_level, 1);
    EXPECT_EQ(g_settings.ground_tile_px, 64);
    EXPECT_EQ(g_settings.texture_compress, 0);
    EXPECT_EQ(g_settings.roost_frequency, 1000);
    EXPECT_EQ(g_settings.reflections, 1);
}

}  // namespace
