// The network client against the test race server on 127.0.0.1: the whole
// connection (hello, password proof, track, rider descriptions, race start,
// clock), frames both ways with their histories, ping and the tick
// estimate, reliable messages in order, server commands, gate times, file
// sending, restart and disconnect; then hostile datagrams, which must leave
// the client running and its state as it was; and the simulated lag and
// loss.
#include "bike/bike_hooks.h"
#include "bike/race_session.h"
#include "bike/rider.h"
#include "bike/rider_controls.h"
#include "bike/rider_gates.h"
#include "core/font.h"
#include "core/fs_paths.h"
#include "core/fs_paths_test.h"
#include "core/game_globals.h"
#include "core/msg.h"
#include "game/net/lineup.h"
#include "game/net/net_client.h"
#include "game/net/net_link.h"
#include "game/net/net_link_test.h"
#include "game/settings/bike_setup.h"
#include "game/settings/game_lists.h"
#include "qv_test.h"
#include "tests/bike/physics_fixture.h"
#include "tests/core/generated_data.h"
#include "tests/core/gl_test_context.h"
#include "tests/game/race_server.h"
#include "track/track_globals.h"
#include "track/track_list.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

const char* BIKE = "crf450(2013)";

// What the client handed the race start.
struct race_start_call {
    // Counts race starts since SetUp cleared the struct. The restart test expects 2: one for the
    // first race and one for the new session.
    int calls = 0;
    std::vector<int32_t> lineup;
    int32_t duration = 0, laps = 0;
} started;

// The race start of these tests: riders in the slots the line-up names,
// the local one and the remote ones, nothing else of a race.
int fake_race_start(const int32_t* lineup, int playback, int record, int32_t duration, int32_t laps, int32_t set)
{
    started.calls++;
    // Copied, so that later changes to the client's own line-up array do not alter what a test
    // compares.
    started.lineup.assign(lineup, lineup + NET_SLOTS);
    started.duration = duration;
    started.laps = laps;
    // A restart comes through here a second time with riders still in the table, so each slot is
    // emptied before it is filled. Without the free, the riders of the first race would be lost.
    for (int s = 0; s < NET_SLOTS; s++) {
        rider_slot& slot = g_race.rider_table[s];
        if (slot.r)
            rider_free(slot.r);
        slot.r = nullptr;
        if (lineup[s] == LINEUP_HUMAN || lineup[s] == LINEUP_REMOTE) {
            // The slots named get a rider on the same bike, whatever the rider description said;
            // the descriptions are checked through net_rider_info instead. Slots with other
            // line-up values keep a null rider, which the tests use as their empty slots.
            slot.r = rider_create(BIKE, s, "1", nullptr, nullptr, nullptr, nullptr);
            slot.kind = lineup[s] == LINEUP_HUMAN ? RIDER_LOCAL : RIDER_REMOTE;
        }
    }
    return 1;
}

// Looks for the text anywhere in a line of the message ring. The ring holds a limited number of
// lines and keeps those of earlier steps, so a test that asks about new output calls msg_clear_all
// first.
bool printed(const std::string& text)
{
    for (const auto& line : msg_ring.lines)
        if (std::string(line).find(text) != std::string::npos)
            return true;
    return false;
}

// Takes a copy, which lets one buffer serve for building many datagrams in a row: each is copied
// out before the next builder overwrites the buffer.
std::vector<unsigned char> bytes_of(const unsigned char* b, int n)
{
    return std::vector<unsigned char>(b, b + n);
}

// Raised by the race_update_results hook, which is how the gate tests see that a message from the
// server led to an update of the results.
int results_calls = 0;
void count_results()
{
    results_calls++;
}

class NetClient : public ::testing::Test {
public:
    std::unique_ptr<race_server> srv;
    // Owns the characters net_connect_host points at, so it must live and stay unchanged for as
    // long as the client may read that pointer.
    std::string host;
    const char* folders[2] = {"starter", "paddock"};
    track_list_record saved_list = {};
    // The real race start, kept while fake_race_start stands in its place and put back by
    // TearDown.
    int (*kept_race_start)(const int32_t*, int, int, int32_t, int32_t, int32_t) = nullptr;

    static void SetUpTestSuite()
    {
        if (!gl_test_window())
            return;
        install_generated_data();
        fs_reset_for_tests();
        font_load_all();
    }
    void SetUp() override
    {
        REQUIRE_GL();
        // The same 1/128 second that step() adds to game_time, so one call of step() is one
        // physics tick and 128 calls are a second.
        g_settings.step_length = 1.0 / 128;
        game_time = 100.0;
        g_race.tick = 0;
        // Saved before the two-folder list replaces it. The list points into this fixture's
        // folders array, which is gone after the test, so TearDown has to put the saved one back.
        saved_list = track_list;
        track_list.count = 2;
        track_list.folders = folders;
        track_list.long_names = folders;
        std::memset(track_digest, 0, sizeof track_digest);
        fixed_files_ok = 1;
        started = {};
        results_calls = 0;
        g_bike_hooks.race_update_results = count_results;
        kept_race_start = net_race_start;
        net_race_start = fake_race_start;
        net_fake_lag = 0;
        net_fake_loss = 0;
        net_password = nullptr;
        fresh_server();
    }
    void TearDown() override
    {
        // The client goes offline while its server still exists; the server itself is dropped
        // last. The lag, loss and password are cleared as well, since they are globals and would
        // otherwise carry over into the next test.
        net_disconnect();
        net_race_start = kept_race_start;
        g_bike_hooks.race_update_results = nullptr;
        net_fake_lag = 0;
        net_fake_loss = 0;
        net_send_ready = 0;
        net_password = nullptr;
        for (rider_slot& slot : g_race.rider_table) {
            if (slot.r)
                rider_free(slot.r);
            slot.r = nullptr;
        }
        // Cleared by hand because the client's own reset on a disconnect leaves the knockout table
        // as it is, and later tests expect zeros in it.
        std::memset(knockout_table, 0, sizeof knockout_table);
        track_list = saved_list;
        srv.reset();
    }

    // A new server, and the client asked to connect to it.
    void fresh_server()
    {
        // The old connection ends before its server is replaced, and the messages are cleared
        // after that, since net_disconnect prints lines of its own. What a test then finds in the
        // ring belongs to the new connection.
        net_disconnect();
        msg_clear_all();
        srv.reset(new race_server);
        ASSERT_TRUE(srv->open());
        host = srv->host();
        // Setting the pointer is the request to connect, and the client acts on it in its next
        // step. A failed attempt or a finished disconnect sets it back to null, so a test that
        // wants another try must set it again.
        net_connect_host = host.c_str();
    }

