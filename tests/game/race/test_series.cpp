// Points series: reading ".series" files and their standings, scoring two
// events into an overall by a table worked out by hand (ties, a robot that
// did not ride, an event left unfinished), the grid of the next event, the
// standings file's damage and failed writes, and the generated series
// entered on the starter loop with real race starts.
#include "bike/physics_world.h"
#include "bike/race_session.h"
#include "bike/rider.h"
#include "bike/rider_controls.h"
#include "core/font.h"
#include "core/fs_index.h"
#include "core/fs_paths.h"
#include "core/game_globals.h"
#include "game/race/race.h"
#include "game/race/series.h"
#include "game/settings/game_lists.h"
#include "tests/core/fs_test_env.h"
#include "tests/core/generated_data.h"
#include "tests/core/gl_test_context.h"
#include "tests/game/race_riders.h"
#include "track/track_globals.h"
#include "track/track_list.h"
#include "track/track_loader.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

// 40 values: the given ones, then zeros.
std::string points(std::vector<int> values)
{
    std::string out;
    for (int i = 0; i < 40; i++)
        out += std::to_string(i < int(values.size()) ? values[i] : 0) + " ";
    return out + "\n";
}

std::string event(const std::string& name, const std::string& track, std::vector<int> moto,
                  std::vector<int> overall)
{
    return name + " " + track + " 0 3\n" + points(moto) + points(overall);
}

// Three robots (20, 21, 22) and the player; the second event closes the
// overall.
std::string two_events()
{
    return "\"Test Cup\"\n3 Amateur\n20 21 22\n2\n" + event("\"First moto\"", "starter", {10, 6, 4, 2}, {}) +
           event("Second", "starter", {10, 6, 4, 2}, {20, 15, 10, 5});
}

std::string plates(int n)
{
    std::string out;
    for (int i = 0; i < n; i++)
        out += std::to_string(20 + i % 80) + " ";
    return out;
}

struct SeriesTest : testing::Test {
    fs_test_env env;
    std::vector<std::unique_ptr<rider>> riders;

    void SetUp() override
    {
        g_settings.step_length = 1.0 / 128;
        env = fs_fresh_folders("series");
        std::filesystem::create_directories(env.user);
        // The track list needs only the height field's name.
        fs_put(env.data + "starter/terrain.hf", "");
        fs_put(env.data + "paddock/terrain.hf", "");
        clear_race();
    }
    void TearDown() override
    {
        series_free_all();
        clear_race();
    }

    void clear_race()
    {
        for (rider_slot& s : g_race.rider_table)
            s = {nullptr, RIDER_REMOTE};
        g_race.running_order_count = 0;
        g_race.results_final = 0;
        riders.clear();
    }

    void load(const std::vector<std::pair<std::string, std::string>>& files)
    {
        for (const auto& f : files)
            fs_put(env.data + f.first, f.second);
        fs_index_free();
        track_list_build();
        series_load_all();
    }

    // The riders of a finished or abandoned race in order: plate text
    // ("" = the player), finished or not. Slots are taken in order.
    void race(const std::vector<std::pair<std::string, bool>>& order, bool final)
    {
        clear_race();
        for (size_t k = 0; k < order.size(); k++) {
            riders.emplace_back(new rider{});
            rider* r = riders.back().get();
            std::strcpy(r->plate_text, order[k].first.empty() ? "7" : order[k].first.c_str());
            r->finished = order[k].second;
            g_race.rider_table[k] = {r, order[k].first.empty() ? RIDER_LOCAL : RIDER_ROBOT};
            g_race.running_order[k] = {int32_t(k), 0, 0};
            g_race.results_order[k] = {int32_t(k), 0, 0};
        }
        g_race.running_order_count = int32_t(order.size());
        g_race.results_final = final;
    }

    void enter_and_record(int series_index)
    {
        series_running = series_index;
        series_started_event = series_list[series_index].recorded;
        series_record_results();
    }

    std::vector<int> positions(int e) const
    {
        const series& s = series_list[0];
        return std::vector<int>(s.events[e].positions, s.events[e].positions + s.entrant_count + 1);
    }
    std::vector<int> ranks(int e) const
    {
        const series& s = series_list[0];
        return std::vector<int>(s.events[e].overall_ranks, s.events[e].overall_ranks + s.entrant_count + 1);
    }
};

