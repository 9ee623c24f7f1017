// The heads-up display: what its lines say (gaps, best laps, the lapping
// warning, the lean colour, times as text) as tables over hand-made gate
// records, and pictures of the display over the generated starter track in
// a race, in a time trial and with the results board, read back and saved
// under pictures/ for a person to look at.
#include "bike/physics_world.h"
#include "bike/race_session.h"
#include "bike/rider.h"
#include "bike/rider_engine.h"
#include "bike/rider_gates.h"
#include "core/font.h"
#include "core/game_globals.h"
#include "core/gl_caps.h"
#include "core/image_png.h"
#include "core/model_draw.h"
#include "core/msg.h"
#include "core/tex_manager.h"
#include "game/race/game_clock.h"
#include "game/race/race.h"
#include "game/settings/bike_setup.h"
#include "game/settings/config.h"
#include "game/settings/option_values.h"
#include "game/view/hud.h"
#include "game/view/hud_board.h"
#include "game/view/hud_gauges.h"
#include "game/view/hud_order.h"
#include "game/view/scene.h"
#include "game/view/ui_frame.h"
#include "platform/truv_window.h"
#include "qv_test.h"
#include "tests/core/generated_data.h"
#include "track/terrain_query.h"
#include "track/timing_gates.h"
#include "track/track_globals.h"
#include "track/track_list.h"
#include "track/track_loader.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

// Gate records by hand on a course of F = 2 first-lap and N = 4 normal-lap
// gates; the riders are bare records (no bodies).
struct HudTables : testing::Test {
    std::vector<std::unique_ptr<rider>> riders;
    int saved_gates = 0, saved_first = 0, saved_normal = 0;

    void SetUp() override
    {
        g_settings.step_length = 1.0 / 128;
        saved_gates = track_gate_count;
        saved_first = lap_first_count;
        saved_normal = lap_normal_count;
        reset();
    }
    void TearDown() override
    {
        reset();
        course(saved_first, saved_normal, saved_gates);
    }
    // An empty race on the 2 + 4 course.
    void reset()
    {
        for (rider_slot& s : g_race.rider_table)
            s = {nullptr, RIDER_REMOTE};
        g_race.running_order_count = 0;
        g_race.start_tick = 0;
        for (auto& r : riders)
            std::free(r->gate_ticks.data);
        riders.clear();
        course(2, 4);
    }
    static void course(int first, int normal, int gates = -1)
    {
        lap_first_count = first;
        lap_normal_count = normal;
        track_gate_count = gates >= 0 ? gates : first + normal;
    }

    // A rider in the slot with these gate ticks (-1 = missed), in the
    // running order at the next place.
    rider* add(int slot, const char* plate, const std::vector<int32_t>& ticks)
    {
        riders.emplace_back(new rider{});
        rider* r = riders.back().get();
        r->gate_ticks.element_size = sizeof(int32_t);
        std::strcpy(r->plate_text, plate);
        for (size_t i = 0; i < ticks.size(); i++)
            rider_set_gate_tick(r, int32_t(i), ticks[i]);
        r->gates_passed = int32_t(ticks.size());
        g_race.rider_table[slot] = {r, RIDER_ROBOT};
        int32_t last = ticks.empty() ? 0 : ticks.back();
        g_race.running_order[g_race.running_order_count++] = {slot, r->gates_passed, last};
        return r;
    }

    // Ticks every `step` from `first` for `count` gates.
    static std::vector<int32_t> every(int count, int32_t first, int32_t step)
    {
        std::vector<int32_t> t;
        for (int i = 0; i < count; i++)
            t.push_back(first + step * i);
        return t;
    }

    std::string warning(int slot)
    {
        char text[1025];
        hud_lapping_warning(slot, text, sizeof text);
        return text;
    }
};