    // One game step of the client, then the server's turn; the race clock
    // runs as the race step would (online once the server's clock came).
    void step(int n = 1)
    {
        // The client moves first and the server second, so what the server sends in its turn is
        // read by the client one step later. The race tick goes up after both, and only once a
        // clock has given an estimate. A frame stamped during the step therefore carries
        // g_race.tick - 1 when the step is over.
        for (int i = 0; i < n; i++) {
            game_time += 1.0 / 128;
            net_client_step();
            srv->step();
            if (net_socket != -1 && net_tick_estimate > 0)
                g_race.tick++;
        }
    }
    // Steps until the client is in the state, at most n steps.
    bool reach(int32_t state, int n = 2000)
    {
        // The state is tested before each step, so a state already reached costs no step and moves
        // no clock. The default of 2000 steps is about 15.6 seconds of game time.
        for (int i = 0; i < n && net_state != state; i++)
            step();
        return net_state == state;
    }
    // Gives the server one other rider, in slot 4, before the first step, so the descriptions sent
    // during the connection include it. Tests that change other server fields for the connection,
    // such as own_gate or relayed, must do so before calling this.
    void racing()
    {
        srv->riders = {{4, "kx450f(2013)|default|default|default|default\n12\nBo"}};
        ASSERT_TRUE(reach(NET_S_RACING));
    }
    // For use while racing: the race start creates the rider, and after a disconnect net_own_slot
    // is NET_NO_SLOT, which is no index into the table.
    rider* own() { return g_race.rider_table[net_own_slot].r; }
    // The server's reliable message, and the client's turn to take it.
    void command(const std::string& text)
    {
        // Two steps, because a datagram sent in the server's turn is not read before the client's
        // next one.
        srv->send_command(text);
        step(2);
    }
};

TEST_F(NetClient, ConnectsThroughEveryStateToRacing)
{
    // The order 4, 2, 7 matters. Once slot 4 is taken, the description for slot 2 is behind it and
    // is passed over, so its bike stays null and its line-up entry empty, while slot 7 is still
    // accepted. The last acknowledgment then names 7.
    srv->riders = {{4, "kx450f(2013)|default|default|default|default\n12\nBo"},
                   {2, "kx450f(2013)\n13\nLate"},
                   {7, "yz450f(2013)|nosuchgear\n99x\nCy"}};
    // 128 ticks a second for five minutes is 38400 ticks, which the client prints as "5 minutes"
    // beside the two laps.
    srv->duration = 128 * 60 * 5;
    srv->laps = 2;
    ASSERT_TRUE(reach(NET_S_RACING));

    auto hello = srv->of_kind(NET_HELLO);
    ASSERT_FALSE(hello.empty());
    // The second byte of the hello tells the server whether the client has a password: 0 here, 1
    // in the password test.
    EXPECT_EQ(hello[0]->bytes[1], 0) << "no password";
    auto info = srv->of_kind(NET_CLIENT_INFO);
    ASSERT_FALSE(info.empty());
    EXPECT_EQ(info[0]->m.own_slot, 3u);
    EXPECT_EQ(info[0]->m.client_id, 9u);
    EXPECT_EQ(info[0]->m.value, 0u) << "no proof without a password";
    EXPECT_FALSE(srv->of_kind(NET_TRACK_ACK).empty());
    auto bike_acks = srv->of_kind(NET_BIKE_ACK);
    ASSERT_FALSE(bike_acks.empty());
    // Acknowledgments go out as descriptions arrive, so the last one is looked at; earlier ones
    // may carry a lower slot.
    EXPECT_EQ(bike_acks.back()->m.value2, 7u) << "slots 4 and 7 taken, 2 came too late";
    EXPECT_FALSE(srv->of_kind(NET_WAITING).empty());

    EXPECT_EQ(started.calls, 1);
    EXPECT_EQ(started.lineup[3], LINEUP_HUMAN);
    EXPECT_EQ(started.lineup[4], LINEUP_REMOTE);
    EXPECT_EQ(started.lineup[2], LINEUP_EMPTY);
    EXPECT_EQ(started.lineup[7], LINEUP_REMOTE);
    EXPECT_EQ(started.duration, 128 * 60 * 5);
    EXPECT_EQ(started.laps, 2);
    EXPECT_STREQ(net_race_params.track_folder, "starter");
    EXPECT_EQ(net_race_params.start_tick, 1000u);
    EXPECT_EQ(net_own_gate, 0);

    EXPECT_STREQ(net_rider_info[4].bike, "kx450f(2013)");
    EXPECT_STREQ(net_rider_info[4].plate, "12");
    EXPECT_STREQ(net_rider_info[4].name, "Bo");
    EXPECT_EQ(net_rider_info[4].rider_texture, nullptr) << "the default gear is the bike's own";
    EXPECT_EQ(net_rider_info[2].bike, nullptr);
    EXPECT_STREQ(net_rider_info[7].plate, "99x");
    EXPECT_EQ(net_rider_info[7].rider_texture, nullptr) << "an unknown variant is not a file to load";
    EXPECT_STREQ(net_rider_info[3].name, "Me");

    for (const char* text : {"Contacting server", "Sending client info", "Sending track acknowledgment",
                             "Sending bike acknowledgment 7", "5 minutes + 2 laps"})
        EXPECT_TRUE(printed(text)) << text;
}

TEST_F(NetClient, RiderInfoTextsBothWays)
{
    const struct {
        const char* what;
        const char* text;
        const char* bike;
        const char* plate;
        const char* name;
    } cases[] = {
        {"full form", "crf450(2013)|default|default|default|default\n7\nAnn", "crf450(2013)", "7", "Ann"},
        {"short form", "kx450f(2013)\n123456\nBob", "kx450f(2013)", "123", "Bob"},
        {"unknown bike", "../../etc/passwd|x|y|z|w\n1\nCy", nullptr, "1", "Cy"},
        {"no name line keeps the old name", "kx450f(2013)\n5", "kx450f(2013)", "5", "Cy"},
    };
    // The rows run in order on the same slot 20, and the last depends on the one before it: with
    // no name line, "Cy" from the third row stays. The short form also shows the plate being cut,
    // "123456" to "123". EXPECT_STREQ takes two null pointers as equal, so the unknown bike passes
    // only if the field is really null.
    for (const auto& c : cases) {
        net_parse_rider_info(20, c.text);
        EXPECT_STREQ(net_rider_info[20].bike, c.bike) << c.what;
        EXPECT_STREQ(net_rider_info[20].plate, c.plate) << c.what;
        EXPECT_STREQ(net_rider_info[20].name, c.name) << c.what;
    }
    // A name of 300 characters is cut to 63.
    std::string long_name = "kx450f(2013)\n1\n" + std::string(300, 'n');
    net_parse_rider_info(20, long_name.c_str());
    EXPECT_EQ(std::strlen(net_rider_info[20].name), 63u);
    net_parse_rider_info(160, "kx450f(2013)\n1\nNo");  // no such slot: nothing

    char text[1024];
    net_format_rider_info(text, sizeof text);
    // Four bars separate five fields: the bike and its four variants, as in the full form the
    // tests send.
    EXPECT_EQ(std::count(text, text + std::strlen(text), '|'), 4) << text;
    char small[12];
    // Twelve bytes cannot hold the full form. The search that follows reads up to the zero byte,
    // so the text must be terminated even in a buffer this small.
    net_format_rider_info(small, sizeof small);
    EXPECT_EQ(std::strchr(small, '|'), nullptr) << "the short form when the full one does not fit";
}