TEST_F(SeriesTest, TwoEventsScoreAndRankAsWorkedOutByHand)
{
    load({{"cup.series", two_events()}});
    ASSERT_EQ(series_count, 1);
    const series& s = series_list[0];
    EXPECT_STREQ(s.name, "Test Cup");
    EXPECT_STREQ(s.events[0].name, "First moto");
    EXPECT_EQ(s.difficulty, 1);
    EXPECT_EQ(s.events[0].track_index, track_list_find("starter"));
    EXPECT_EQ(s.recorded, 0);

    // Moto 1, final: 21, the player, 20; robot 22 did not ride (unplaced,
    // position n = 3, and scores the moto points at index 3).
    race({{"21", true}, {"", true}, {"20", true}}, true);
    enter_and_record(0);
    EXPECT_EQ(s.recorded, 1);
    EXPECT_EQ(positions(0), (std::vector<int>{2, 0, 3, 1}));
    EXPECT_EQ(series_running, -1);
    EXPECT_EQ(series_started_event, -1);
    // Totals 4, 10, 2, 6; no overall closes here.
    EXPECT_EQ(ranks(0), (std::vector<int>{0, 0, 0, 0}));

    // Moto 2 left unfinished: robots are placed in running order, the
    // player (not finished) is unplaced.
    race({{"20", false}, {"22", false}, {"", false}, {"21", false}}, false);
    enter_and_record(0);
    EXPECT_EQ(positions(1), (std::vector<int>{0, 2, 1, 3}));
    // Totals 14, 14, 8, 8: each tie goes to the better finish in moto 2.
    EXPECT_EQ(ranks(1), (std::vector<int>{0, 1, 2, 3}));

    EXPECT_EQ(qv_test_read_file(env.user + "cup.series_standings"), "3 1 4 2 \n1 3 2 4 \n");

    // Read back, the same table.
    load({});
    ASSERT_EQ(series_count, 1);
    EXPECT_EQ(series_list[0].recorded, 2);
    EXPECT_EQ(positions(1), (std::vector<int>{0, 2, 1, 3}));
    EXPECT_EQ(ranks(1), (std::vector<int>{0, 1, 2, 3}));
    EXPECT_EQ(series_start_event(), 0) << "every event recorded";
}

TEST_F(SeriesTest, AFinishedPlayerLeavingEarlyIsPlacedAndOnlyTheEnteredEventIsRecorded)
{
    load({{"cup.series", two_events()}});
    race({{"20", true}, {"", true}, {"21", false}}, false);
    enter_and_record(0);
    EXPECT_EQ(positions(0), (std::vector<int>{0, 2, 3, 1}));

    // A running series whose recorded count moved on is dropped unrecorded.
    series_running = 0;
    series_started_event = 0;
    series_record_results();
    EXPECT_EQ(series_list[0].recorded, 1);
    EXPECT_EQ(series_running, -1);
    // No running series: nothing.
    series_record_results();
    EXPECT_EQ(series_list[0].recorded, 1);
}

TEST_F(SeriesTest, AnOverallOfOnlyMotoPointsWaitsForTheClosingEvent)
{
    // Three events: the first two give moto points only, the third closes.
    std::string text = "S\n2 Novice\n30 31\n3\n" + event("A", "starter", {5, 3, 1}, {}) +
                       event("B", "starter", {5, 3, 1}, {}) + event("C", "starter", {5, 3, 1}, {9, 6, 3});
    load({{"s.series", text}, {"s.series_standings", "1 2 3 \n2 1 3 \n3 2 1 \n"}});
    ASSERT_EQ(series_count, 1);
    EXPECT_EQ(series_list[0].recorded, 3);
    EXPECT_EQ(ranks(0), (std::vector<int>{0, 0, 0}));
    EXPECT_EQ(ranks(1), (std::vector<int>{0, 0, 0}));
    // Totals 5+3+1 = 9, 3+5+3 = 11, 1+1+5 = 7.
    EXPECT_EQ(ranks(2), (std::vector<int>{1, 0, 2}));
}

TEST_F(SeriesTest, ASecondOverallRanksEveryEntrantOnce)
{
    // Both events close an overall. In the second the player finishes last
    // and scores nothing, so its total since the first overall is level
    // with the mark the ranked entrants get: it must still be ranked last,
    // not left at rank 0 while a ranked robot is ranked again.
    std::string text = "S\n2 Novice\n30 31\n2\n" + event("A", "starter", {5, 3, 1}, {9, 6, 3}) +
                       event("B", "starter", {5, 3, 0}, {9, 6, 3});
    load({{"s.series", text}, {"s.series_standings", "3 2 1 \n1 2 3 \n"}});
    ASSERT_EQ(series_count, 1);
    ASSERT_EQ(series_list[0].recorded, 2);
    EXPECT_EQ(ranks(0), (std::vector<int>{2, 1, 0}));
    EXPECT_EQ(ranks(1), (std::vector<int>{0, 1, 2}));
}

