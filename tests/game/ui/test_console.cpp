// The console: its commands as a table of lines and what each one shows and
// changes, the camera keyframes it adds and removes, the history and its
// browsing, the chat limit, named setups kept inside their folder, and the
// track information file of the generated starter track.
#include "bike/race_session.h"
#include "bike/rider.h"
#include "core/fs_index.h"
#include "core/game_globals.h"
#include "core/msg.h"
#include "game/net/net_client.h"
#include "game/net/net_link.h"
#include "game/race/demo.h"
#include "game/race/engine_sound.h"
#include "game/race/game_clock.h"
#include "game/settings/bike_setup.h"
#include "game/settings/config.h"
#include "game/settings/game_lists.h"
#include "game/ui/console.h"
#include "game/ui/console_test.h"
#include "game/view/camera.h"
#include "qv_test.h"
#include "tests/core/fs_test_env.h"
#include "tests/core/generated_data.h"
#include "tests/core/gl_test_context.h"
#include "track/timing_gates.h"
#include "track/track_globals.h"
#include "track/track_list.h"
#include "track/track_loader.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// Every message shown since the mark, in order.
std::vector<std::string> shown_since(int mark)
{
    // The mark is msg_ring.next as it was before the messages came, and the walk wraps at the end
    // of the ring. Fewer than MSG_RING_LINES messages may have come since: after a full lap next
    // equals the mark again and the result is empty.
    std::vector<std::string> out;
    for (int i = mark; i != msg_ring.next; i = (i + 1) % MSG_RING_LINES)
        out.push_back(msg_ring.lines[i]);
    return out;
}

// The brackets keep the line borders visible in a comparison: two messages give [a][b], one gives
// [ab], and none gives an empty string.
std::string joined(const std::vector<std::string>& lines)
{
    std::string s;
    for (const std::string& l : lines)
        s += "[" + l + "]";
    return s;
}

uint32_t key(int nav)
{
    return nav_keys[nav];
}

// The cast to unsigned char comes first because a plain char above 127 may be negative and would
// widen to a huge key code.
void type(const std::string& text)
{
    for (char c : text)
        console_handle_key(uint32_t(static_cast<unsigned char>(c)));
}

// A file that can't be opened reads as empty, so a comparison with the expected text fails without
// a check of its own.
std::string read_file(const std::string& path)
{
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return "";
    std::string s;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
        s.append(buf, n);
    std::fclose(f);
    return s;
}

class Console : public testing::Test {
protected:
    fs_test_env env;
    double saved_fov = 0;

    void SetUp() override
    {
        env = fs_fresh_folders(testing::UnitTest::GetInstance()->current_test_info()->name());
        // No window is open to look the bindings up in, so the navigation keys get made-up codes
        // from 1000 on, distinct from one another and clear of the character codes that type()
        // sends.
        for (int i = 0; i < NAV_KEYS; i++)
            nav_keys[i] = 1000 + i;
        // With 128 steps a second a keyframe's tick turns into a plain time: tick 256 is listed as
        // 2.00.
        g_settings.step_length = 1.0 / 128;
        console_reset();
        camera_keyframes_init();
        camera_keyframes.count = 0;
        cfg_draw_fps = 0;
        // Far enough from zero that the chat limit does not refuse a first line.
        game_time = 100;
        net_socket = -1;
        saved_fov = cfg_fov.value;
        g_race.viewed_slot = 0;
        g_race.time_trial = 0;
        g_race.tick = 0;
    }
    void TearDown() override
    {
        cfg_fov.value = saved_fov;
        camera_keyframes.count = 0;
        // Drops the messages a test left queued for a server; nothing here sends them.
        net_free_queues();
        net_socket = -1;
        demo_save_name[0] = 0;
        // A test that stops at a failed assertion may leave its demo open, and the next one would
        // then count as recording.
        if (demo_writing())
            demo_close_write();
        // The next test gets fresh folders, so the index of this test's files must not outlive it.
        fs_index_free();
    }