TEST_F(NetClient, PasswordTravelsOnlyAsTheProof)
{
    net_password = "s3cret-word";
    srv->password = "s3cret-word";
    ASSERT_TRUE(reach(NET_S_RACING));
    EXPECT_EQ(srv->of_kind(NET_HELLO)[0]->bytes[1], 1);
    // The proof is worked out from the password and the client id, 9, which the server handed out.
    // The test computes it with the client's own function and compares it with the value sent.
    EXPECT_EQ(srv->of_kind(NET_CLIENT_INFO)[0]->m.value, net_password_proof("s3cret-word", 9));
    // Searches the raw bytes of each datagram received. The string is built from the byte range,
    // so a zero inside a message does not cut the search short.
    for (const race_server_msg& r : srv->got)
        EXPECT_EQ(std::string(r.bytes.begin(), r.bytes.end()).find("s3cret"), std::string::npos);
    EXPECT_FALSE(printed("s3cret"));
    const char* log = std::getenv("TRUV_LOGFILE");
    EXPECT_EQ(qv_test_read_file(log ? log : "").find("s3cret"), std::string::npos);

    // A new connection, since the password is checked while connecting. The new server has no
    // password until the test sets it again. The 600 steps allowed for the refusal are about 4.7
    // seconds.
    fresh_server();
    srv->password = "s3cret-word";
    net_password = "wrong";
    EXPECT_TRUE(reach(NET_S_DISCONNECT, 600)) << "the server refuses a wrong proof";
    EXPECT_TRUE(printed("Wrong password"));
}

TEST_F(NetClient, RefusalsEndInTheDisconnectStateUntilTheServerLetsGo)
{
    const struct {
        const char* what;
        void (*set)(race_server&);
        const char* message;
    } cases[] = {
        {"wrong version", [](race_server& s) { s.version = 0x106; }, "Server version does not match client version"},
        {"unknown track", [](race_server& s) { s.track = "moon"; }, "Can't find track 'moon'"},
        {"track outside the list's folders", [](race_server& s) { s.track = "../starter"; },
         "Can't find track '../starter'"},
        {"format in a track name", [](race_server& s) { s.track = "%s%n%s"; }, "Can't find track '%s%n%s'"},
        {"wrong digest", [](race_server& s) { s.digest[5] = 1; },
         "Client track modified - does not match server's track (starter)"},
        {"server message", [](race_server& s) { s.full = true; }, ""},
    };
    for (const auto& c : cases) {
        // Each row gets its own server and an empty message ring, so one refusal cannot satisfy
        // the check of the next.
        fresh_server();
        c.set(*srv);
        // A full server keeps the client at the hello state, where a server message sent by hand
        // can reach it. The three steps come first so that the client's hello has arrived and the
        // server has a client to send to. The text holds %s and %n and must be printed as it
        // stands, not used as a format.
        if (srv->full) {
            step(3);
            unsigned char b[NET_MAX_DATAGRAM + 1];
            srv->send(b, net_build_server_message(b, "Server closing %s%n"));
            step(1);
            EXPECT_TRUE(printed("Server closing %s%n")) << c.what;
            srv->full = false;
        }
        EXPECT_TRUE(reach(NET_S_DISCONNECT, 600)) << c.what;
        EXPECT_TRUE(printed(c.message)) << c.what;
        // Goodbyes are repeated once a second, and 130 steps are just over one second, so at least
        // one more goes out and the server's answer has time to come back.
        step(130);
        EXPECT_EQ(net_socket, -1) << c.what << ": the server's goodbye takes the client offline";
        EXPECT_TRUE(printed("Disconnected")) << c.what;
    }
}

TEST_F(NetClient, AFullServerIsAskedAgainEverySecond)
{
    srv->full = true;
    // 300 steps are 2.34 seconds: a hello at the start, one after the first second and one after
    // the second make three, with a fourth allowed for timing.
    step(300);
    EXPECT_EQ(net_state, NET_S_HELLO);
    EXPECT_TRUE(printed("Server is full"));
    size_t hellos = srv->of_kind(NET_HELLO).size();
    EXPECT_GE(hellos, 3u);
    EXPECT_LE(hellos, 4u) << "one hello at once, then one a second";
    srv->full = false;
    EXPECT_TRUE(reach(NET_S_RACING));
}

TEST_F(NetClient, WithoutTheFixedFilesOrAnAddressNothingConnects)
{
    fixed_files_ok = 0;
    step();
    EXPECT_TRUE(printed("Fixed file mismatch"));
    EXPECT_EQ(net_connect_host, nullptr);
    EXPECT_EQ(net_socket, -1);
    fixed_files_ok = 1;
    // The failed try before it cleared the request, so it is made again. 256 does not fit in one
    // byte of an address, so the text is no valid numeric address.
    net_connect_host = "0.0.0.256";
    step();
    EXPECT_TRUE(printed("Can't resolve address"));
    EXPECT_EQ(net_socket, -1);
}

TEST_F(NetClient, FramesGoOutEveryFourthTickAndComeInToTheHistories)
{
    srv->relayed = {4};
    racing();
    // 64 ticks at one frame every four would give 16 frames; asking for 10 leaves room for the
    // start of the race.
    step(64);
    auto states = srv->of_kind(NET_STATE);
    ASSERT_GE(states.size(), 10u);
    for (const race_server_msg* s : states) {
        EXPECT_EQ(s->bytes.size(), size_t(NET_CLIENT_STATE_BYTES));
        EXPECT_EQ(s->m.value3 % 4, 0u) << "sent on every fourth race tick";
        EXPECT_EQ(s->m.value, srv->session);
    }
    EXPECT_GT(net_last_tick[4], 0u);
    EXPECT_EQ(net_ping[4], 12);
    const net_frame_history& h = frame_history[4];
    EXPECT_EQ(h.entries[h.newest].tick, net_last_tick[4]);
    const net_frame_history& mine = frame_history[net_own_slot];
    // The client stamps the frame during its turn, and step() raises the race tick afterwards,
    // hence the 1 taken off.
    EXPECT_EQ(mine.entries[mine.newest].tick, uint32_t(g_race.tick - 1)) << "own frames stamped each step";

    // A stale frame changes nothing, not even the ping; the own slot's and an
    // empty slot's entries only bring the echo.
    srv->relayed.clear();
    // With relaying switched off, four steps let frames already on their way arrive before the
    // values to compare are taken.
    step(4);
    uint32_t last = net_last_tick[4];
    int32_t newest = h.newest;
    unsigned char b[NET_MAX_DATAGRAM + 1];
    // The last argument is the echoed race tick. The client reads the datagram before step()
    // raises g_race.tick, so it measures exactly 20 ticks, and that becomes the ping of its own
    // slot. The 99 carried by the entries must show up nowhere.
    int n = net_build_server_state(b, srv->session, srv->tick, uint32_t(g_race.tick - 20));
    // The same tick as the newest one held counts as stale, not just a lower one.
    n = net_add_state_entry(b, n, 4, 99, last, srv->frame);
    n = net_add_state_entry(b, n, uint16_t(net_own_slot), 99, last + 500, srv->frame);
    n = net_add_state_entry(b, n, 60, 99, last + 500, srv->frame);
    srv->send(b, n);
    step();
    EXPECT_EQ(net_last_tick[4], last);
    EXPECT_EQ(net_ping[4], 12);
    EXPECT_EQ(h.newest, newest);
    EXPECT_EQ(net_last_tick[60], 0u);
    EXPECT_EQ(net_last_tick[net_own_slot], 0u);
    EXPECT_EQ(net_ping[net_own_slot], 20);
}

TEST_F(NetClient, InWarmUpFramesOnlyFillTheHistory)
{
    srv->own_gate = 500;  // beyond every gate: no place in the race
    srv->relayed = {4};
    racing();
    // The gate 500 from the server is stored as 160, the same value a disconnect leaves, and it
    // stands for having no place in the race.
    EXPECT_EQ(net_own_gate, 160);
    step(64);
    EXPECT_GT(net_last_tick[4], 0u);
    EXPECT_TRUE(srv->of_kind(NET_STATE).empty()) << "no own frames without a place";
    EXPECT_EQ(frame_history[net_own_slot].entries[frame_history[net_own_slot].newest].tick, NET_HISTORY_EMPTY);
}

