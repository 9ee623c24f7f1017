// The frame loop in a real window: video frames on standard output (count
// and size, none while paused or on the title screen, a closed output
// stops the recording), the camera-mode rules, screenshots' numbers, the
// loading screen and the laps a warp restart counts.
#include "bike/physics_world.h"
#include "bike/race_session.h"
#include "bike/rider.h"
#include "core/font.h"
#include "core/game_globals.h"
#include "core/image_png.h"
#include "core/msg.h"
#include "game/game_frame.h"
#include "game/net/net_client.h"
#include "game/race/game_clock.h"
#include "game/race/race.h"
#include "game/race/race_results.h"
#include "game/settings/config.h"
#include "game/settings/game_lists.h"
#include "game/settings/option_values.h"
#include "game/ui/menu.h"
#include "game/view/scene.h"
#include "game/view/scene_loading.h"
#include "qv_test.h"
#include "tests/core/fs_test_env.h"
#include "tests/core/generated_data.h"
#include "tests/core/gl_test_context.h"
#include "tests/game/race_riders.h"
#include "track/track_globals.h"
#include "track/track_loader.h"

#include <GL/gl.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

struct FrameTest : testing::Test {
    void SetUp() override
    {
        ASSERT_TRUE(gl_test_window()) << "no OpenGL window (is DISPLAY set?)";
        game_window = gl_test_window();
        std::free(track_folder);
        track_folder = strdup("starter");
        paused = 0;
        record_video = 0;
        menu_current = MENU_NONE;
        camera_mode = CAM_RIDER;
        game_clock_start();
    }
    void TearDown() override
    {
        record_video = 0;
        std::free(track_folder);
        track_folder = nullptr;
        game_window = nullptr;
    }

    // Runs frames with standard output going to the file; its bytes.
    std::string frames_to_file(int frames, const std::string& path)
    {
        std::fflush(stdout);
        int saved = dup(1);
        int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(fd, 1);
        close(fd);
        for (int i = 0; i < frames; i++)
            EXPECT_EQ(game_run_frame(), 1);
        std::fflush(stdout);
        dup2(saved, 1);
        close(saved);
        return qv_test_read_file(path);
    }
};

// The frames of a PPM stream: their sizes, or {-1, -1} for a broken one.
std::vector<std::pair<int, int>> ppm_frames(const std::string& bytes)
{
    std::vector<std::pair<int, int>> out;
    size_t at = 0;
    while (at < bytes.size()) {
        int w = 0, h = 0, n = 0;
        if (std::sscanf(bytes.c_str() + at, "P6\n%d %d\n255\n%n", &w, &h, &n) != 2 || n == 0) {
            out.emplace_back(-1, -1);
            return out;
        }
        at += size_t(n) + size_t(w) * h * 3;
        if (at > bytes.size()) {
            out.emplace_back(-1, -1);
            return out;
        }
        out.emplace_back(w, h);
    }
    return out;
}

TEST_F(FrameTest, RecordedFramesGoToStandardOutput)
{
    std::string dir = qv_test_make_dir("video");
    record_video = 1;
    std::vector<std::pair<int, int>> frames = ppm_frames(frames_to_file(5, dir + "/video.ppm"));
    ASSERT_EQ(frames.size(), 5u);
    for (const auto& f : frames) {
        EXPECT_EQ(f.first, screen_state.width);
        EXPECT_EQ(f.second, screen_state.height);
        EXPECT_GT(f.first, 0);
    }

    paused = 1;
    EXPECT_EQ(frames_to_file(3, dir + "/paused.ppm"), "") << "nothing while paused";
    paused = 0;
    std::free(track_folder);
    track_folder = nullptr;
    EXPECT_EQ(frames_to_file(3, dir + "/title.ppm"), "") << "nothing on the title screen";
    EXPECT_EQ(camera_mode, CAM_NO_TRACK);
}