    // handled is what console_execute returned: 1 takes the line out of the input, 0 leaves it
    // there to be corrected.
    struct result {
        int handled;
        std::vector<std::string> shown;
    };
    // Goes straight to console_execute, past the input line and the history. The mark is taken
    // first so that just this line's messages are returned.
    static result run(const std::string& line)
    {
        int mark = msg_ring.next;
        int handled = console_execute(line.c_str());
        return {handled, shown_since(mark)};
    }

    // x serves as a label that tells keyframes of the same tick apart.
    static void add_key_at(int32_t tick, float x)
    {
        g_race.tick = tick;
        roaming_camera.position[0] = x;
        camera_add_keyframe();
    }
    static std::vector<int32_t> key_ticks()
    {
        std::vector<int32_t> t;
        for (int i = 0; i < camera_keyframes.count; i++)
            t.push_back(static_cast<camera_keyframe*>(truv_array_at(&camera_keyframes, i))->tick);
        return t;
    }
};

TEST_F(Console, CommandsShowAndChangeWhatTheySay)
{
    // The messages must match exactly, an empty list meaning that nothing is shown. holds looks at
    // the state afterwards and is null where the messages say enough.
    struct step {
        const char* line;
        int handled;
        std::vector<std::string> shown;
        std::function<bool()> holds;
    };
    // The steps run in order on the same state, so a later one can show that a bad argument kept
    // what an earlier one set.
    struct scenario {
        const char* what;
        std::vector<step> steps;
    };
    // The inner lambda copies v, since it is called long after fov_is has returned. Comparing with
    // == is exact here because the degrees used are whole numbers.
    auto fov_is = [](double v) { return [v] { return cfg_fov.value == v; }; };
    const std::vector<scenario> table = {
        {"togglefps twice, from off",
         {{"/togglefps", 1, {"FPS display ON"}, [] { return cfg_draw_fps == 1; }},
          {"/togglefps", 1, {"FPS display OFF"}, [] { return cfg_draw_fps == 0; }}}},
        {"fov right after the word", {{"/fov 60", 1, {"fov set"}, fov_is(60)}, {"/fov90", 1, {"fov set"}, fov_is(90)}}},
        {"fov after a blank", {{"/fov 60", 1, {"fov set"}, fov_is(60)}, {"/fov 90", 1, {"fov set"}, fov_is(90)}}},
        {"fov with a word keeps the field of view",
         {{"/fov 70", 1, {"fov set"}, fov_is(70)}, {"/fov wide", 1, {"Usage: fov <degrees>"}, fov_is(70)}}},
        {"fov with a number that is not finite",
         {{"/fov 70", 1, {"fov set"}, fov_is(70)}, {"/fov nan", 1, {"Usage: fov <degrees>"}, fov_is(70)}}},
        {"the backslash starts a command too", {{"\\togglefps", 1, {"FPS display ON"}, nullptr}}},
        {"an exact command with more after it is no command", {{"/togglefps now", 0, {}, nullptr}}},
        {"a command nobody knows", {{"/frobnicate", 0, {}, nullptr}}},
        {"messagelines needs its word to end",
         {{"/messagelinesx 3", 0, {}, nullptr},
          {"/messagelines 3", 1, {"Maximum showing messages is now 3"}, [] { return g_settings.message_lines == 3; }}}},
        {"messagelines without a number keeps the count",
         {{"/messagelines 4", 1, {"Maximum showing messages is now 4"}, [] { return g_settings.message_lines == 4; }},
          {"/messagelines", 1, {"Maximum showing messages is now 4"}, [] { return g_settings.message_lines == 4; }},
          {"/messagelines many", 1, {"Maximum showing messages is now 4"},
           [] { return g_settings.message_lines == 4; }}}},
        {"bbopt without a number keeps the window",
         {{"/bbopt 12", 1, {"Billboard optimization window is now 12"}, nullptr},
          {"/bbopt", 1, {"Billboard optimization window is now 12"}, nullptr}}},
        {"forcereload",
         {{"/forcereload", 1, {"Track will be reloaded on next restart"}, [] { return g_race.force_reload == 1; }}}},
        {"a formatting sign in a line is no format",
         {{"/namedemo %s%n%x", 1, {"Not currently recording a demo"}, nullptr}}},
        {"camangle and pipe want a rider to view", {{"/camangle 10 20", 0, {}, nullptr}, {"/pipe", 0, {}, nullptr}}},
    };
    for (const scenario& s : table) {
        // These two start from zero in every scenario. The field of view, the message count and
        // the billboard window carry over, so scenarios that depend on them set them in their
        // first step.
        cfg_draw_fps = 0;
        g_race.force_reload = 0;
        for (const step& st : s.steps) {
            result r = run(st.line);
            EXPECT_EQ(r.handled, st.handled) << s.what << ": " << st.line;
            EXPECT_EQ(joined(r.shown), joined(st.shown)) << s.what << ": " << st.line;
            if (st.holds) {
                EXPECT_TRUE(st.holds()) << s.what << ": " << st.line;
            }
        }
    }
}