TEST_F(NetClient, HistoryPushSkipsARepeatedTickAndWraps)
{
    uint8_t f[NET_FRAME_BYTES] = {};
    net_frame_history& h = frame_history[9];
    // Starts from a known position with empty entries, so the index arithmetic that follows is
    // exact.
    h.newest = 0;
    for (auto& e : h.entries)
        e.tick = NET_HISTORY_EMPTY;
    // Tick 5 goes into entry 1 and its repeat is skipped. From there tick t lands in entry t - 4:
    // tick 131 fills entry 127, and tick 132, the last of the loop, wraps to entry 0.
    net_history_push(9, 5, f);
    net_history_push(9, 5, f);
    EXPECT_EQ(h.newest, 1);
    for (uint32_t t = 6; t < 6 + 127; t++)
        net_history_push(9, t, f);
    EXPECT_EQ(h.newest, 0) << "127 wraps to 0";
    EXPECT_EQ(h.entries[0].tick, 132u);
    net_history_push(200, 1, f);  // no such slot: nothing
}

TEST_F(NetClient, ClockSetsTheRaceTickThenOnlyRaisesTheEstimate)
{
    srv->tick = 5000;
    ASSERT_TRUE(reach(NET_S_RACING));
    EXPECT_GE(g_race.tick, 5000);
    EXPECT_LE(g_race.tick, 5004) << "the first clock sets the race tick";
    // Silences the server, so the clocks the test sends by hand are the only ones. The two steps
    // let what was already sent arrive before the estimate is noted.
    srv->answer = false;
    srv->racing = false;
    step(2);
    int32_t estimate = net_tick_estimate;
    step(10);
    EXPECT_EQ(net_tick_estimate, estimate + 10) << "one a step between server ticks";

    // An older tick does not lower the estimate; a newer one replaces it.
    srv->tick = 10;
    srv->send_clock(0);
    step();
    // Ten steps and then this one make 11. The clock with tick 10 is far below the estimate, so
    // the usual one per step is all that is added.
    EXPECT_EQ(net_tick_estimate, estimate + 11);
    srv->tick = 9000;
    // Echoes a race tick 30 behind the present one, which gives a ping of 30 for the own slot. The
    // tick 9000 is ahead of the estimate and is taken over as it is.
    srv->send_clock(uint32_t(g_race.tick - 30));
    step();
    EXPECT_EQ(net_tick_estimate, 9000);
    EXPECT_EQ(net_ping[net_own_slot], 30);

    // Ticks at and beyond 2^31 keep the estimate positive and the ping sane.
    srv->tick = 0x80000005u;
    srv->send_clock(0xfffffff0u);
    step();
    EXPECT_GT(net_tick_estimate, 0);
    EXPECT_GT(net_ping[net_own_slot], INT32_MIN);
    int32_t high = net_tick_estimate;
    step(5);
    EXPECT_GE(net_tick_estimate, high) << "the estimate never wraps";
    EXPECT_GT(g_race.tick, 0);
}

TEST_F(NetClient, ServerReliableMessagesAreAckedAndDeliveredInOrder)
{
    racing();
    srv->answer = false;
    // Drops the acknowledgments and other messages recorded while connecting, so the list compared
    // below holds just those for the four sends.
    srv->got.clear();
    msg_clear_all();
    const struct {
        uint32_t sequence;
        const char* text;
    } sent[] = {{0, "zero"}, {2, "two"}, {2, "two"}, {1, "one"}};
    // Number 0 is delivered at once, 2 is held because 1 is still missing, the second 2 is a
    // repeat, and 1 then releases both itself and the held 2. A repeat is acknowledged too, since
    // a sender whose ack was lost would otherwise go on resending.
    for (const auto& s : sent) {
        srv->send_reliable_numbered(s.sequence, NET_R_CHAT, s.text, int(std::strlen(s.text)));
        step();
    }
    std::vector<uint32_t> acks;
    for (const race_server_msg* a : srv->of_kind(NET_ACK))
        acks.push_back(a->m.value);
    EXPECT_EQ(acks, (std::vector<uint32_t>{0, 2, 2, 1}));
    std::vector<std::string> lines;
    // Reading starts at msg_ring.next, the oldest place in the ring, and goes round once, so the
    // lines come out in the order they were printed.
    for (int i = 0; i < MSG_RING_LINES; i++) {
        std::string line = msg_ring.lines[(msg_ring.next + i) % MSG_RING_LINES];
        if (line == "zero" || line == "one" || line == "two")
            lines.push_back(line);
    }
    EXPECT_EQ(lines, (std::vector<std::string>{"zero", "one", "two"}));
}

TEST_F(NetClient, OurReliableMessagesGoOneAtATimeUntilAcked)
{
    racing();
    srv->answer = false;
    srv->ack = false;
    srv->got.clear();
    size_t before = srv->reliable_in.size();
    std::string big(500, 'x');
    net_queue_reliable(NET_R_CHAT, big.data(), int(big.size()));
    net_queue_reliable(NET_R_CHAT, "second", 6);
    // One second without an ack: the first message goes out at once and again after half a second,
    // perhaps a third time at the end. The second message must not appear, as it waits behind the
    // first.
    step(128);
    auto sent = srv->of_kind(NET_RELIABLE);
    ASSERT_GE(sent.size(), 2u);
    EXPECT_LE(sent.size(), 3u) << "at once, then every half second";
    for (const race_server_msg* r : sent) {
        EXPECT_EQ(r->bytes.size(), 480u) << "a 500-byte payload goes out as 480 bytes";
        EXPECT_EQ(r->m.value, sent[0]->m.value) << "only the head is in flight";
    }
    srv->ack = true;
    step(128);
    ASSERT_EQ(srv->reliable_in.size(), before + 2);
    // The 480 bytes sent are 14 bytes of head and 466 of payload, so the last 34 of the 500
    // characters are cut off.
    EXPECT_EQ(srv->reliable_in[before].second, big.substr(0, 466));
    EXPECT_EQ(srv->reliable_in[before + 1].second, "second");
}

