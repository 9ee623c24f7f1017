// A whole online race through the game's own race start and race step on
// the generated starter track, against the test race server on 127.0.0.1
// and its ghost: the track digest checked, the riders made from the line-up
// the server described, the race clock following the server's, frames both
// ways.
#include "game/net_client.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>

#include "bike/race_session.h"
#include "bike/rider.h"
#include "core/font.h"
#include "core/fs_paths_test.h"
#include "core/game_globals.h"
#include "core/msg.h"
#include "game/config.h"
#include "game/engine_sound.h"
#include "game/game_lists.h"
#include "game/net_link.h"
#include "game/race.h"
#include "qv_test.h"
#include "race_server.h"
#include "tests/bike/physics_fixture.h"
#include "tests/core/generated_data.h"
#include "tests/core/gl_test_context.h"
#include "track/track_globals.h"
#include "track/track_loader.h"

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
};

TEST_F(NetRace, RacesTheServersGhostOnTheStarterTrack)
{
    // The server knows the track's digest: load it once offline to learn it.
    int32_t offline[LINEUP_SLOTS] = {LINEUP_HUMAN};
    ASSERT_EQ(race_start(offline, 0, 0, 0, 1, 1), 1);
    srv.reset(new race_server);
    ASSERT_TRUE(srv->open());
    std::memcpy(srv->digest, track_digest, 20);
    srv->slot = 0;
    srv->ghost_slot = 1;
    srv->riders = {{1, "crf450(2013)\n99\nGhost"}};
    srv->start_tick = 3 * 128;
    host = srv->host();
    net_connect_host = host.c_str();

    for (int i = 0; i < 4000 && net_state != NET_S_RACING; i++)
        step();
    ASSERT_EQ(net_state, NET_S_RACING);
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

}  // namespace