TEST_F(Console, FpshistShowsEachFrameTimeBucketAndEmptiesThem)
{
    // Bucket j gets 10 * j + 1, so all eight differ and none is zero: a swapped or skipped bucket
    // would change the line, and an uncleared one would show in the second loop.
    for (int j = 0; j < 8; j++)
        game_clock.frame_hist[j] = 10 * j + 1;
    result r = run("/fpshist");
    EXPECT_EQ(r.handled, 1);
    EXPECT_EQ(joined(r.shown), joined({"128=1 64=11 32=21 16=31 8=41 4=51 2=61 1=71 "}));
    for (int j = 0; j < 8; j++)
        EXPECT_EQ(game_clock.frame_hist[j], 0) << "bucket " << j;
}

TEST_F(Console, ListfilesMatchesItsPatternInAnyCase)
{
    fs_put(env.data + "Mixed_Case_Thing.txt", "x");
    fs_put(env.data + "other.txt", "y");
    // The index may have been built before the two files were put there; without it the next
    // listing has to look at the folders again.
    fs_index_free();
    result all = run("/listfiles");
    result some = run("/listfiles THING");
    result none = run("/listfiles nothing-like-it");
    EXPECT_EQ(all.handled, 1);
    EXPECT_GE(all.shown.size(), 2u) << joined(all.shown);
    ASSERT_EQ(some.shown.size(), 1u) << joined(some.shown);
    EXPECT_NE(some.shown[0].find("Mixed_Case_Thing.txt"), std::string::npos) << some.shown[0];
    // A pattern without a match shows no message at all, though the command itself is known.
    EXPECT_TRUE(none.shown.empty()) << joined(none.shown);
    EXPECT_EQ(run("/listfilesTHING").handled, 0) << "listfiles is a word of its own";
}