TEST_F(NetClient, ServerCommands)
{
    racing();
    // Arcade is switched on both in the setting and on the rider, so that the command has
    // something to turn off.
    cfg_arcade.value = 1;
    rider_set_arcade(own(), 1);
    command("no_arcade");
    EXPECT_EQ(no_arcade, 1);
    EXPECT_TRUE(printed("Arcade physics disabled"));
    EXPECT_EQ(rider_get_arcade(own()), 0);

    command("off_course_bias 12.5");
    EXPECT_FLOAT_EQ(off_course_bias, 12.5f);
    command("off_course_bias nan");
    command("off_course_scale inf");
    EXPECT_FLOAT_EQ(off_course_bias, 12.5f) << "a number that is no number is ignored";
    EXPECT_FLOAT_EQ(off_course_scale, 1.5f);
    command("off_course_scale 2");
    EXPECT_FLOAT_EQ(off_course_scale, 2.0f);

    const struct {
        const char* text;
        int32_t first, rest;
    } knockouts[] = {
        {"knockout 5 7", 5, 7},
        {"knockout", 0, 0},
        {"  knockout 3", 3, 3},
        {"knockoutx 9", 3, 3},  // not the word: the table stays
        {"knockout 99999999999 -5", INT32_MAX - 512, -5},
    };
    // The first number goes into entry 0 and the second into the rest; a single number fills the
    // whole table, and none fills it with 0. A number too large ends at INT32_MAX - 512. The rows
    // depend on their order: "knockoutx 9" must leave the 3s of the row before.
    for (const auto& k : knockouts) {
        command(k.text);
        EXPECT_EQ(knockout_table[0], k.first) << k.text;
        for (int i = 1; i < KNOCKOUT_ENTRIES; i++)
            EXPECT_EQ(knockout_table[i], k.rest) << k.text << " entry " << i;
    }

    command(" sendready");
    EXPECT_EQ(net_send_ready, 0) << "sendready must be the whole text";
    command("sendready");
    EXPECT_EQ(net_send_ready, 1);
    // Unlike sendready, the denial is accepted with a space in front.
    command(" senddenied");
    EXPECT_EQ(net_send_ready, 0);
    EXPECT_TRUE(printed("Send file denied"));

    // The reset of a new connection leaves the knockout table alone.
    net_disconnect();
    EXPECT_EQ(no_arcade, 0);
    EXPECT_FLOAT_EQ(off_course_bias, 10.0f);
    EXPECT_FLOAT_EQ(off_course_scale, 1.5f);
    EXPECT_EQ(knockout_table[0], INT32_MAX - 512);
}

TEST_F(NetClient, GateTimesBothWays)
{
    racing();
    srv->got.clear();
    size_t before = srv->reliable_in.size();
    // Gives the own rider one passed gate, gate 0 at tick 1200, by writing the time and then
    // setting the count to 1. The client notices it in its next steps and reports it to the
    // server.
    rider_set_gate_tick(own(), 0, 1200);
    rider_truncate_gates(own(), 1);
    step(4);
    ASSERT_EQ(srv->reliable_in.size(), before + 1);
    EXPECT_EQ(srv->reliable_in[before].first, NET_R_GATE);
    std::string g = srv->reliable_in[before].second;
    // Three 32-bit values: session, gate index and tick.
    ASSERT_EQ(g.size(), 12u);
    uint32_t session, index, tick;
    net_parse_gate(reinterpret_cast<const unsigned char*>(g.data()), 12, &session, &index, &tick);
    EXPECT_EQ(session, srv->session);
    EXPECT_EQ(index, 0u);
    EXPECT_EQ(tick, 1200u);
    step(8);
    EXPECT_EQ(srv->reliable_in.size(), before + 1) << "one message per gate";

    const net_gate_time times[] = {
        {4, 2, 300},                  // rider 4 has passed three gates
        {160, 1, 5},                  // no such slot
        {net_own_slot, 6, 5},         // our own gates are ours
        {9, 1, 5},                    // an empty slot
        {4, 0x7fffffffu, 7},          // beyond any course
        {4, 0xffffffffu, 7},          // -1 as a gate index
    };
    unsigned char payload[NET_MAX_DATAGRAM];
    // One message with six times, of which only the first may be applied. Gate index 2 means three
    // gates passed, so the count of rider 4 becomes 3.
    int n = net_build_gate_times(payload, srv->session, times, 6);
    results_calls = 0;
    srv->send_reliable(NET_R_GATE, payload, n);
    step(2);
    rider* r4 = g_race.rider_table[4].r;
    EXPECT_EQ(rider_get_gate_count(r4), 3);
    EXPECT_EQ(rider_gate_tick(r4, 2), 300);
    EXPECT_EQ(rider_get_gate_count(own()), 1);
    // One update of the results for the message, not one for each time in it.
    EXPECT_EQ(results_calls, 1);

    // Another session's times change nothing; a count of 0 still updates
    // the results.
    n = net_build_gate_times(payload, srv->session + 1, times, 1);
    srv->send_reliable(NET_R_GATE, payload, n);
    n = net_build_gate_times(payload, srv->session, times, 0);
    srv->send_reliable(NET_R_GATE, payload, n);
    // The first of the two messages belongs to another session and adds no update; the second has
    // the right session and no times, and brings the total from 1 to 2.
    step(200);
    EXPECT_EQ(results_calls, 2);
}

TEST_F(NetClient, FileSending)
{
    std::string folder = std::string(fs_search_folder(0)) + "outgoing/";
    std::filesystem::create_directories(folder);
    // 600 bytes with zeros and values above 127 among them, so a transfer that treated the file as
    // text would show.
    std::string data(600, '\0');
    for (size_t i = 0; i < data.size(); i++)
        data[i] = char(i * 7);
    qv_test_write_file(folder + "lap_1.bin", data);

    const struct {
        const char* line;
        const char* message;
    } refused[] = {
        {"sendfile ../lastlog.txt", "Filename may only contain alphanumeric characters, '_' or '.'"},
        {"sendfile a/b", "Filename may only contain alphanumeric characters, '_' or '.'"},
        {"sendfile nothere.bin", "Can't open file"},
        {"sendfile ..", "Can't open file"},
        {"sendfile", "Can't open file"},
    };
    // The characters of the name are judged before the file is opened. A slash is refused by that
    // rule, while ".." consists of allowed characters and fails at the opening instead.
    for (const auto& c : refused) {
        msg_clear_all();
        net_send_file(c.line);
        EXPECT_TRUE(printed(c.message)) << c.line;
    }
    std::string long_line = "sendfile " + std::string(1020, 'a');
    net_send_file(long_line.c_str());
    EXPECT_TRUE(printed("Filename too long"));

    // Being offline does not stop the file from being opened as the current transfer. That is why
    // the next sendfile, once racing, reports that it stops a previous one.
    net_send_file("sendfile lap_1.bin");
    EXPECT_TRUE(printed("Not connected to server"));
    EXPECT_TRUE(printed("Sending file"));

    racing();
    size_t before = srv->reliable_in.size();
    msg_clear_all();
    net_send_file("  sendfile   lap_1.bin");
    EXPECT_TRUE(printed("Stopping previous transfer"));
    step(4);
    // Only the request has gone out so far. The contents wait until the server answers with
    // sendready.
    ASSERT_EQ(srv->reliable_in.size(), before + 1);
    EXPECT_EQ(srv->reliable_in[before].second, "sendfile");
    command("sendready");
    step(256);
    std::vector<std::string> texts;
    std::string sent;
    // Starts one past the "sendfile" request. Parts are noted by their size without the ten
    // characters of "sendpart -": 600 bytes come as 256, 256 and 88, and the name follows last.
    for (size_t i = before + 1; i < srv->reliable_in.size(); i++) {
        const std::string& t = srv->reliable_in[i].second;
        if (t.compare(0, 10, "sendpart -") == 0) {
            texts.push_back(std::to_string(t.size() - 10));
            sent += t.substr(10);
        } else {
            texts.push_back(t);
        }
    }
    EXPECT_EQ(texts, (std::vector<std::string>{"256", "256", "88", "namefile lap_1.bin"}));
    EXPECT_EQ(sent, data);

    // Denied: the file is closed and nothing more goes out.
    net_send_file("sendfile lap_1.bin");
    command("senddenied");
    // Counted after the denial, so the second transfer's own request is included and anything
    // later would be a part that should not have been sent.
    size_t now = srv->reliable_in.size();
    step(128);
    EXPECT_EQ(srv->reliable_in.size(), now);
}