TEST_F(SeriesTest, DamagedStandingsEndTheRecordedEvents)
{
    const struct {
        const char* what;
        std::string standings;
        int recorded;
    } cases[] = {
        {"no file", "", 0},
        {"whole", "1 2 3 4 \n4 3 2 1 \n", 2},
        {"last line without its end", "1 2 3 4 \n4 3 2 1", 2},
        {"short second line", "1 2 3 4 \n4 3 2\n", 1},
        {"value above n + 1", "1 2 3 4 \n1 2 3 5 \n", 1},
        {"value 0", "0 2 3 4 \n", 0},
        {"negative value", "1 2 3 4 \n-1 2 3 4 \n", 1},
        {"not a number", "1 2 x 4 \n", 0},
        {"too large a number", "99999999999999999999 1 2 3 \n", 0},
        {"more lines than events", "1 2 3 4 \n1 2 3 4 \n1 2 3 4 \n", 2},
    };
    for (const auto& c : cases) {
        std::filesystem::remove_all(env.data);
        fs_put(env.data + "starter/terrain.hf", "");
        std::vector<std::pair<std::string, std::string>> files = {{"cup.series", two_events()}};
        if (std::strcmp(c.what, "no file") != 0)
            files.push_back({"cup.series_standings", c.standings});
        load(files);
        ASSERT_EQ(series_count, 1) << c.what;
        EXPECT_EQ(series_list[0].recorded, c.recorded) << c.what;
    }
}

TEST_F(SeriesTest, MalformedSeriesFilesAreSkipped)
{
    const std::string head = "Name\n";
    const std::string ev = event("E", "starter", {1}, {1});
    const struct {
        const char* what;
        std::string text;
        bool loads;
    } cases[] = {
        {"159 entrants", head + "159 Expert\n" + plates(159) + "\n1\n" + ev, true},
        {"160 entrants", head + "160 Expert\n" + plates(160) + "\n1\n" + ev, false},
        {"negative entrants", head + "-1 Expert\n1\n" + ev, false},
        {"no entrants", head + "0 Expert\n1\n" + ev, true},
        {"a missing plate", head + "3 Expert\n20 21\n", false},
        {"a negative plate", head + "1 Expert\n-999\n1\n" + ev, false},
        {"negative events", head + "1 Expert\n20\n-1\n", false},
        {"more events than the file could hold", head + "1 Expert\n20\n2000000000\n" + ev, false},
        {"fewer events than counted", head + "1 Expert\n20\n2\n" + ev, false},
        {"an unknown track", head + "1 Expert\n20\n1\n" + event("E", "nowhere", {1}, {1}), false},
        {"a track folder path", head + "1 Expert\n20\n1\n" + event("E", "../starter", {1}, {1}), false},
        {"a missing point value", head + "1 Expert\n20\n1\nE starter 0 3\n1 2 3\n", false},
        {"negative laps", head + "1 Expert\n20\n1\nE starter 0 -3\n" + points({}) + points({}), false},
        {"an unclosed name", "\"Name\n1 Expert\n20\n1\n" + ev, false},
        {"an empty file", "", false},
        {"no events", head + "1 Expert\n20\n0\n", true},
    };
    for (const auto& c : cases) {
        std::filesystem::remove_all(env.data);
        fs_put(env.data + "starter/terrain.hf", "");
        load({{"x.series", c.text}});
        EXPECT_EQ(series_count, c.loads ? 1 : 0) << c.what;
        EXPECT_EQ(series_list != nullptr, c.loads) << c.what;
    }
}

TEST_F(SeriesTest, DifficultyWordsAndEveryFileOfTheList)
{
    const std::string rest = "\n20\n1\n" + event("E", "starter", {1}, {1});
    load({{"a.series", "A\n1 Novice" + rest},
          {"b.series", "B\n1 Amateur" + rest},
          {"sub/c.series", "C\n1 Pro" + rest},
          {"d.series.txt", "D\n1 Novice" + rest}});
    ASSERT_EQ(series_count, 3);
    EXPECT_EQ(series_list[0].difficulty, 0);
    EXPECT_EQ(series_list[1].difficulty, 1);
    EXPECT_EQ(series_list[2].difficulty, 2) << "any other word is Expert";
    EXPECT_STREQ(series_list[2].standings_path, "@sub/c.series_standings");
}