TEST_F(HudTables, Gaps)
{
    const struct {
        const char* what;
        std::vector<std::vector<int32_t>> riders;  // in running order
        int position;
        int32_t gap;
    } cases[] = {
        {"a single rider", {every(3, 100, 100)}, 0, 0},
        {"the leader, same gates", {every(3, 100, 100), every(3, 110, 100)}, 0, 10},
        {"a chaser, same gates", {every(3, 100, 100), every(3, 110, 100)}, 1, -10},
        {"a chaser a gate behind: at its own last gate", {every(4, 100, 100), every(3, 130, 100)}, 1, -30},
        {"the leader a gate ahead", {every(4, 100, 100), every(3, 130, 100)}, 0, 30},
        {"a chaser with no gate passed", {every(3, 100, 100), {}}, 1, 0},
        {"the leader over a rider with no gate", {every(3, 100, 100), {}}, 0, 0},
        {"a missed gate where they would meet", {every(4, 100, 100), {100, 200, -1}}, 1, 0},
        {"a third rider against the second", {every(5, 100, 100), every(4, 100, 100), every(4, 150, 100)}, 2, -50},
    };
    for (const auto& c : cases) {
        reset();
        for (size_t k = 0; k < c.riders.size(); k++)
            add(int(k) + 3, "20", c.riders[k]);
        EXPECT_EQ(hud_gap_ticks(g_race.running_order, g_race.running_order_count, c.position), c.gap) << c.what;
    }
    EXPECT_EQ(hud_gap_ticks(g_race.running_order, 0, 0), 0) << "an empty order";
}

TEST_F(HudTables, BestLaps)
{
    // Lap 1 closes at gate 1, lap 2 at gate 5, lap 3 at gate 9, lap 4 at 13.
    auto laps = [](std::vector<int32_t> closing) {
        std::vector<int32_t> t(size_t(2 + 4 * (closing.size() - 1)), 1);
        for (size_t k = 0; k < closing.size(); k++)
            t[1 + 4 * k] = closing[k];
        return t;
    };
    const struct {
        const char* what;
        std::vector<int32_t> ticks;
        int32_t best;
    } cases[] = {
        {"no lap", {10}, 0},
        {"only the first lap", laps({1000}), 0},
        {"two laps: the second", laps({1000, 5000}), 2},
        {"the fastest of the later laps", laps({1000, 5000, 8500, 12500}), 3},
        {"a tie keeps the earlier", laps({1000, 5000, 9000}), 2},
        {"a lap with a missed gate is no candidate", laps({1000, -1, 8500, 13000}), 4},
        {"the first lap never counts", laps({100, 5000, 9500}), 3},
    };
    for (const auto& c : cases) {
        reset();
        rider* r = add(0, "20", c.ticks);
        EXPECT_EQ(hud_best_lap(r), c.best) << c.what;
    }
}

TEST_F(HudTables, PenaltyLinesOfTheResultsBoard)
{
    // Each rider's results entry: gates kept and tick; the rider's own gate
    // record has six gates here (1.5 laps of the 2 + 4 course).
    const struct {
        const char* what;
        std::vector<int32_t> ticks;
        int32_t entry_gates, entry_tick;
        const char* line;  // "" = no line
    } cases[] = {
        {"a clean finish", every(6, 100, 100), 6, 600, ""},
        {"seconds added", every(6, 100, 100), 6, 920, " 20 penalized 2.50 seconds for cutting track"},
        {"a lap taken away", every(6, 100, 100), 2, 920, " 20 penalized 1 lap 2.50 seconds for cutting track"},
        {"no gate passed", {}, 0, 0, ""},
        {"the last gate missed", {100, 200, -1}, 3, 0, ""},
    };
    for (const auto& c : cases) {
        reset();
        add(4, "20", c.ticks);
        order_entry e = {4, c.entry_gates, c.entry_tick};
        char text[160] = "junk";
        EXPECT_EQ(hud_penalty_text(&e, text, sizeof text), c.line[0] ? 1 : 0) << c.what;
        EXPECT_STREQ(text, c.line) << c.what;
    }
}