// A server that stops acking holds the transfer back: the file is read a
// part at a time as the server takes them, not queued whole in the client's
// memory, and a denial leaves no queued parts to go on going out.
TEST_F(NetClient, FilePartsWaitForTheServersAcks)
{
    std::string folder = std::string(fs_search_folder(0)) + "outgoing/";
    std::filesystem::create_directories(folder);
    std::string data(80 * NET_FILE_PART_MAX, '\0');
    // i * 13 alone repeats every 256 bytes, which would make all 256-byte parts alike. Adding i /
    // 256 shifts each part by one, so a part that is lost, doubled or out of place changes the
    // result.
    for (size_t i = 0; i < data.size(); i++)
        data[i] = char(i * 13 + i / 256);
    qv_test_write_file(folder + "big.bin", data);
    // Counts the messages the client still holds for sending, the one waiting for its ack
    // included.
    auto queued = [] {
        int n = 0;
        for (const reliable_node* node = net_link.send_queue; node; node = node->next)
            n++;
        return n;
    };

    racing();
    size_t before = srv->reliable_in.size();
    net_send_file("sendfile big.bin");
    command("sendready");
    // The acks stop only after sendready has been taken, so the transfer is already under way when
    // it stalls.
    srv->ack = false;
    // Ten seconds: forty parts' time.
    step(10 * 128);
    EXPECT_LE(queued(), 1) << "nothing more is read while a part waits for its ack";

    srv->ack = true;
    // Forty parts in ten seconds is four a second, so the 80 parts need about 20 seconds, and 30
    // leave some to spare.
    step(30 * 128);
    EXPECT_EQ(queued(), 0);
    std::string sent, last;
    for (size_t i = before; i < srv->reliable_in.size(); i++) {
        const std::string& t = srv->reliable_in[i].second;
        if (t.compare(0, 10, "sendpart -") == 0)
            sent += t.substr(10);
        last = t;
    }
    EXPECT_EQ(sent, data) << "every part once, in order";
    EXPECT_EQ(last, "namefile big.bin");

    // Denied while the server holds a part back: only that part is left.
    size_t at = srv->reliable_in.size();
    net_send_file("sendfile big.bin");
    step(8);
    command("sendready");
    step(64);
    // Half a second of normal sending lets about two parts through. Then a part is left waiting
    // without its ack while two more seconds pass, and the acks come back just before the denial.
    srv->ack = false;
    step(2 * 128);
    srv->ack = true;
    command("senddenied");
    step(4 * 128);
    EXPECT_EQ(queued(), 0);
    size_t parts = 0;
    for (size_t i = at; i < srv->reliable_in.size(); i++)
        parts += srv->reliable_in[i].second.compare(0, 10, "sendpart -") == 0;
    EXPECT_LE(parts, 4u) << "what was sent before the denial, and no more";
}

TEST_F(NetClient, RestartWithANewSession)
{
    racing();
    unsigned char b[NET_MAX_DATAGRAM + 1];
    // A restart counts only if its session is newer than the client's; this one is one lower and
    // must be ignored.
    srv->send(b, net_build_restart(b, srv->session - 1));
    step(2);
    EXPECT_EQ(net_state, NET_S_RACING) << "an older session is no restart";
    srv->session++;
    srv->send(b, net_build_restart(b, srv->session));
    step(2);
    EXPECT_EQ(net_state, NET_S_RESTART);
    auto restarts = srv->of_kind(NET_RESTART);
    ASSERT_FALSE(restarts.empty());
    EXPECT_EQ(restarts.back()->m.value, srv->session);
    EXPECT_TRUE(printed("Sending restart"));
    // After the restart the client waits for the track again and goes through the later stages of
    // the connection once more, with a second race start at the end.
    srv->send_track_info();
    ASSERT_TRUE(reach(NET_S_RACING));
    EXPECT_EQ(started.calls, 2);
    EXPECT_EQ(net_session, srv->session);
}

TEST_F(NetClient, DisconnectsAndRestartRequests)
{
    racing();
    net_request_restart();
    step();
    auto requests = srv->of_kind(NET_RESTART_REQUEST);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0]->m.value, 1u);
    EXPECT_TRUE(printed("Requesting restart"));

    // From the menu: goodbye every second until the server answers.
    srv->answer = false;
    net_request_disconnect();
    // 300 steps are 2.34 seconds, which at one goodbye a second gives two to four. The client
    // stays in the disconnect state because nobody answers.
    step(300);
    EXPECT_EQ(net_state, NET_S_DISCONNECT);
    size_t goodbyes = srv->of_kind(NET_DISCONNECT).size();
    EXPECT_GE(goodbyes, 2u);
    EXPECT_LE(goodbyes, 4u);
    srv->answer = true;
    step(130);
    EXPECT_EQ(net_socket, -1);
    // The request to connect is cleared too; otherwise the next step would begin a new connection.
    EXPECT_EQ(net_connect_host, nullptr);
    EXPECT_TRUE(printed("Disconnected"));

    // Before the server has answered at all, the client just stops.
    fresh_server();
    srv->answer = false;
    step(3);
    // No step follows: with no answer from the server so far there is no goodbye to wait for, and
    // the call itself takes the client offline.
    net_request_disconnect();
    EXPECT_EQ(net_socket, -1);
    EXPECT_TRUE(printed("Disconnected"));

    // Shutdown: one goodbye and offline.
    fresh_server();
    racing();
    size_t before = srv->of_kind(NET_DISCONNECT).size();
    net_disconnect();
    // The client has already sent its goodbye inside net_disconnect, so only the server needs a
    // turn to receive it.
    srv->step();
    EXPECT_EQ(srv->of_kind(NET_DISCONNECT).size(), before + 1);
    EXPECT_TRUE(printed("Disconnecting"));
    EXPECT_EQ(net_socket, -1);
    EXPECT_EQ(net_own_slot, NET_NO_SLOT);
    EXPECT_EQ(net_own_gate, 160);
}

TEST_F(NetClient, TheServersGhostRidesOurOwnRideLate)
{
    srv->ghost_slot = 4;
    racing();
    // Passes gate 0 at the present tick, so the ghost in slot 4 should show the same gate after
    // ghost_delay steps. The first two steps are too few for that, and the 16 beyond the delay
    // leave time for the frames and the gate message to arrive.
    rider_set_gate_tick(own(), 0, uint32_t(g_race.tick));
    rider_truncate_gates(own(), 1);
    step(2);
    EXPECT_EQ(net_last_tick[4], 0u) << "nothing of the ghost before its delay";
    step(int(srv->ghost_delay) + 16);
    EXPECT_GT(net_last_tick[4], 0u);
    EXPECT_EQ(rider_get_gate_count(g_race.rider_table[4].r), 1) << "our gate, late, as the ghost's";
    EXPECT_GE(results_calls, 1);
}

// What a hostile datagram must not change.
struct client_snapshot {
    // A field added here has to be filled in take() and compared in operator== as well, or a
    // change to it goes unseen.
    int32_t state, own_gate;
    uint32_t session, own_slot, client_id;
    std::vector<uint32_t> last_ticks;
    std::vector<int32_t> lineup, gates;
    std::vector<int32_t> knockout;
    int32_t arcade;
    float bias, scale;
    const char* names[NET_SLOTS];