TEST_F(FrameTest, AClosedOutputStopsTheRecording)
{
    std::signal(SIGPIPE, SIG_IGN);
    int pipe_fds[2];
    ASSERT_EQ(pipe(pipe_fds), 0);
    close(pipe_fds[0]);
    std::fflush(stdout);
    int saved = dup(1);
    dup2(pipe_fds[1], 1);
    close(pipe_fds[1]);
    record_video = 1;
    EXPECT_EQ(game_run_frame(), 1);
    std::clearerr(stdout);
    dup2(saved, 1);
    close(saved);
    EXPECT_EQ(record_video, 0) << "the reader went away";
}

TEST_F(FrameTest, CameraModeRules)
{
    const struct {
        const char* what;
        bool track;
        int from, to;
    } cases[] = {
        {"no track", false, CAM_RIDER, CAM_NO_TRACK},
        {"no rider to view", true, CAM_RIDER, CAM_TRACKSIDE},
        {"a track again", true, CAM_NO_TRACK, CAM_TRACKSIDE},
    };
    for (const auto& c : cases) {
        std::free(track_folder);
        track_folder = c.track ? strdup("starter") : nullptr;
        camera_mode = c.from;
        game_update_camera_mode();
        EXPECT_EQ(camera_mode, c.to) << c.what;
    }
}

TEST_F(FrameTest, ScreenshotsNumberOnFromTheHighest)
{
    fs_test_env env = fs_fresh_folders("shots");
    fs_put(env.user + "screenshot007.png", "x");
    fs_put(env.user + "screenshotless.png", "x");
    ASSERT_EQ(game_run_frame(), 1);
    game_save_screenshot();
    game_save_screenshot();
    EXPECT_TRUE(std::filesystem::exists(env.user + "screenshot008.png"));
    EXPECT_TRUE(std::filesystem::exists(env.user + "screenshot009.png"));
    EXPECT_STREQ(msg_ring.lines[(msg_ring.next + MSG_RING_LINES - 1) % MSG_RING_LINES], "Saved \"screenshot009.png\"");
    unsigned char* pixels = nullptr;
    char* info = nullptr;
    int w = 0, h = 0, channels = 0;
    ASSERT_EQ(img_read_png((env.user + "screenshot008.png").c_str(), &pixels, &w, &h, &channels, &info), 1);
    std::free(info);
    EXPECT_EQ(w, screen_state.width);
    EXPECT_EQ(h, screen_state.height);
    std::free(pixels);
}

TEST_F(FrameTest, AScreenshotThatCannotBeWrittenSaysSo)
{
    fs_test_env env = fs_fresh_folders("shot fails");
    ASSERT_EQ(game_run_frame(), 1);
    // Plain files where the user and data folders should be: nothing can
    // be made in either.
    std::filesystem::remove_all(env.data);
    qv_test_write_file(env.data.substr(0, env.data.size() - 1), "x");
    qv_test_write_file(env.user.substr(0, env.user.size() - 1), "x");
    game_save_screenshot();
    std::string last = msg_ring.lines[(msg_ring.next + MSG_RING_LINES - 1) % MSG_RING_LINES];
    EXPECT_EQ(last.find("Saved"), std::string::npos) << last;
    EXPECT_EQ(last.rfind("Can't write \"screenshot", 0), 0u) << last;
}

TEST_F(FrameTest, TitleScreenIsBlackWithItsLabel)
{
    fs_fresh_folders("title");
    install_generated_data();
    font_load_all();
    std::free(track_folder);
    track_folder = nullptr;
    frame_info* f = truv_frame_begin(game_window);
    ASSERT_NE(f, nullptr);
    int w = f->width, h = f->height;
    scene_set_projection(w, h, 110.0);
    scene_draw_loading("");
    std::vector<unsigned char> rgb(size_t(w) * h * 3);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, w, h, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
    truv_frame_end(game_window);
    img_write_png_rgb((qv_test_pictures_dir() + "/game_title_screen.png").c_str(), rgb.data(), w, h);

    auto lit = [&](int x0, int y0, int x1, int y1) {
        int n = 0;
        for (int y = y0; y < y1; y++)
            for (int x = x0; x < x1; x++)
                n += rgb[(size_t(y) * w + x) * 3] > 20;
        return n;
    };
    EXPECT_EQ(lit(0, h / 2, w, h), 0) << "the upper half is backdrop";
    EXPECT_GT(lit(w / 2, 0, w, h / 8), 0) << "the label at the bottom right";
}