TEST_F(HudTables, TheLappingWarning)
{
    // V has passed 6 gates 6 s apart: gate 3 at 24 s, its last (gate 5) at
    // 36 s. A rider two gates further on passed gate 3 a lap later.
    const int32_t S = 128;
    const std::vector<int32_t> v = every(6, 6 * S, 6 * S);
    auto ahead = [&](int gates, int32_t last) {
        std::vector<int32_t> t = every(gates, 10, 10);
        t.back() = last;
        return t;
    };
    const struct {
        const char* what;
        int first, normal;
        std::vector<int32_t> a, v;
        std::string text;
    } cases[] = {
        {"2.5 s behind, V passed that gate 12 s ago", 2, 4, ahead(8, 24 * S + 320), v, " 20 (2.5) "},
        {"3.5 s behind", 2, 4, ahead(8, 24 * S + 448), v, ""},
        {"at the same moment", 2, 4, ahead(8, 24 * S), v, ""},
        {"V passed that gate more than 15 s ago", 2, 4, ahead(7, 18 * S + 320), v, ""},
        {"not ahead by gates", 2, 4, ahead(6, 30 * S), v, ""},
        {"V still on its first lap", 8, 4, ahead(12, 24 * S + 320), v, ""},
        {"a normal lap without gates", 2, 0, ahead(8, 24 * S + 320), v, ""},
        {"the gate a lap back lies before the start", 1, 8, ahead(8, 24 * S + 320), v, ""},
    };
    for (const auto& c : cases) {
        reset();
        course(c.first, c.normal, 8);
        add(1, "20", c.a);
        add(2, "7", c.v);
        EXPECT_EQ(warning(2), c.text) << c.what;
    }

    reset();
    add(2, "7", v);
    EXPECT_EQ(warning(2), "") << "a single rider";
    add(1, "20", ahead(8, 24 * S + 320));
    EXPECT_EQ(warning(2), "") << "the rider behind in the order is no one to warn of";
    // Several lappers are listed in order; the text stays within its size.
    reset();
    add(1, "123456", ahead(8, 24 * S + 320));
    add(3, "31", ahead(8, 24 * S + 130));
    add(2, "7", v);
    EXPECT_EQ(warning(2), " 12345 (2.5)  31 (1.0) ");
    char small[16];
    hud_lapping_warning(2, small, sizeof small);
    EXPECT_STREQ(small, " 12345 (2.5) ");
}