    static client_snapshot take()
    {
        client_snapshot s;
        s.state = net_state;
        s.own_gate = net_own_gate;
        s.session = net_session;
        s.own_slot = net_own_slot;
        s.client_id = net_client_id;
        s.last_ticks.assign(net_last_tick, net_last_tick + NET_SLOTS);
        s.lineup.assign(net_lineup, net_lineup + NET_SLOTS);
        // A slot without a rider is noted as -1, apart from a rider with no gates, which is 0. A
        // rider created or freed by a bad datagram therefore shows as a difference.
        for (const rider_slot& slot : g_race.rider_table)
            s.gates.push_back(slot.r ? rider_get_gate_count(slot.r) : -1);
        s.knockout.assign(knockout_table, knockout_table + KNOCKOUT_ENTRIES);
        s.arcade = no_arcade;
        s.bias = off_course_bias;
        s.scale = off_course_scale;
        for (int i = 0; i < NET_SLOTS; i++)
            s.names[i] = net_rider_info[i].name;
        return s;
    }
    bool operator==(const client_snapshot& o) const
    {
        return state == o.state && own_gate == o.own_gate && session == o.session && own_slot == o.own_slot &&
               client_id == o.client_id && last_ticks == o.last_ticks && lineup == o.lineup && gates == o.gates &&
               knockout == o.knockout && arcade == o.arcade && bias == o.bias && scale == o.scale &&
               std::equal(names, names + NET_SLOTS, o.names);
    }
};

TEST_F(NetClient, HostileDatagramsLeaveTheClientRunningAndUnchanged)
{
    racing();
    // With the server silent, the hand-made datagrams are the only thing that could change the
    // snapshot, which is taken after the last real ones have been read.
    srv->answer = false;
    srv->racing = false;
    step(4);
    const uint32_t S = srv->session;
    unsigned char b[NET_MAX_DATAGRAM + 1];
    struct hostile {
        std::string what;
        std::vector<unsigned char> bytes;
    };
    std::vector<hostile> cases;
    // Every kind cut short of its fixed fields, with fields that would act.
    unsigned char digest[20] = {};
    std::vector<std::pair<std::string, std::vector<unsigned char>>> whole = {
        {"version", bytes_of(b, net_build_version(b, 1, 2, 6))},
        {"track info", bytes_of(b, net_build_track_info(b, S, 1, 1, 1, digest, ""))},
        {"rider info", bytes_of(b, net_build_rider_info(b, S, 8, ""))},
        {"race start", bytes_of(b, net_build_race_start(b, S, 0, ""))},
        {"clock", bytes_of(b, net_build_clock(b, S, 900000, 0))},
        {"state", bytes_of(b, net_build_server_state(b, S, 900000, 0))},
        {"restart", bytes_of(b, net_build_restart(b, S + 1))},
        {"reliable", bytes_of(b, net_build_server_reliable(b, 0, NET_R_COMMAND, "", 0))},
        {"ack", bytes_of(b, net_build_server_ack(b, 0))},
    };
    // Each message is cut at every length from 1 byte up to one short of its full size. The full
    // message is left out because it may rightly act: the restart with session S + 1, for example,
    // would start a new session.
    for (const auto& w : whole)
        for (size_t n = 1; n < w.second.size(); n++)
            cases.push_back({w.first + " cut to " + std::to_string(n),
                             std::vector<unsigned char>(w.second.begin(), w.second.begin() + long(n))});
    // Counts beyond the datagram.
    int n = net_build_server_state(b, S, 900000, 0);
    // The count of entries follows the kind byte and three 32-bit values, 1 + 3 * 4 = 13 bytes in.
    // This one claims entries where the datagram has none.
    net_put_u32(b + 13, 0xffffffffu);
    cases.push_back({"state count beyond the datagram", bytes_of(b, n)});
    // One real entry with a count of 1000. It names slot 60, which has no rider, so even reading
    // that one entry changes nothing in the snapshot.
    n = net_add_state_entry(b, net_build_server_state(b, S, 900000, 0), 60, 1, 5, srv->frame);
    net_put_u32(b + 13, 1000);
    cases.push_back({"state count beyond its one entry (an empty slot)", bytes_of(b, n)});
    // Slots, gates and ticks out of range.
    cases.push_back({"version with slot 160", bytes_of(b, net_build_version(b, 160, 2, 6))});
    cases.push_back({"version with slot 2^32-1", bytes_of(b, net_build_version(b, 0xffffffffu, 2, 6))});
    cases.push_back({"rider info for slot 9999", bytes_of(b, net_build_rider_info(b, S, 9999, "kx450f(2013)\n1\nX"))});
    n = net_build_server_state(b, S, 900000, 0);
    n = net_add_state_entry(b, n, 65535, 1, 0xffffffffu, srv->frame);
    n = net_add_state_entry(b, n, 160, 1, 0xffffffffu, srv->frame);
    cases.push_back({"state entries for slots 65535 and 160", bytes_of(b, n)});
    cases.push_back({"unknown kinds", {19, 1, 2, 3}});
    cases.push_back({"kind 200", {200, 1, 2, 3}});
    cases.push_back({"kind 12", {12, 0, 0, 0, 0}});
    cases.push_back({"restart request from the server", {13, 1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0}});
    cases.push_back({"empty datagram", {}});

    client_snapshot before = client_snapshot::take();
    for (const hostile& h : cases) {
        srv->send(h.bytes.data(), int(h.bytes.size()));
        // One datagram a step, so a failure is reported under the name of the case that caused it.
        step();
        EXPECT_NE(net_socket, -1) << h.what;
        EXPECT_TRUE(client_snapshot::take() == before) << h.what;
    }
    EXPECT_TRUE(printed("State packet too small"));

    // Gate times: counts beyond the payload, slots and gates out of range.
    unsigned char payload[64];
    net_put_u32(payload, S);
    // A count of 0x40000000 multiplied by an entry size divisible by four wraps to 0 in 32 bits,
    // so a length check made on such a product would let it pass. The payload holds the session
    // and the count and no times at all.
    net_put_u32(payload + 4, 0x40000000u);
    srv->send_reliable(NET_R_GATE, payload, 8);
    const net_gate_time bad[] = {{160, 1, 1}, {4, uint32_t(RIDER_GATE_INDEX_LIMIT), 1}, {0xffffffffu, 0, 0}};
    srv->send_reliable(NET_R_GATE, payload, net_build_gate_times(payload, S, bad, 3));
    // Three bytes are too few even for the session number.
    srv->send_reliable(NET_R_GATE, payload, 3);
    step(200);
    EXPECT_TRUE(client_snapshot::take() == before) << "gate times";

    // A datagram too long for the protocol is lost whole, with its error.
    std::vector<unsigned char> big(1500, 0);
    // The first byte is that of a disconnect, so acting on the part of the datagram that fits
    // would take the client offline, and the test would see it.
    big[0] = NET_DISCONNECT;
    srv->send(big.data(), int(big.size()));
    step();
    EXPECT_NE(net_socket, -1);
    EXPECT_TRUE(printed("WSAEMSGSIZE"));
    std::vector<unsigned char> edge(1023, 0);
    edge[0] = NET_SERVER_MESSAGE;
    // Text up to the last byte with no zero at the end, so its length has to come from the
    // datagram. This case stands last because a server message moves the client into the
    // disconnect state.
    std::memset(edge.data() + 1, 'a', 1022);
    srv->send(edge.data(), 1023);
    step();
    EXPECT_EQ(net_state, NET_S_DISCONNECT) << "1023 bytes still arrive";
}