// A menu over a race hides the race's instruments and the results board,
// which would otherwise show through the menu's rows (the pit board under
// the New Race gates, the board's rows over the gates and the track list):
// under the main menu the bottom-left corner and the board's place are what
// they are with the HUD switched off, and without a menu the pit board and
// the board are there. The message lines above the menu's buttons stay.
TEST_F(FrameTest, TheRaceInstrumentsGiveWayToAMenu)
{
    fs_fresh_folders("instruments");
    race_test_setup();
    ui_choice_set_by_name(&cfg_track, "Starter Loop");
    int32_t lineup[LINEUP_SLOTS] = {};
    lineup[19] = LINEUP_HUMAN;
    ASSERT_EQ(race_start(lineup, 0, 0, 0, 1, 1), 1);
    ASSERT_NE(g_race.rider_table[g_race.viewed_slot].r, nullptr);
    paused = 1;  // the same scene in every frame

    // Of one frame's left three tenths: the bottom-left corner, where the
    // pit board stands; the strip along the top, where the message lines
    // are; or the top half, where the results board's rows run.
    enum { PIT_BOARD, MESSAGES, RESULTS };
    auto corner = [](int menu, int hud, int where = PIT_BOARD) {
        menu_current = menu;
        hud_shown = hud;
        camera_mode = CAM_RIDER;
        EXPECT_EQ(game_run_frame(), 1);
        int w = screen_state.width, h = screen_state.height;
        int rows = where == PIT_BOARD ? h * 3 / 10 : where == MESSAGES ? h / 20 : h / 2;
        int bottom = where == PIT_BOARD ? 0 : h - rows;
        std::vector<unsigned char> rgb(size_t(w) * h * 3);
        // The frame just shown, as the screenshot reads it.
        glReadBuffer(GL_BACK);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, bottom, w * 3 / 10, rows, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
        rgb.resize(size_t(w * 3 / 10) * rows * 3);
        return rgb;
    };
    auto differ = [](const std::vector<unsigned char>& a, const std::vector<unsigned char>& b) {
        int n = 0;
        for (size_t i = 0; i + 2 < a.size() && i + 2 < b.size(); i += 3)
            n += a[i] != b[i] || a[i + 1] != b[i + 1] || a[i + 2] != b[i + 2];
        return n;
    };
    EXPECT_GT(differ(corner(MENU_NONE, 1), corner(MENU_NONE, 0)), 100) << "the pit board in the race";
    EXPECT_EQ(differ(corner(MENU_MAIN, 1), corner(MENU_MAIN, 0)), 0) << "no pit board under the menu";

    // The viewed rider has won: the results board stands at the top left,
    // forty riders' rows long in a full field.
    rider* winner = g_race.rider_table[g_race.viewed_slot].r;
    winner->finished = 1;
    g_race.results_order[0] = {g_race.viewed_slot, winner->gates_passed, 0};
    g_race.running_order[0] = g_race.results_order[0];
    g_race.running_order_count = 1;
    g_race.results_final = 1;
    // Nothing else of the overlay in the board's place meanwhile.
    const int fps_shown = cfg_draw_fps, lines_shown = msg_ring.visible;
    cfg_draw_fps = 0;
    msg_ring.visible = 0;
    EXPECT_GT(differ(corner(MENU_NONE, 1, RESULTS), corner(MENU_NONE, 0, RESULTS)), 50) << "the board in the race";
    EXPECT_EQ(differ(corner(MENU_NEW_RACE, 1, RESULTS), corner(MENU_NEW_RACE, 0, RESULTS)), 0)
        << "no board under the New Race gates";
    cfg_draw_fps = fps_shown;
    msg_ring.visible = lines_shown;

    msg_print("Saved \"screenshot001.png\"");
    EXPECT_GT(differ(corner(MENU_MAIN, 1, MESSAGES), corner(MENU_MAIN, 0, MESSAGES)), 20)
        << "the message line over the menu";

    menu_current = MENU_NONE;
    hud_shown = 1;
    paused = 0;
    g_race.results_final = 0;
    g_race.running_order_count = 0;
    msg_clear_all();
    race_free_all_riders();
    track_free();
    track_set_folder(nullptr);
}