TEST_F(Console, NamedemoNamesTheDemoBeingRecorded)
{
    // Without a recording the command is still handled, but it must leave the name alone.
    EXPECT_EQ(joined(run("/namedemo best").shown), "[Not currently recording a demo]");
    EXPECT_STREQ(demo_save_name, "");
    demo_open_write();
    ASSERT_TRUE(demo_writing());
    struct row {
        std::string line;
        const char* shown;
        std::string name;  // demo_save_name afterwards
    };
    // With the 7 characters of .qvdemo this makes 1023, or 1024 bytes with the closing zero. The
    // table shows that one more character is refused rather than cut.
    const std::string longest(1016, 'a');
    // The accepted rows show how a name is read: leading blanks are skipped, the name ends at the
    // next blank, and an ending already given is not added twice.
    const std::vector<row> table = {
        {"/namedemo best", "Demo name updated", "best.qvdemo"},
        {"/namedemo   best.qvdemo", "Demo name updated", "best.qvdemo"},
        {"/namedemo run2 and more", "Demo name updated", "run2.qvdemo"},
        {"/namedemo " + longest, "Demo name updated", longest + ".qvdemo"},
        {"/namedemo " + longest + "a", "Name too long", "unchanged"},
        {"/namedemo ../outside", "Demo names can't contain '/' or '\\'", "unchanged"},
        {"/namedemo sub\\inside", "Demo names can't contain '/' or '\\'", "unchanged"},
    };
    for (const row& r : table) {
        // A marker that no row asks for, set anew before each line, so a refused name can be told
        // from one that was emptied or partly written.
        std::snprintf(demo_save_name, sizeof demo_save_name, "unchanged");
        result got = run(r.line);
        EXPECT_EQ(got.handled, 1) << r.line.substr(0, 40);
        EXPECT_EQ(joined(got.shown), std::string("[") + r.shown + "]") << r.line.substr(0, 40);
        EXPECT_EQ(std::string(demo_save_name), r.name) << r.line.substr(0, 40);
    }
    // The demo is still open for writing here, so the refusal comes from the time trial alone.
    g_race.time_trial = 1;
    EXPECT_EQ(joined(run("/namedemo best").shown), "[Not currently recording a demo]") << "in a time trial";
    demo_save_name[0] = 0;
    demo_close_write();
}

TEST_F(Console, DeletekeyRemovesTheNearestKeyframe)
{
    // ticks are the keyframes added, now is the race tick at which the command is given, and left
    // is what must remain.
    struct row {
        const char* what;
        std::vector<int32_t> ticks;
        int32_t now;
        std::vector<int32_t> left;
    };
    // At 180 the distances are 80 and 120, so 100 goes; at 250 they are 150 and 50, so 300 goes.
    // At 200 both are 100 and the earlier one goes. The empty list gets the same answer as the
    // others.
    const std::vector<row> table = {
        {"one keyframe: the list empties", {300}, 0, {}},
        {"none: stays empty", {}, 50, {}},
        {"180 is nearer 100", {100, 300}, 180, {300}},
        {"250 is nearer 300", {100, 300}, 250, {100}},
        {"200, equally far: the earlier goes", {100, 300}, 200, {300}},
        {"before the first", {100, 300}, 10, {300}},
        {"on the last", {100, 300}, 300, {100}},
        {"after the last", {100, 300, 500}, 900, {100, 300}},
    };
    for (const row& r : table) {
        camera_keyframes.count = 0;
        for (int32_t t : r.ticks)
            add_key_at(t, 0);
        g_race.tick = r.now;
        result got = run("/deletekey");
        EXPECT_EQ(joined(got.shown), "[Keyframe deleted]") << r.what;
        EXPECT_EQ(key_ticks(), r.left) << r.what;
    }
    camera_keyframes.count = 0;
    add_key_at(5, 0);
    add_key_at(6, 0);
    // rmkey is a second word for deletekey and takes one keyframe of the two; clearkeys then
    // empties the list.
    EXPECT_EQ(joined(run("/rmkey").shown), "[Keyframe deleted]");
    EXPECT_EQ(key_ticks().size(), 1u);
    EXPECT_EQ(joined(run("/clearkeys").shown), "[Keyframes cleared]");
    EXPECT_TRUE(key_ticks().empty());
}

TEST_F(Console, AddkeyKeepsTheListInTickOrder)
{
    // The x values 1 to 5 record the order of arrival, so the three keyframes at tick 200 can be
    // told apart after sorting.
    add_key_at(300, 1);
    add_key_at(100, 2);
    add_key_at(200, 3);
    add_key_at(200, 4);
    add_key_at(200, 5);
    ASSERT_EQ(key_ticks(), (std::vector<int32_t>{100, 200, 200, 200, 300}));
    std::vector<float> xs;
    for (int i = 0; i < camera_keyframes.count; i++)
        xs.push_back(static_cast<camera_keyframe*>(truv_array_at(&camera_keyframes, i))->position[0]);
    EXPECT_EQ(xs, (std::vector<float>{2, 3, 4, 5, 1})) << "same-tick keyframes stay in the order they came";

    // Past the first capacity of 16 the list grows and stays sorted.
    for (int i = 0; i < 40; i++)
        add_key_at(1000 - i, 0);
    // The forty new ticks run from 1000 down to 961, so each goes in after 300 but before the ones
    // added just before it. With the first five that makes 45.
    std::vector<int32_t> t = key_ticks();
    EXPECT_EQ(t.size(), 45u);
    EXPECT_TRUE(std::is_sorted(t.begin(), t.end()));
}