TEST(HudLean, TheColourTurnsRedPastThirtySixDegrees)
{
    const struct {
        double angle;
        int red;
    } cases[] = {
        {0.0, 0},
        {0.5, 0},
        {0.6283185307179586, 0},
        {std::nextafter(0.6283185307179586, 1.0), 1},
        {-0.6283185307179586, 0},
        {-0.7, 1},
        {1.5, 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(hud_lean_warns(c.angle), c.red) << c.angle;
}

TEST(HudTime, SecondsAsText)
{
    const struct {
        double seconds;
        hud_time t;
    } cases[] = {
        {0.0, {0, 0, 0, 0}},        {59.999, {0, 59, 9, 999}},   {61.25, {1, 1, 2, 250}},
        {3599.5, {59, 59, 5, 500}}, {1e12, {35791, 23, 6, 647}},  // held at the largest count of milliseconds
    };
    for (const auto& c : cases) {
        hud_time t = hud_split_time(c.seconds);
        EXPECT_EQ(t.minutes, c.t.minutes) << c.seconds;
        EXPECT_EQ(t.seconds, c.t.seconds) << c.seconds;
        EXPECT_EQ(t.tenths, c.t.tenths) << c.seconds;
        EXPECT_EQ(t.thousandths, c.t.thousandths) << c.seconds;
    }
}

// The display over the generated starter track in a 1024 x 768 window.
const int W = 1024, H = 768;

class hud_gl_environment : public ::testing::Environment {
public:
    void TearDown() override
    {
        track_free();
        physics_world_destroy();
        truv_gl_window_close(win);
        win = nullptr;
    }
    static window* win;
};
window* hud_gl_environment::win = nullptr;

window* hud_window()
{
    static bool tried = false;
    if (!tried) {
        tried = true;
        if (!start_generated_data())
            return nullptr;
        window* w = truv_gl_window_open("hud test", W, H, 32, 8, 24, 0, 0);
        if (!w)
            return nullptr;
        hud_gl_environment::win = w;
        ::testing::AddGlobalTestEnvironment(new hud_gl_environment);
        gl_detect_caps();
        game_window = w;
        font_load_all();
        const char* const names[HUD_TEXTURES] = {"!@tach.png", "!@shifter.png", "!@pitboard.png", "!@title.png"};
        for (int i = 0; i < HUD_TEXTURES; i++)
            hud_textures[i] = tex_load(names[i]);
        physics_world_create();
        track_list_build();
        track_set_folder("starter");
        if (!track_load())
            return nullptr;
    }
    return hud_gl_environment::win;
}

struct HudPictures : testing::Test {
    std::vector<rider*> riders;

    void SetUp() override
    {
        ASSERT_TRUE(hud_window()) << "no OpenGL window or no starter track";
        g_settings.step_length = 1.0 / 128;
        ASSERT_GT(lap_normal_count, 0);
        g_race = race_session{};
        g_race.finish_lap = RACE_LAP_OPEN;
        for (rider_slot& s : g_race.rider_table)
            s.kind = RIDER_REMOTE;
        time_trial = 0;
        viewed_slot = 0;
        cfg_lean_indicator.value = CFG_YES;
        cfg_draw_fps = cfg_draw_time = 1;
        msg_clear_all();
        screen_state.width = W;
        screen_state.height = H;
    }
    void TearDown() override
    {
        for (rider* r : riders)
            rider_free(r);
        g_race = race_session{};
        g_race.finish_lap = RACE_LAP_OPEN;
        for (rider_slot& s : g_race.rider_table)
            s.kind = RIDER_REMOTE;
        cfg_draw_fps = cfg_draw_time = 0;
        draw_render_stats = 0;
        time_trial = 0;
        msg_clear_all();
    }

    // A rider at timing gate `at` of the lap, facing along it, with gates
    // passed every `step` ticks from `first`.
    // A lean (radians) turns the bike about its length instead, facing -z.
    rider* add(int slot, const char* plate, rider_kind kind, int gate, int gates, int32_t first, int32_t step,
               float lean = 0.0f)
    {
        rider* r = rider_create("crf450(2013)", slot, plate, nullptr, nullptr, nullptr, nullptr);
        riders.push_back(r);
        const timing_gate& g = track_gates[gate % track_gate_count];
        if (lean != 0.0f)
            rider_rotate(r, 0, 0, 1, lean);
        else
            rider_rotate(r, 0, 1, 0, float(std::atan2(-g.direction[0], -g.direction[2])));
        float y = terrain_height_at(track_terrain, g.centre[0], g.centre[2]);
        rider_translate(r, g.centre[0] + 6.0f * slot, y + 1.0f, g.centre[2]);
        for (int i = 0; i < gates; i++)
            rider_set_gate_tick(r, i, first + step * i);
        r->gates_passed = gates;
        g_race.rider_table[slot] = {r, kind};
        return r;
    }

    // The running order from the riders' gates, as the race keeps it.
    void order()
    {
        int n = 0;
        for (int s = 0; s < RIDER_SLOTS; s++)
            if (rider* r = g_race.rider_table[s].r)
                g_race.running_order[n++] = {s, r->gates_passed, rider_gate_tick(r, r->gates_passed - 1)};
        std::sort(g_race.running_order, g_race.running_order + n, [](const order_entry& a, const order_entry& b) {
            if (a.gates != b.gates)
                return a.gates > b.gates;
            if (a.last_tick != b.last_tick)
                return a.last_tick < b.last_tick;
            return a.slot < b.slot;
        });
        g_race.running_order_count = n;
    }

    // One frame of the display over a sky and meadow backdrop; the pixels.
    std::vector<uint8_t> frame(int slot)
    {
        scene_set_projection(W, H, 110.0);
        glClearColor(0.55f, 0.7f, 0.9f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glDisable(GL_DEPTH_TEST);
        glColor4f(0.32f, 0.45f, 0.22f, 1);
        glBegin(GL_QUADS);
        glVertex3f(-10, -10, -1);
        glVertex3f(10, -10, -1);
        glVertex3f(10, 0, -1);
        glVertex3f(-10, 0, -1);
        glEnd();
        hud_draw_race(slot);
        hud_draw_overlay(slot);
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
        std::vector<uint8_t> px(size_t(W) * H * 3);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, W, H, GL_RGB, GL_UNSIGNED_BYTE, px.data());
        return px;
    }

    static void save(const std::string& name, const std::vector<uint8_t>& px)
    {
        std::string dir = qv_test_pictures_dir();
        EXPECT_EQ(img_write_png_rgb((dir + "/" + name).c_str(), px.data(), W, H), 1);
    }

    // Pixels of the rectangle (fractions of the window from the bottom
    // left) that differ from the backdrop.
    static int changed(const std::vector<uint8_t>& px, double x0, double y0, double x1, double y1)
    {
        int n = 0;
        for (int y = int(y0 * H); y < int(y1 * H); y++)
            for (int x = int(x0 * W); x < int(x1 * W); x++) {
                const uint8_t* p = &px[(size_t(y) * W + x) * 3];
                bool sky = std::abs(p[0] - 140) < 3 && std::abs(p[1] - 179) < 3 && std::abs(p[2] - 230) < 3;
                bool meadow = std::abs(p[0] - 82) < 3 && std::abs(p[1] - 115) < 3 && std::abs(p[2] - 56) < 3;
                n += !sky && !meadow;
            }
        return n;
    }

    // Pixels far darker than the sky, the daylight a board's text stands on.
    static int dark(const std::vector<uint8_t>& px, double x0, double y0, double x1, double y1)
    {
        int n = 0;
        for (int y = int(y0 * H); y < int(y1 * H); y++)
            for (int x = int(x0 * W); x < int(x1 * W); x++) {
                const uint8_t* p = &px[(size_t(y) * W + x) * 3];
                n += 0.3 * p[0] + 0.59 * p[1] + 0.11 * p[2] < 110.0;
            }
        return n;
    }
};

TEST_F(HudPictures, ARace)
{
    const int F = lap_first_count, N = lap_normal_count;
    // The leader laps the viewed rider 2 s behind it on the track; a third
    // rider runs just ahead of the viewed one.
    const int32_t step = 6 * 128;
    rider* me = add(1, "7", RIDER_LOCAL, F + N + 1, F + N + 2, step, step, 0.9f);
    rider* leader = add(0, "20", RIDER_ROBOT, F + N + 1, F + 2 * N + 2, 0, step / 2);
    rider_set_gate_tick(leader, F + 2 * N + 1, step * (F + N + 2) + 256);
    add(2, "31", RIDER_ROBOT, F + N + 2, F + N + 2, step - 200, step);
    me->engine_speed = float(9500.0 / RIDER_RAD_S_TO_RPM);
    me->gear = 2;
    order();
    g_race.tick = 2 * 128;  // the start banner is still up
    g_race.laps = 5;
    msg_print("Lap record!");
    std::vector<uint8_t> px = frame(1);
    save("hud_race.png", px);

    char text[1025];
    hud_lapping_warning(1, text, sizeof text);
    EXPECT_STREQ(text, " 20 (2.0) ");
    EXPECT_GT(changed(px, 0.8, 0.0, 1.0, 0.25), 2000) << "the tachometer";
    EXPECT_GT(changed(px, 0.0, 0.0, 0.3, 0.4), 4000) << "the pit board";
    EXPECT_GT(changed(px, 0.75, 0.6, 1.0, 1.0), 1000) << "the map";
    EXPECT_GT(changed(px, 0.35, 0.45, 0.65, 0.55), 50) << "the start banner";
    EXPECT_TRUE(hud_lean_warns(hud_lean_angle(me))) << hud_lean_angle(me);
    // The red band of the lean runs from the horizontal on the left side.
    // Near its outer edge it tints the sky red.
    const uint8_t* p = &px[(size_t(H / 2 + 20) * W + W / 2 - int(0.95 * 0.9336 * H / 2)) * 3];
    EXPECT_GT(int(p[0]) - 140, 15) << "red over the sky: " << int(p[0]) << " " << int(p[1]) << " " << int(p[2]);
    EXPECT_LT(int(p[1]), 179 - 15);
}

TEST_F(HudPictures, ATimeTrial)
{
    time_trial = 1;
    add(0, "7", RIDER_LOCAL, 3, lap_first_count + 2 * lap_normal_count, 38400, 700);
    order();
    g_race.tick = 38400 + 128 * 120;
    g_race.tt_last_lap = 128 * 62 + 40;
    g_race.tt_best_lap = 128 * 58 + 100;
    draw_render_stats = 1;
    model_triangles_drawn = 1234;
    game_clock.max_frame_time = 0.0;  // nothing timed yet: FPS 0, no division
    std::vector<uint8_t> px = frame(0);
    save("hud_time_trial.png", px);
    EXPECT_GT(changed(px, 0.0, 0.0, 0.3, 0.4), 4000) << "the pit board";
    EXPECT_LT(changed(px, 0.35, 0.45, 0.65, 0.55), 50) << "no start banner in a time trial";
    EXPECT_EQ(game_clock.min_frame_time, 1.0);
    EXPECT_EQ(game_clock.max_frame_time, 0.0);
    model_triangles_drawn = 10;
    frame(0);
    EXPECT_EQ(hud_render_max[1], 1234) << "the model polygons' running maximum";
}

TEST_F(HudPictures, TheResultsBoard)
{
    const int F = lap_first_count, N = lap_normal_count;
    const int gates = F + 2 * N;
    g_race.laps = 3;
    g_race.finish_lap = 3;
    g_race.start_tick = 1700;
    for (int s = 0; s < 6; s++)
        add(s, std::to_string(20 + 3 * s).c_str(), s == 2 ? RIDER_LOCAL : RIDER_ROBOT, s, gates, 1700 + 40 * s,
            620 + 9 * s);
    order();
    for (int s = 0; s < 6; s++)
        g_race.rider_table[s].r->finished = 1;
    // Results with a penalty of 4.5 s on the third.
    std::copy(g_race.running_order, g_race.running_order + 6, g_race.results_order);
    g_race.results_order[2].last_tick += 576;
    g_race.results_final = 1;
    g_race.tick = 20000;
    // More visible lines than the ring holds: only the ring's lines show.
    msg_print("Race over");
    msg_ring.visible = 5000;
    std::vector<uint8_t> px = frame(2);
    save("hud_results.png", px);
    EXPECT_GT(changed(px, 0.02, 0.6, 0.3, 0.98), 3000) << "the board";
    // Grey rows straight on a bright sky are hard to read: they stand on the
    // board's dark band, each glyph with its shadow (53 such pixels without).
    EXPECT_GT(dark(px, 0.02, 0.6, 0.3, 0.9), 300) << "the rows on a dark band, each glyph with its shadow";
    msg_ring.visible = 0;
}

TEST_F(HudPictures, ASpectatorSeesOnlyTheMapBannerAndOverlay)
{
    add(0, "20", RIDER_ROBOT, 0, 3, 100, 500);
    order();
    g_race.tick = 128;
    std::vector<uint8_t> px = frame(5);
    EXPECT_EQ(changed(px, 0.8, 0.0, 1.0, 0.2), 0) << "no tachometer";
    EXPECT_EQ(changed(px, 0.0, 0.0, 0.25, 0.3), 0) << "no pit board";
    EXPECT_GT(changed(px, 0.75, 0.6, 1.0, 1.0), 1000) << "the map";
}

}  // namespace