TEST(EngineSoundMuting, WarmUpStaleFramesAndRidersOffTheCourse)
{
    std::unique_ptr<rider> own(new rider()), viewed_rider(new rider()), other(new rider());
    const int OWN = 2, VIEWED = 5, OTHER = 7;
    g_race.rider_table[OWN] = {own.get(), RIDER_LOCAL};
    g_race.rider_table[VIEWED] = {viewed_rider.get(), RIDER_REMOTE};
    g_race.rider_table[OTHER] = {other.get(), RIDER_REMOTE};
    viewed_slot = VIEWED;
    const int32_t saved_socket = net_socket, saved_gate = net_own_gate;
    const uint32_t saved_slot = net_own_slot;
    const float saved_bias = off_course_bias;
    auto muted = [](int slot) { return game_engine_sound_muted(slot); };

    net_socket = -1;
    EXPECT_EQ(muted(OTHER), 0) << "offline every engine is heard";

    net_socket = 3;
    net_own_gate = 160;
    EXPECT_EQ(muted(OWN), 0) << "warm-up: a local rider";
    EXPECT_EQ(muted(VIEWED), 0) << "warm-up: the viewed rider";
    EXPECT_EQ(muted(OTHER), 1) << "warm-up: anyone else";

    net_own_gate = 0;
    net_own_slot = OWN;
    off_course_bias = 10.0f;
    g_race.start_tick = 0;
    g_race.tick = 1000;
    net_last_tick[VIEWED] = 990;
    net_last_tick[OTHER] = 1000 - 128;
    EXPECT_EQ(muted(OTHER), 1) << "no frame for a second";
    EXPECT_EQ(muted(VIEWED), 0) << "a fresh frame";
    EXPECT_EQ(muted(OWN), 0) << "the own rider";

    // Past the off-course bias, with the own rider racing normally: a
    // remote rider who passed no gate is off the course.
    g_race.running_order_count = 2;
    g_race.running_order[0] = {OWN, 1, 1500};
    g_race.running_order[1] = {VIEWED, 0, 0};
    own->gates_passed = 1;
    viewed_rider->gates_passed = 0;
    g_race.tick = 1100;
    net_last_tick[VIEWED] = 1100;
    EXPECT_EQ(muted(VIEWED), 0) << "before the bias has passed";
    g_race.tick = 2000;
    net_last_tick[VIEWED] = 2000;
    EXPECT_EQ(muted(VIEWED), 1) << "no gate after the bias";
    viewed_rider->gates_passed = 1;
    EXPECT_EQ(muted(VIEWED), 0) << "racing like the own rider";
    viewed_rider->gates_passed = 0;
    own->gates_passed = 0;
    EXPECT_EQ(muted(VIEWED), 0) << "the own rider is off the course himself";

    g_race.running_order_count = 0;
    g_race.tick = g_race.start_tick = 0;
    for (int s : {OWN, VIEWED, OTHER})
        g_race.rider_table[s] = {nullptr, RIDER_REMOTE};
    net_last_tick[VIEWED] = net_last_tick[OTHER] = 0;
    viewed_slot = 0;
    net_socket = saved_socket;
    net_own_gate = saved_gate;
    net_own_slot = saved_slot;
    off_course_bias = saved_bias;
}

TEST(WarpLaps, CompletedLapsByGates)
{
    const struct {
        int gates, first, per_lap, laps;
    } cases[] = {
        {0, 5, 4, 0}, {4, 5, 4, 0}, {5, 5, 4, 1}, {8, 5, 4, 1}, {9, 5, 4, 2}, {3, 0, 0, 0}, {7, 7, 0, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(game_laps_completed(c.gates, c.first, c.per_lap), c.laps)
            << c.gates << " gates, " << c.first << " + " << c.per_lap;
}

}  // namespace