TEST_F(Console, AddkeyTakesTheRoamingCameraAndListkeysShowsIt)
{
    cfg_fov.value = 75;
    roaming_camera.position[0] = 1.5f;
    roaming_camera.position[1] = 2.25f;
    roaming_camera.position[2] = -3;
    // The pitch is zero, so the stored quaternion is a turn about the vertical alone, by half the
    // yaw in its sine and cosine.
    roaming_camera.yaw = float(M_PI / 2);
    roaming_camera.pitch = 0;
    g_race.tick = 256;
    EXPECT_EQ(joined(run("/addkey").shown), "[Keyframe added]");
    ASSERT_EQ(camera_keyframes.count, 1);
    const camera_keyframe* k = static_cast<camera_keyframe*>(truv_array_at(&camera_keyframes, 0));
    EXPECT_FLOAT_EQ(k->fov, 75);
    EXPECT_EQ(k->tick, 256);
    // A quarter turn about the vertical: (0, sin 45, 0, cos 45).
    EXPECT_NEAR(k->rotation[0], 0, 1e-6);
    EXPECT_NEAR(k->rotation[1], std::sqrt(0.5), 1e-6);
    EXPECT_NEAR(k->rotation[2], 0, 1e-6);
    EXPECT_NEAR(k->rotation[3], std::sqrt(0.5), 1e-6);
    // The text is compared to the last sign: 0.7071 is rounded to 0.71, the third rotation part is
    // a negative zero, and 256 ticks at 128 a second are 2.00.
    EXPECT_EQ(joined(run("/listkeys").shown),
              "[pos = { 1.50, 2.25, -3.00 }, rot = { 0.00, 0.71, -0.00, 0.71 }, time = 2.00]");
    // The roaming camera is shared and the fixture does not reset it, so the test puts it back
    // itself.
    roaming_camera = {{0, 0, 0}, 0, 0, 0, 0, 90, 0};
}

TEST_F(Console, HistoryKeepsNinetyNineLinesAndBrowses)
{
    // Half as many lines again as the history holds, so the oldest must have been dropped by the
    // end.
    for (int i = 1; i <= 150; i++) {
        type("/bbopt " + std::to_string(i));
        console_handle_key(key(NAV_ENTER));
        ASSERT_STREQ(console_line.text, "") << "a handled line leaves the input";
    }
    // The count includes the line being edited, which leaves room for 99 earlier ones.
    EXPECT_EQ(console_history_count, 100);
    type("half typed");
    console_handle_key(key(NAV_UP));
    EXPECT_STREQ(console_line.text, "/bbopt 150");
    EXPECT_EQ(console_line.cursor, 10) << "the cursor goes to the end";
    for (int i = 0; i < 120; i++)
        console_handle_key(key(NAV_UP));
    EXPECT_STREQ(console_line.text, "/bbopt 52") << "up stops at the oldest of 99 earlier lines";
    EXPECT_EQ(console_history_index, 99);
    for (int i = 0; i < 120; i++)
        console_handle_key(key(NAV_DOWN));
    EXPECT_STREQ(console_line.text, "half typed") << "down stops at the line being edited";
    EXPECT_EQ(console_history_index, 0);

    // A refused line stays in the input and out of the history.
    ui_text_field_set(&console_line, "/nothing");
    // The keypad's Enter is used here to show that it submits like the other one. The refused line
    // would otherwise be the first one found going up.
    console_handle_key(key(NAV_KEYPAD_ENTER));
    EXPECT_STREQ(console_line.text, "/nothing");
    console_handle_key(key(NAV_UP));
    EXPECT_STREQ(console_line.text, "/bbopt 150");
}