TEST_F(SeriesTest, TheGridOfTheNextEvent)
{
    load({{"cup.series", two_events()}});
    series& s = series_list[0];
    int32_t lineup[SERIES_SLOTS];
    series_event_lineup(&s, lineup);
    EXPECT_EQ(lineup[0], 1020);
    EXPECT_EQ(lineup[1], 1021);
    EXPECT_EQ(lineup[2], 1022);
    EXPECT_EQ(lineup[3], LINEUP_HUMAN);
    EXPECT_EQ(lineup[4], LINEUP_EMPTY);

    // After 21, the player, 20 with 22 unplaced: 22, 20, player, 21 from
    // the back, on places 6, 8, 10, 12.
    race({{"21", true}, {"", true}, {"20", true}}, true);
    enter_and_record(0);
    series_event_lineup(&s, lineup);
    std::vector<int> used;
    for (int i = 0; i < SERIES_SLOTS; i++)
        if (lineup[i] != LINEUP_EMPTY)
            used.push_back(i);
    EXPECT_EQ(used, (std::vector<int>{6, 8, 10, 12}));
    EXPECT_EQ(lineup[6], 1022);
    EXPECT_EQ(lineup[8], 1020);
    EXPECT_EQ(lineup[10], LINEUP_HUMAN);
    EXPECT_EQ(lineup[12], 1021);
}

TEST_F(SeriesTest, AFieldOfMoreThanFortyContinuesBehindTheGate)
{
    // 45 robots finishing in file order, the player last.
    std::string text = "Big\n45 Expert\n" + plates(45) + "\n2\n" + event("A", "starter", {1}, {}) +
                       event("B", "starter", {1}, {});
    std::string line;
    for (int i = 1; i <= 46; i++)
        line += std::to_string(i) + " ";
    load({{"big.series", text}, {"big.series_standings", line + "\n"}});
    ASSERT_EQ(series_count, 1);
    int32_t lineup[SERIES_SLOTS];
    series_event_lineup(&series_list[0], lineup);
    int riders = 0;
    for (int i = 0; i < SERIES_SLOTS; i++)
        riders += lineup[i] != LINEUP_EMPTY;
    EXPECT_EQ(riders, 46) << "every entrant has a place of its own";
    EXPECT_EQ(lineup[10], LINEUP_HUMAN) << "the last finisher starts first, on place 10";
    EXPECT_EQ(lineup[39], 1026) << "the 40th from the back (7th of the moto) on the gate's last place";
    EXPECT_EQ(lineup[40], 1025) << "the 6th of the moto on the first place behind the gate";
    EXPECT_EQ(lineup[45], 1020) << "the winner last";
}

TEST_F(SeriesTest, AFailedStandingsWriteIsLogged)
{
    load({{"cup.series", two_events()}});
    // Folders where the file would go, in both search folders: it cannot
    // be opened for writing anywhere.
    std::filesystem::create_directories(env.user + "cup.series_standings/x");
    std::filesystem::create_directories(env.data + "cup.series_standings/x");
    race({{"21", true}, {"", true}, {"20", true}}, true);
    enter_and_record(0);

    EXPECT_EQ(series_list[0].recorded, 1) << "the series in memory moves on";
    EXPECT_TRUE(std::filesystem::is_directory(env.user + "cup.series_standings/x"));
    std::string log = qv_test_read_file(std::getenv("TRUV_LOGFILE"));
    EXPECT_NE(log.find("Can't write '@cup.series_standings'"), std::string::npos);
}