TEST_F(NetClient, DatagramsFromAnotherAddressAreIgnored)
{
    racing();
    race_server stranger;
    ASSERT_TRUE(stranger.open());
    // The second server has its own socket and so its own port, and is handed the client's
    // address. Its datagrams are well formed and would act if they came from the real server.
    stranger.client = srv->client;
    stranger.have_client = true;
    unsigned char b[NET_MAX_DATAGRAM + 1];
    stranger.send(b, net_build_server_disconnect(b));
    stranger.send(b, net_build_server_message(b, "go away"));
    stranger.send_command("knockout 99");
    step(4);
    EXPECT_EQ(net_state, NET_S_RACING);
    EXPECT_FALSE(printed("go away"));
    EXPECT_EQ(knockout_table[0], 0);
}

TEST_F(NetClient, AFloodOfEarlyReliableNumbersIsBounded)
{
    racing();
    srv->answer = false;
    // Far ahead of the expected number, and wrapping numbers: acked, not
    // kept beyond the window the client holds.
    for (uint32_t q = 1; q < 3000; q += 7) {
        srv->send_reliable_numbered(q, NET_R_CHAT, "early", 5);
        if (q % 70 == 1)
            step();
    }
    // In wrapping 32-bit arithmetic this number is one before 0, so it lies behind the expected
    // number although it is the largest there is.
    srv->send_reliable_numbered(0xffffffffu, NET_R_CHAT, "wrapped", 7);
    step(4);
    EXPECT_NE(net_socket, -1);
    EXPECT_GE(srv->of_kind(NET_ACK).size(), 400u);
    msg_clear_all();
    // The product is 0, the number the client has been waiting for. Its delivery shows that the
    // flood has not blocked the stream.
    srv->send_reliable_numbered(srv->expected_in * 0, NET_R_CHAT, "now", 3);
    step(2);
    EXPECT_TRUE(printed("now"));
    EXPECT_FALSE(printed("wrapped"));
}

// How often the log holds the text.
int logged(const std::string& text)
{
    // Reads the whole log, which holds the lines of earlier tests too. To count new lines, take
    // the count before and after.
    std::string log = qv_test_read_file(std::getenv("TRUV_LOGFILE"));
    int n = 0;
    for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1))
        n++;
    return n;
}

TEST_F(NetClient, ABurstOfEarlyReliableNumbersIsDeliveredInOrderWhenTheGapFills)
{
    racing();
    // 2000 chat lines of the largest size, numbered past one the server
    // holds back; then the gap; then the race's last word.
    std::vector<std::string> texts;
    for (int i = 0; i < 2000; i++) {
        char head[32];
        std::snprintf(head, sizeof head, "early-%04d ", i);
        // The filler brings the datagram, head included, to exactly NET_MAX_DATAGRAM bytes. Four
        // digits and a space make each label unique to search for.
        texts.push_back(head + std::string(NET_MAX_DATAGRAM - NET_SERVER_RELIABLE_HEAD - std::strlen(head), '.'));
    }
    srv->flood("the-gap-fills", texts);
    srv->send_chat("Results-after-the-burst");
    for (int i = 0; i < 3000 && !printed("Results-after-the-burst"); i++)
        step();
    ASSERT_TRUE(printed("Results-after-the-burst"));
    EXPECT_TRUE(srv->early.empty()) << "every early number was acked";

    // The order is checked in the log because the message ring cannot be relied on to keep 2000
    // lines.
    std::string log = qv_test_read_file(std::getenv("TRUV_LOGFILE"));
    size_t at = log.rfind("the-gap-fills");
    ASSERT_NE(at, std::string::npos);
    for (int i = 0; i < 2000; i++) {
        char head[32];
        std::snprintf(head, sizeof head, "early-%04d ", i);
        size_t next = log.find(head, at);
        ASSERT_NE(next, std::string::npos) << head << "is delivered";
        // Two searches have to agree: the next line of any number after the present one must also
        // be the line with the number expected. A line skipped, repeated or swapped makes them
        // differ.
        EXPECT_EQ(log.find("early-", at + 1), next) << head << "comes next";
        at = next;
    }
    EXPECT_GT(log.find("Results-after-the-burst", at), at);
    EXPECT_EQ(logged("Too many reliable messages"), 0);
}

TEST_F(NetClient, PastTheHoldBudgetEarlyNumbersAreRefusedAndLoggedOnce)
{
    racing();
    // Enough texts of 1000 characters to come close to the whole budget by their length alone,
    // held back behind a first message.
    std::vector<std::string> texts(NET_HOLD_BUDGET / 1000, std::string(1000, 'x'));
    int before = logged("Too many reliable messages");
    srv->flood("never", texts);
    for (int i = 0; i < 3000 && !srv->early.empty(); i++)
        step();
    EXPECT_TRUE(srv->early.empty()) << "refused numbers are acked all the same";
    // More than one message is refused, yet the log gains a single line, so a flood cannot fill
    // the log as well. The count from before is subtracted because the log covers earlier tests
    // too.
    EXPECT_GT(net_link.held.refused, 1u);
    EXPECT_LE(net_link.held.held_bytes, NET_HOLD_BUDGET);
    EXPECT_EQ(logged("Too many reliable messages") - before, 1);
    EXPECT_EQ(net_state, NET_S_RACING);
}

TEST_F(NetClient, FakeLagHoldsEveryDatagramItsTime)
{
    racing();
    srv->answer = false;
    srv->racing = false;
    step(2);
    net_fake_lag = 0.2;
    msg_clear_all();
    srv->send_reliable_numbered(0, NET_R_CHAT, "late", 4);
    // Counts the steps until the line appears. At 128 a second, 25 steps are short of 0.2 seconds
    // and 26 are past it; the two extra ones allow for the turn in which the datagram is taken in
    // and handed on.
    int steps = 0;
    while (!printed("late") && steps < 200) {
        step();
        steps++;
    }
    EXPECT_GE(steps, 26) << "0.2 s is 25.6 steps";
    EXPECT_LE(steps, 28);

    // A datagram too long is lost in the lag queue too.
    std::vector<unsigned char> big(1500, 0);
    big[0] = NET_DISCONNECT;
    srv->send(big.data(), int(big.size()));
    // 40 steps are longer than the lag, so the datagram's time has passed and the client has dealt
    // with it.
    step(40);
    EXPECT_NE(net_socket, -1);
}

TEST_F(NetClient, FakeLossDropsAsTheGeneratorSays)
{
    racing();
    srv->answer = false;
    srv->racing = false;
    step(2);
    net_fake_loss = 50;
    // The generator is run ahead to learn what it will say, then its seed is put back so the
    // client draws the same 100 numbers. A number of at least 50 * 327 = 16350 means the datagram
    // is kept. The server must be silent, since any other datagram would use up a draw and shift
    // the rest.
    uint32_t seed = net_link.fake_loss_seed;
    int expected = 0;
    for (int i = 0; i < 100; i++)
        if (net_fake_loss_rand() >= 50 * 327)
            expected++;
    net_link.fake_loss_seed = seed;
    msg_clear_all();
    unsigned char b[NET_MAX_DATAGRAM + 1];
    for (int i = 0; i < 100; i++)
        srv->send(b, net_build_full(b));
    step(3);
    int full = 0;
    for (const auto& line : msg_ring.lines)
        if (std::string(line).find("Server is full") != std::string::npos)
            full++;
    EXPECT_EQ(full, expected);
    // Rules out a generator that keeps or drops nearly everything, with which the equality above
    // would prove little.
    EXPECT_GT(expected, 20);
    EXPECT_LT(expected, 80);
}

}  // namespace