TEST_F(Console, ScrollStaysWithinItsRange)
{
    // Many more presses than the range needs. If the position kept counting past its limit, the
    // same number of presses down would still end at zero, so the maximum is checked in between.
    for (int i = 0; i < 1000; i++)
        console_handle_key(key(NAV_PAGE_UP));
    EXPECT_EQ(console_scroll, CONSOLE_SCROLL_MAX);
    for (int i = 0; i < 1000; i++)
        console_handle_key(key(NAV_PAGE_DOWN));
    EXPECT_EQ(console_scroll, 0);
}

TEST_F(Console, ChatIsLimitedToOneLineInTwoSeconds)
{
    struct row {
        double time;
        int handled;
        const char* shown;
    };
    game_time = 1.5;
    // Chat is refused in the first two seconds after start-up too.
    const std::vector<row> table = {
        {1.5, 0, "[No one likes a spammer]"}, {2.5, 1, "[Not connected to server]"},
        {4.5, 0, "[No one likes a spammer]"}, {4.51, 1, "[Not connected to server]"},
        {6.0, 0, "[No one likes a spammer]"},
    };
    for (const row& r : table) {
        game_time = r.time;
        result got = run("hello");
        EXPECT_EQ(got.handled, r.handled) << r.time;
        EXPECT_EQ(joined(got.shown), r.shown) << r.time;
    }
    // Offline the line is still kept in the history.
    game_time = 20;
    // The time moved to 20 is well past the last accepted line, and the text now goes through the
    // input line, because run() would not touch the history.
    type("hello again");
    console_handle_key(key(NAV_ENTER));
    EXPECT_STREQ(console_line.text, "");
    console_handle_key(key(NAV_UP));
    EXPECT_STREQ(console_line.text, "hello again");
}

TEST_F(Console, ChatLineIsCutToWhatOneMessageCarries)
{
    // A socket number that the queue never uses: queued lines wait for the
    // client's step, which does not run here.
    net_socket = 1000;
    game_time = 50;
    // Longer than one message may be, and it opens with formatting signs, which must arrive as
    // plain characters.
    const std::string line = "%s%n" + std::string(600, 'c');
    EXPECT_EQ(run(line).handled, 1);
    ASSERT_NE(net_link.send_queue, nullptr);
    const reliable_node* n = net_link.send_queue;
    ASSERT_EQ(n->length, NET_RELIABLE_HEAD + CONSOLE_CHAT_BYTES);
    EXPECT_EQ(n->bytes[NET_RELIABLE_HEAD - 1], NET_R_CHAT);
    // The length is given because the chat bytes in a message have no closing zero to rely on.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(n->bytes + NET_RELIABLE_HEAD), CONSOLE_CHAT_BYTES),
              line.substr(0, CONSOLE_CHAT_BYTES));
    // Ten seconds later the limit lets a second line through. It is linked behind the first, and
    // its length counts the 5 characters of the text with no closing zero.
    game_time = 60;
    EXPECT_EQ(run("short").handled, 1);
    ASSERT_NE(n->next, nullptr);
    EXPECT_EQ(n->next->length, NET_RELIABLE_HEAD + 5);
}

