// A whole online race through the game's own race start and race step on
// the generated starter track, against the test race server on 127.0.0.1
// and its ghost: the track digest checked, the riders made from the line-up
// the server described, the race clock following the server's, frames both
// ways.
#include "bike/race_session.h"
#include "bike/rider.h"
#include "core/font.h"
#include "core/fs_paths_test.h"
#include "core/game_globals.h"
#include "core/msg.h"
#include "game/net/net_client.h"
#include "game/race/demo.h"
#include "game/race/engine_sound.h"
#include "game/race/race.h"
#include "game/settings/config.h"
#include "game/settings/game_lists.h"
#include "qv_test.h"
#include "tests/bike/physics_fixture.h"
#include "tests/core/generated_data.h"
#include "tests/core/gl_test_context.h"
#include "tests/game/race_server.h"
#include "track/track_globals.h"
#include "track/track_loader.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

namespace {

bool printed(const std::string& text)
{
    for (const auto& line : msg_ring.lines)
        if (std::string(line).find(text) != std::string::npos)
            return true;
    return false;
}

class NetRace : public ::testing::Test {
protected:
    std::unique_ptr<race_server> srv;
    std::string host;

    static void SetUpTestSuite()
    {
        if (!gl_test_window())
            return;
        install_generated_data();
        fs_reset_for_tests();
        font_load_all();
        game_list_tracks();
        race_fill_bike_hooks();
        race_fill_net_hooks();
    }
    void SetUp() override
    {
        REQUIRE_GL();
        g_settings.step_length = 1.0 / 128;
        game_time = 100.0;
        fixed_files_ok = 1;
        ui_choice_set_by_name(&cfg_track, "Starter Loop");
        cfg_record.value = 0;
        msg_clear_all();
    }
    void TearDown() override
    {
        net_disconnect();
        for (int s = 0; s < RIDER_SLOTS; s++) {
            engine_sound_free(s);
            rider_free(g_race.rider_table[s].r);
            g_race.rider_table[s] = {nullptr, RIDER_REMOTE};
        }
        g_race.running_order_count = 0;
        srv.reset();
    }
    static void TearDownTestSuite()
    {
        track_free();
        track_set_folder(nullptr);
    }
    // One game step as the game runs it: the client, then the race step once
    // the server's clock has come.
    void step(int n = 1)
    {
        for (int i = 0; i < n; i++) {
            game_time += 1.0 / 128;
            net_client_step();
            srv->step();
            if (net_socket != -1 && net_tick_estimate > 0)
                race_step();
        }
    }
    // The server of these races (our slot 0, its ghost in slot 1 playing
    // our ride back ghost_delay ticks late, the starter track's digest, which
    // an offline start tells), and the client connected until it races.
    void race_the_ghost(uint32_t ghost_delay)
    {
        int32_t offline[LINEUP_SLOTS] = {LINEUP_HUMAN};
        ASSERT_EQ(race_start(offline, 0, 0, 0, 1, 1), 1);
        srv.reset(new race_server);
        ASSERT_TRUE(srv->open());
        std::memcpy(srv->digest, track_digest, 20);
        srv->slot = 0;
        srv->ghost_slot = 1;
        srv->riders = {{1, "crf450(2013)\n99\nGhost"}};
        srv->ghost_delay = ghost_delay;
        srv->start_tick = 3 * 128;
        host = srv->host();
        net_connect_host = host.c_str();
        for (int i = 0; i < 4000 && net_state != NET_S_RACING; i++)
            step();
        ASSERT_EQ(net_state, NET_S_RACING);
    }
};

TEST_F(NetRace, RacesTheServersGhostOnTheStarterTrack)
{
    ASSERT_NO_FATAL_FAILURE(race_the_ghost(3 * 128));
    ASSERT_NE(g_race.rider_table[0].r, nullptr);
    EXPECT_EQ(g_race.rider_table[0].kind, RIDER_LOCAL);
    ASSERT_NE(g_race.rider_table[1].r, nullptr);
    EXPECT_EQ(g_race.rider_table[1].kind, RIDER_REMOTE);
    EXPECT_FALSE(printed("Client track modified"));

    step(6 * 128);
    EXPECT_EQ(net_state, NET_S_RACING);
    EXPECT_GT(net_last_tick[1], 0u) << "the ghost's frames arrive";
    EXPECT_FALSE(printed("false start")) << "the ghost never pushes its own rider";
    EXPECT_GE(srv->of_kind(NET_STATE).size(), size_t(6 * 32 - 2));
    EXPECT_NEAR(double(g_race.tick), double(srv->tick), 8.0) << "the race follows the server's clock";

    // A wrong digest: the client says so and leaves.
    net_disconnect();
    srv.reset(new race_server);
    ASSERT_TRUE(srv->open());
    srv->digest[0] = uint8_t(track_digest[0] ^ 1);
    host = srv->host();
    net_connect_host = host.c_str();
    for (int i = 0; i < 4000 && !printed("Client track modified"); i++)
        step();
    EXPECT_TRUE(printed("Client track modified - does not match server's track (starter)"));
}

TEST_F(NetRace, RecordsTheOnlineRaceFrom127StepsBack)
{
    cfg_record.value = 1;
    // Well within a second: the ghost's frames count as fresh.
    ASSERT_NO_FATAL_FAILURE(race_the_ghost(32));
    ASSERT_TRUE(demo_writing());
    step(4 * 128);
    // The ghost's frames stop coming: after a second its rows say so.
    for (int i = 0; i < 2 * 128; i++) {
        game_time += 1.0 / 128;
        net_client_step();
        race_step();
    }
    int32_t tick = g_race.tick;
    demo_close_write();
    cfg_record.value = 0;

    std::string file = qv_test_read_file(std::string(fs_search_folder(0)) + "demos/default.qvdemo");
    ASSERT_EQ(file.compare(0, 5, "QV05 "), 0);
    // The header: its first line, the track, and two lines for each rider.
    size_t header = 0;
    for (int line = 0; line < 6; line++)
        header = file.find('\n', header) + 1;
    ASSERT_GT(header, 0u);
    ASSERT_GT(file.size(), header);
    EXPECT_EQ(file.substr(5, 2), "2 ") << "both riders are recorded";
    size_t rows = (file.size() - header) / (2 * 39);
    EXPECT_EQ((file.size() - header) % (2 * 39), 0u);
    // Rows from race time 0, each written 127 steps late.
    EXPECT_NEAR(double(rows), double(tick - 127), 2.0);
    auto row = [&](size_t n, int k) { return file.substr(header + (n * 2 + k) * 39, 39); };
    std::string early = row(rows - 4 * 128, 1), late = row(rows - 1, 1);
    EXPECT_NE(early.substr(0, 9), std::string(9, '\0')) << "the ghost rode while its frames came";
    EXPECT_EQ(late.substr(0, 9), std::string(9, '\0')) << "a silent rider is recorded away";
    EXPECT_EQ(late.substr(37, 2), std::string(2, '\0'));
    EXPECT_NE(row(rows - 1, 0).substr(0, 9), std::string(9, '\0')) << "our own rider is always recorded";
}

TEST_F(NetRace, AnOnlineRecordingClosesWhenTheClientDisconnects)
{
    cfg_record.value = 1;
    ASSERT_NO_FATAL_FAILURE(race_the_ghost(32));
    ASSERT_TRUE(demo_writing());
    step(3 * 128);

    // The race is over: the server lets the client go, and the race goes on
    // offline, where a demo still open would get rows of the own rider alone.
    unsigned char b[NET_MAX_DATAGRAM + 1];
    srv->send(b, net_build_server_disconnect(b));
    step();
    ASSERT_EQ(net_socket, -1);
    EXPECT_TRUE(printed("Disconnected"));
    EXPECT_FALSE(demo_writing()) << "the recording ends with the connection";
    int32_t at_disconnect = g_race.tick;
    const std::string path = std::string(fs_search_folder(0)) + "demos/default.qvdemo";
    const size_t size = qv_test_read_file(path).size();
    for (int i = 0; i < 2 * 128 + 1; i++) {
        game_time += 1.0 / 128;
        race_step();
    }
    cfg_record.value = 0;
    EXPECT_EQ(qv_test_read_file(path).size(), size) << "nothing is written after the disconnect";

    // Read back row by row: two riders a row, whole rows to the end, from
    // race time 0 to the disconnect.
    demo_file_name = "@demos/default.qvdemo";
    ASSERT_EQ(demo_open_read(), 1);
    demo_file_name = nullptr;
    EXPECT_EQ(demo_rider_count, 2);
    uint8_t row[2 * 39 + 1];
    int rows = 0, got = 0;
    while ((got = demo_read_bytes(row, 2 * 39)) == 2 * 39) {
        EXPECT_NE(std::string(reinterpret_cast<char*>(row), 9), std::string(9, '\0'))
            << "row " << rows << ": our own rider";
        rows++;
    }
    demo_close_read();
    EXPECT_EQ(got, 0) << "no part of a row at the end";
    EXPECT_NEAR(double(rows), double(at_disconnect - 127), 2.0);
}

}  // namespace