// A standings write that runs out of room part way keeps the standings of
// the events recorded before, whole, and the series in memory moves on.
TEST_F(SeriesTest, StandingsWrittenOntoAFullDiskKeepTheOldOnes)
{
    load({{"cup.series", two_events()}});
    race({{"21", true}, {"", true}, {"20", true}}, true);
    enter_and_record(0);
    const std::string first = qv_test_read_file(env.user + "cup.series_standings");
    ASSERT_EQ(first, "3 1 4 2 \n");

    race({{"20", false}, {"22", false}, {"", false}, {"21", false}}, false);
    int mark = msg_ring.next;
    testing::internal::CaptureStderr();
    {
        file_size_limit full(12);
        enter_and_record(0);
    }
    testing::internal::GetCapturedStderr();
    const std::vector<std::string> said = fs_messages_since(mark);
    ASSERT_EQ(said.size(), 2u);
    EXPECT_EQ(said[0].rfind("Can't write \"cup.series_standings\" in the user folder (" + env.user + "): ", 0), 0u)
        << said[0];
    EXPECT_EQ(said[1], "Can't write '@cup.series_standings'\n");
    EXPECT_EQ(series_list[0].recorded, 2);
    EXPECT_EQ(qv_test_read_file(env.user + "cup.series_standings"), first);
    EXPECT_EQ(fs_files_below(env.user), std::vector<std::string>{"cup.series_standings"});
}

TEST(SeriesStandings, MorePointsFirstThenTheBetterLastRank)
{
    series_standing rows[] = {{0, 10, 3}, {1, 12, 5}, {2, 10, 1}, {3, 0, 0}};
    EXPECT_LT(series_compare_standings(&rows[1], &rows[0]), 0);
    EXPECT_GT(series_compare_standings(&rows[0], &rows[2]), 0);
    EXPECT_LT(series_compare_standings(&rows[2], &rows[0]), 0);
    EXPECT_EQ(series_compare_standings(&rows[0], &rows[0]), 0);
    series_standing far[] = {{0, INT32_MIN, 0}, {1, INT32_MAX, 0}};
    EXPECT_GT(series_compare_standings(&far[0], &far[1]), 0) << "no overflow";
}

// The generated series on the generated starter loop: its events start
// real races, and an entered event leaves its standings file behind.
class SeriesRace : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        if (!gl_test_window())
            return;
        // Clear of the hand-made folders of the tests above.
        fs_fresh_folders("series_race");
        race_test_setup();
    }
    void SetUp() override { REQUIRE_GL(); }
    void TearDown() override
    {
        race_free_all_riders();
        series_free_all();
    }
    static void TearDownTestSuite()
    {
        track_free();
        track_set_folder(nullptr);
        physics_world_destroy();
    }
};

TEST_F(SeriesRace, TheStarterCupIsEnteredAndRecorded)
{
    series_load_all();
    int cup = -1;
    for (int i = 0; i < series_count; i++)
        if (std::strcmp(series_list[i].name, "Starter Cup") == 0)
            cup = i;
    ASSERT_GE(cup, 0);
    series_selected = cup;
    const series& s = series_list[cup];
    ASSERT_EQ(s.recorded, 0) << "a fresh install has no standings";

    ASSERT_EQ(series_start_event(), 1);
    EXPECT_STREQ(track_folder, "starter");
    EXPECT_EQ(g_race.laps, s.events[0].laps);
    for (int i = 0; i < s.entrant_count; i++) {
        ASSERT_TRUE(g_race.rider_table[i].r) << i;
        EXPECT_EQ(g_race.rider_table[i].kind, RIDER_ROBOT);
        EXPECT_EQ(std::string(rider_get_plate_text(g_race.rider_table[i].r)), std::to_string(s.plates[i]));
    }
    ASSERT_TRUE(g_race.rider_table[s.entrant_count].r);
    EXPECT_EQ(g_race.rider_table[s.entrant_count].kind, RIDER_LOCAL);

    // Entered, then left before anyone finished: the robots are placed in
    // the running order (by slot, none has passed a gate), the player not.
    series_running = cup;
    series_started_event = s.recorded;
    series_record_results();
    EXPECT_EQ(s.recorded, 1);
    std::string line;
    for (int i = 0; i <= s.entrant_count; i++)
        line += std::to_string(i < s.entrant_count ? i + 1 : s.entrant_count + 1) + " ";
    EXPECT_EQ(qv_test_read_file(std::string(fs_search_folder(0)) + "starter_cup.series_standings"), line + "\n");

    // The next moto lines up the unplaced player first, the winner last.
    ASSERT_EQ(series_start_event(), 1);
    ASSERT_TRUE(g_race.rider_table[6].r);
    EXPECT_EQ(g_race.rider_table[6].kind, RIDER_LOCAL);
    const int last = 6 + 2 * s.entrant_count;
    ASSERT_TRUE(g_race.rider_table[last].r);
    EXPECT_STREQ(rider_get_plate_text(g_race.rider_table[last].r), "20");
    EXPECT_FALSE(g_race.rider_table[0].r);
}

}  // namespace