TEST_F(Console, SetupsAreReadAndWrittenInsideTheirFolder)
{
    net_info_changed = 0;
    result missing = run("/readsetup not-there");
    EXPECT_EQ(joined(missing.shown), "[Error reading setup]");
    EXPECT_EQ(net_info_changed, 1) << "the rider is described again either way";

    cfg_stability.value = 40;
    // Blanks around the name are trimmed and the one inside is kept, as the file read next shows.
    EXPECT_EQ(joined(run("/writesetup  my setup  ").shown), "[Setup written]");
    const std::string written = read_file(env.user + "setups/my setup");
    EXPECT_NE(written.find("stability=40"), std::string::npos) << written;
    // A value different from the saved 40, so that both the failed write below and the later
    // reading can be told from no change.
    cfg_stability.value = 90;
    {
        // Until the end of this block a file can't grow beyond 64 bytes, which makes the write
        // fail partway with File too large.
        file_size_limit full(64);
        // The file layer names the file and its folder first.
        EXPECT_EQ(
            joined(run("/writesetup my setup").shown),
            "[" +
                std::string("Can't write \"setups/my setup\" in the user folder (" + env.user + "): File too large")
                    .substr(0, MSG_LINE_BYTES - 1) +
                "][Error writing setup]")
            << "a disk that fills up";
    }
    // A failed write must not have touched the earlier setup, which still holds 40.
    EXPECT_EQ(read_file(env.user + "setups/my setup"), written) << "the old file stays";
    net_info_changed = 0;
    EXPECT_EQ(joined(run("/readsetup my setup").shown), "[Setup updated]");
    EXPECT_EQ(cfg_stability.value, 40);
    EXPECT_EQ(net_info_changed, 1);

    // A name that climbs out of the folder is refused by the file layer.
    std::filesystem::create_directories(env.user);
    qv_test_write_file(env.user + "outside", "stability=10\n");
    cfg_stability.value = 90;
    EXPECT_EQ(joined(run("/readsetup ../outside").shown), "[Error reading setup]");
    EXPECT_EQ(cfg_stability.value, 90);
    // Both names lead from the setups folder to the same place, the file escaped right in the user
    // folder, the second by way of a subfolder.
    for (std::string name : {"../escaped", "sub/../../escaped"}) {
        std::vector<std::string> shown = run("/writesetup " + name).shown;
        ASSERT_EQ(shown.size(), 1u) << name;
        // Searching backwards from position 0 matches at the very start or not at all. Just the
        // start is compared, since the message goes on with the folder and the reason.
        EXPECT_EQ(shown[0].rfind("Can't write \"setups/" + name + "\" in the user folder", 0), 0u) << shown[0];
        EXPECT_FALSE(std::filesystem::exists(env.user + "escaped"));
    }
    cfg_stability.value = 100;
}

// The pipe of the viewed rider's engine: the class's defaults, then the
// numbers given, up to the first that is missing or not finite.
TEST_F(Console, PipeSetsTheViewedEnginesTaps)
{
    // cls and line go in; the other five are the values the pipe must end up with, whether they
    // come from the class or from the line.
    struct row {
        const char* cls;
        const char* line;
        float a, b, gain;
        int first, last;
    };
    // Reading stops at the first bad number: with nan in third place the gain stays at the class's
    // -0.75, and the 3 and 9 after it are not used either. First and last are passed on as given,
    // even -7 and 400.
    const row table[] = {
        {"450f", "/pipe", 5.0f, 0.9182072f, -0.85f, 0, 15},
        {"250f", "/pipe 4", 4.0f, 0.9182072f, -0.85f, 0, 15},
        {"250", "/pipe", 1.75f, 0.3f, -0.75f, 0, 15},
        {"125", "/pipe 2 0.5 -0.5 3 9", 2.0f, 0.5f, -0.5f, 3, 9},
        {"125", "/pipe 2 0.5 nan 3 9", 2.0f, 0.5f, -0.75f, 0, 15},
        {"125", "/pipe 2 inf", 2.0f, 0.3f, -0.75f, 0, 15},
        {"125", "/pipe 2 0.5 -0.5 -7 400", 2.0f, 0.5f, -0.5f, -7, 400},
    };
    std::unique_ptr<rider> owned(new rider());
    rider& r = *owned;
    g_race.rider_table[0] = {&r, RIDER_LOCAL};
    for (const row& t : table) {
        r.bike.bike_class = t.cls;
        engine_profile want{};
        // The expected taps come from the same function the command uses, so the test is about
        // which numbers reach it and not about how taps are computed; that is also why they are
        // compared exactly.
        engine_sound_set_pipe(&want, t.a, t.b, t.gain, t.first, t.last);
        // Emptied before each line, so that taps left by the row before can't pass for this one's.
        engine_sound_slots[0].profile = engine_profile{};
        result got = run(t.line);
        EXPECT_EQ(got.handled, 1) << t.line;
        EXPECT_EQ(joined(got.shown), "[Pipe updated]") << t.line;
        const engine_profile& p = engine_sound_slots[0].profile;
        for (int i = 0; i < ENGINE_PIPE_TAPS; i++) {
            EXPECT_EQ(p.tap_offset[i], want.tap_offset[i]) << t.cls << " " << t.line << " tap " << i;
            EXPECT_EQ(p.tap_gain[i], want.tap_gain[i]) << t.cls << " " << t.line << " tap " << i;
        }
    }
    // The table must let go of the rider before it is freed at the end of the test.
    g_race.rider_table[0] = {nullptr, RIDER_LOCAL};
    engine_sound_slots[0].profile = engine_profile{};
}

// The starter track the data generator makes, loaded for real.
TEST_F(Console, SavetrackinfoDescribesTheLoadedTrack)
{
    // This part needs no GL and comes before the check for it, so it runs on a machine without a
    // display too.
    EXPECT_TRUE(run("/savetrackinfo").shown.empty()) << "no track, nothing written";
    REQUIRE_GL();
    install_generated_data();
    game_list_tracks();
    track_set_folder("starter");
    ASSERT_EQ(track_load(), 1);
    result got = run("/savetrackinfo");
    EXPECT_EQ(joined(got.shown), "[Track info saved to starter.trackinfo]");
    char hash[41];
    // Each step writes two digits and a closing zero, and the next step overwrites that zero: 20
    // bytes give 40 digits, and the 41st place ends the string.
    for (int i = 0; i < 20; i++)
        std::snprintf(hash + 2 * i, 3, "%02x", track_digest[i]);
    int listed = track_list_find("starter");
    ASSERT_GE(listed, 0);
    const std::string expected = std::string("dir=starter\n") + "longname=" + track_list.long_names[listed] + "\n" +
                                 "firstlap=" + std::to_string(lap_first_count) + "\n" +
                                 "normallap=" + std::to_string(lap_normal_count) + "\n" +
                                 "gatecount=" + std::to_string(start_gate_count) + "\n" + "hash=" + hash + "\n";
    // The folder is taken from the environment as it stands after the generated data was
    // installed.
    const std::string user = std::string(std::getenv("XDG_DATA_HOME")) + "/Qorvath/";
    EXPECT_EQ(read_file(user + "starter.trackinfo"), expected);
    // The file is compared with the loaded values themselves, so a track that loaded as all zeros
    // would match; these checks rule that out.
    EXPECT_GT(lap_first_count, 0);
    EXPECT_GT(start_gate_count, 0);
    EXPECT_NE(std::string(hash), std::string(40, '0'));
    {
        // The hash line alone takes 46 bytes, so a limit of 32 is certain to stop the write.
        file_size_limit full(32);
        // The folder's path can make this longer than a message line holds, so the expected text
        // is cut to MSG_LINE_BYTES - 1 characters as the shown one is.
        const std::string where = "Can't write \"starter.trackinfo\" in the user folder (" + user + "): File too large";
        EXPECT_EQ(joined(run("/savetrackinfo").shown),
                  "[" + where.substr(0, MSG_LINE_BYTES - 1) + "][Can't write 'starter.trackinfo']")
            << "a disk that fills up";
    }
    EXPECT_EQ(read_file(user + "starter.trackinfo"), expected) << "the old file stays";
    // The loaded track is shared by the whole program, and the first check of this test relies on
    // there being none.
    track_free();
    track_set_folder(nullptr);
}

}  // namespace
