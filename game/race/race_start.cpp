// Race start: the race built from a line-up, step by step in the order the
// race start takes them; each step below is one job.
#include "bike/particles.h"
#include "bike/physics_world.h"
#include "bike/race_session.h"
#include "bike/rider.h"
#include "bike/rider_controls.h"
#include "bike/robot_drive.h"
#include "core/game_globals.h"
#include "core/mem.h"
#include "core/model.h"
#include "core/msg.h"
#include "core/rand.h"
#include "core/tex_manager.h"
#include "core/tex_upload.h"
#include "game/net/net_client.h"
#include "game/race/demo.h"
#include "game/race/engine_sound.h"
#include "game/race/race.h"
#include "game/race/race_demo_frames.h"
#include "game/race/race_grid.h"
#include "game/race/race_hooks.h"
#include "game/race/race_lines.h"
#include "game/race/race_results.h"
#include "game/race/race_roster.h"
#include "game/race/series.h"
#include "game/race/starting_gate.h"
#include "game/race/time_trial.h"
#include "game/settings/bike_setup.h"
#include "game/settings/config.h"
#include "platform/truv_array.h"
#include "platform/truv_log.h"
#include "track/terrain.h"
#include "track/timing_gates.h"
#include "track/track_globals.h"
#include "track/track_list.h"
#include "track/track_loader.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace {

const int32_t PRACTICE_TICKS_SECONDS = 300;

double dt()
{
    return g_settings.step_length;
}

bool track_loaded()
{
    return track_folder && track_terrain && track_terrain->heights;
}

const char* non_empty(const char* s)
{
    return s && *s ? s : nullptr;
}

const char* variant_path(const growable_array& paths, const ui_choice& choice)
{
    if (choice.value < 0 || choice.value >= paths.count)
        return nullptr;
    return *static_cast<const char* const*>(truv_array_at(&paths, choice.value));
}

// What the steps of one race start hand on to each other.
struct start_plan {
    bool network;  // the network client's line-up
    int order[ROBOT_ROSTER_ROWS];
    int robots_used;  // roster positions taken so far
    int32_t codes[LINEUP_SLOTS];
};

// The robots come from the roster shuffled by the previous race's tick.
void shuffle_roster(start_plan* plan)
{
    rand_seed(uint32_t(g_race.tick));
    race_roster_shuffle(plan->order);
    plan->robots_used = 0;
}

// The lines the last race learnt go back to their file, and the demos of
// the last race are closed.
void put_away_lines_and_demos()
{
    race_loading_progress("Remembering lines...");
    if (track_loaded()) {
        race_lines_put_away();
        demo_close_read();
    }
    demo_close_write();
    demo_close_read();
}

void free_riders()
{
    race_loading_progress("Cleaning up...");
    truv_log("Deallocating bikes\n");
    for (int s = 0; s < RIDER_SLOTS; s++)
        race_free_slot(s);
    g_race.running_order_count = 0;
    truv_log("Finished deallocating bikes\n");
}

// The race clock from 0, the starter 5 s in and the gate drop 13 to 15 s in
// (the server's online).
void start_clock(const start_plan& plan, const int32_t* lineup, int32_t duration_ticks, int32_t laps)
{
    g_race.tick = 0;
    g_race.duration_ticks = duration_ticks;
    g_race.laps = laps;
    g_race.starter_tick = int32_t(5.0 / dt());
    double r = double(rand_next() & 0x7fffffffu) * (1.0 / 2147483648.0);
    g_race.start_tick = int32_t((1.0 / dt()) * (13.0 + 2.0 * r));
    if (plan.network)
        g_race.start_tick = int32_t(net_race_params.start_tick);
    g_race.time_trial = lineup == nullptr;
}

// The track: the demo's, the server's, else the one chosen in the menu. A
// folder named from outside must be an installed track.
std::string choose_track(const start_plan& plan, int playback)
{
    if (playback && demo_open_read() && demo_track_folder && track_list_check(demo_track_folder) >= 0)
        return demo_track_folder;
    if (plan.network && net_race_params.track_folder && track_list_check(net_race_params.track_folder) >= 0)
        return net_race_params.track_folder;
    if (track_list.count > 0)
        return track_list.folders[std::clamp(cfg_track.value, 0, track_list.count - 1)];
    if (track_folder)
        return track_folder;
    return std::string();
}

// Loads the chosen track unless it is the one loaded and unchanged; false
// when it cannot be loaded.
bool load_track(const start_plan& plan, const std::string& chosen)
{
    if (!track_loaded() || !track_folder || chosen != track_folder || (plan.network && track_terrain->modified) ||
        g_race.force_reload) {
        g_race.force_reload = 0;
        if (track_loaded())
            track_free();
        tex_generation++;
        model_generation++;
        tex_memory_bytes = 0;
        track_set_folder(chosen.empty() ? nullptr : chosen.c_str());
        if (!track_folder || !track_load())
            return false;
    }
    if (plan.network)
        track_terrain->frozen = 1;
    return true;
}

// A time trial is the player alone in slot 0, its clock long past the drop.
void read_lineup(start_plan* plan, const int32_t* lineup)
{
    if (g_race.time_trial) {
        g_race.tt_last_lap = g_race.tt_best_lap = 0;
        std::fill(plan->codes, plan->codes + LINEUP_SLOTS, int32_t(LINEUP_EMPTY));
        plan->codes[0] = LINEUP_HUMAN;
        g_race.tick = int32_t(PRACTICE_TICKS_SECONDS / dt());
    } else {
        std::copy(lineup, lineup + LINEUP_SLOTS, plan->codes);
    }
}

// The first rider of the line-up is viewed, the player before any; only
// the first player counts. An empty line-up without demo riders gets a
// robot.
void choose_viewed_slot(start_plan* plan)
{
    int32_t* codes = plan->codes;
    int first = 0;
    while (first < LINEUP_SLOTS && codes[first] == LINEUP_EMPTY)
        first++;
    if (demo_rider_count > 0) {
        g_race.viewed_slot = first == LINEUP_SLOTS ? 0 : first;
    } else if (first == LINEUP_SLOTS) {
        codes[0] = LINEUP_ROBOT;
    } else {
        g_race.viewed_slot = first;
    }
    bool human = false;
    for (int s = 0; s < LINEUP_SLOTS; s++) {
        if (codes[s] != LINEUP_HUMAN)
            continue;
        if (human)
            codes[s] = LINEUP_EMPTY;
        else
            g_race.viewed_slot = s;
        human = true;
    }
}

void read_lines(int32_t set)
{
    g_race.line_set = std::clamp(set, 0, 2);
    race_prepare_lines(g_race.line_set);
}

// Where slot s stands. Online the player stands at its own gate, or at the
// first piece while it has none; the others fill the grid from the second
// row on, around the player's place.
race_grid_place slot_grid_place(const start_plan& plan, int s, int remote_used)
{
    race_grid_place at = race_grid_position(s);
    if (!plan.network)
        return at;
    const int G = std::min(start_gate_count, START_GATE_MAX);
    if (plan.codes[s] == LINEUP_HUMAN) {
        if (net_own_gate == 160)
            return G > 0 ? race_grid_position(0)
                         : race_grid_place{track_terrain->world_size / 2, track_terrain->world_size / 2, 0.0f};
        return race_grid_position(std::clamp(net_own_gate, 0, 1 << 20));
    }
    int n = G + remote_used;
    if (net_own_gate >= G && n >= net_own_gate)
        n++;
    return race_grid_position(n);
}

// Who rides in a slot: the bike, the plate and the four textures, with the
// texts they point into.
struct slot_rider {
    rider_kind kind;
    const robot_roster_row* robot;
    const char* bike;
    const char* plate;
    const char* textures[4];
    char plate_text[16];
    char texture_names[4][256];
};

void describe_from_network(slot_rider* out, int s)
{
    const net_rider_description& n = net_rider_info[s];
    out->bike = n.bike;
    out->plate = n.plate;
    const char* textures[4] = {n.rider_texture, n.head_texture, n.bike_texture, n.wheel_texture};
    std::copy(textures, textures + 4, out->textures);
}

void describe_player(const start_plan& plan, slot_rider* out, int s)
{
    out->kind = RIDER_LOCAL;
    if (plan.network) {
        describe_from_network(out, s);
        return;
    }
    out->bike = cfg_bike.value >= 0 && cfg_bike.value < cfg_bike.count ? cfg_bike.options[cfg_bike.value] : nullptr;
    out->plate = cfg_number.text;
    out->textures[0] = variant_path(rider_texture_paths, cfg_rider_texture);
    out->textures[1] = variant_path(head_texture_paths, cfg_head_texture);
    out->textures[2] = variant_path(bike_texture_paths, cfg_bike_texture);
    out->textures[3] = variant_path(wheel_texture_paths, cfg_wheel_texture);
}

// A series code keeps its own plate text on the roster row it finds.
void describe_robot(start_plan* plan, slot_rider* out, int32_t code)
{
    out->kind = RIDER_ROBOT;
    if (code >= LINEUP_PLATE_BASE)
        std::snprintf(out->plate_text, sizeof out->plate_text, "%d", int(code - LINEUP_PLATE_BASE));
    const robot_roster_row& robot = race_roster_pick(plan->order, plan->robots_used, code, out->plate_text);
    out->robot = &robot;
    out->plate = code >= LINEUP_PLATE_BASE ? out->plate_text : robot.plate;
    out->bike = robot.bike;
    for (int w = 0; w < 4; w++) {
        race_roster_texture(out->texture_names[w], sizeof out->texture_names[w], robot, w);
        out->textures[w] = non_empty(out->texture_names[w]);
    }
}

bool robot_code(int32_t code)
{
    return code == LINEUP_ROBOT || code == LINEUP_ROBOT_2STROKE || code == LINEUP_ROBOT_4STROKE ||
           (code >= LINEUP_PLATE_BASE && code - LINEUP_PLATE_BASE < 1000000);
}

// Fills out from the slot's code; false when the slot stays empty.
bool describe_slot(start_plan* plan, int s, int* remote_used, slot_rider* out)
{
    const int32_t code = plan->codes[s];
    out->kind = RIDER_REMOTE;
    if (code == LINEUP_HUMAN) {
        describe_player(*plan, out, s);
    } else if (robot_code(code)) {
        // More robots than the roster holds: the surplus slots stay empty.
        if (plan->robots_used >= ROBOT_ROSTER_ROWS)
            return false;
        describe_robot(plan, out, code);
    } else if (code == LINEUP_REMOTE) {
        describe_from_network(out, s);
        (*remote_used)++;
    } else if (code == LINEUP_EMPTY && *remote_used < demo_rider_count) {
        demo_rider_description dd = {};
        if (demo_rider(*remote_used, &dd)) {
            out->bike = dd.bike;
            out->plate = dd.plate;
            const char* textures[4] = {dd.gear, dd.helmet, dd.bike_graphics, dd.wheels};
            std::copy(textures, textures + 4, out->textures);
        }
        (*remote_used)++;
    } else {
        // Empty, and codes no caller makes.
        return false;
    }
    return true;
}

// Creates the slot's rider with its engine sound and puts it on its place.
void seat_rider(start_plan* plan, int s, const slot_rider& who, const race_grid_place& at)
{
    const char* bike = bike_alias(who.bike ? who.bike : "rm125");
    rider* rd = rider_create(bike, s, who.plate ? who.plate : "", non_empty(who.textures[0]),
                             non_empty(who.textures[1]), non_empty(who.textures[2]), non_empty(who.textures[3]));
    g_race.rider_table[s].r = rd;
    g_race.rider_table[s].kind = who.kind;
    engine_sound_load(&engine_sound_slots[s], rd, non_empty(who.textures[2]));

    race_place_rider(rd, at.x, at.z, at.heading);
    if (who.kind == RIDER_LOCAL) {
        g_race.false_start_hold = 0;
        const dReal* p = dBodyGetPosition(rider_get_frame_body(rd));
        for (int i = 0; i < 3; i++)
            g_race.start_position[i] = float(p[i]);
    }
    if (who.kind == RIDER_REMOTE)
        rider_disable(rd);
    else
        rider_enable(rd);
    if (who.kind == RIDER_ROBOT) {
        robot_set_personality(rd, g_settings.practice ? "tester" : who.robot->personality);
        plan->robots_used++;
    }
}

void load_riders(start_plan* plan)
{
    race_loading_progress("Loading bikes...");
    int remote_used = 0;
    for (int s = 0; s < RIDER_SLOTS; s++) {
        const race_grid_place at = slot_grid_place(*plan, s, remote_used);
        slot_rider who = {};
        if (describe_slot(plan, s, &remote_used, &who))
            seat_rider(plan, s, who, at);
    }
}

// What the last race left behind and this one does not use.
void purge_textures_and_models()
{
    msg_printf("%d MB texture memory used\n", tex_memory_bytes >> 20);
    tex_purge();
    model_purge();
}

void set_halfway_and_finish_laps(int32_t laps)
{
    g_race.halfway_lap = g_race.duration_ticks > 0 ? RACE_LAP_OPEN : (laps + 1) / 2;
    g_race.finish_lap = race_finish_lap(g_race.duration_ticks, laps, -1);
}

// The pieces keep their pose from race to race on the same track: a race
// shows its gate up from the start, and a time trial, whose steps never
// move the pieces, has them lying as placed, even after a race that was
// left before its gate dropped. So does an online race until its first
// step: its clock comes with the server's first tick, and a race joined
// long after its drop is one whose steps never move them either.
void set_starting_gate(const start_plan& plan)
{
    starting_gate_set(!g_race.time_trial && !plan.network);
}

// The first running order; the cameras meet the viewed rider, the leader
// when the viewed slot is empty, and the player's setup goes on its bike.
void first_results_and_view()
{
    g_race.results_final = 0;
    race_update_results();
    int v = std::clamp(g_race.viewed_slot, 0, RIDER_SLOTS - 1);
    if (!g_race.rider_table[v].r && g_race.running_order_count > 0)
        g_race.viewed_slot = v = g_race.running_order[0].slot;
    dJointGroupEmpty(contact_joint_group);
    if (rider* viewed = g_race.rider_table[v].r) {
        if (g_race.rider_table[v].kind == RIDER_LOCAL)
            setup_apply_to_bike(viewed);
        const dReal* p = dBodyGetPosition(rider_get_frame_body(viewed));
        const float at[3] = {float(p[0]), float(p[1]), float(p[2])};
        if (g_race_hooks.viewed_rider_placed)
            g_race_hooks.viewed_rider_placed(at);
    }
}

}  // namespace

int race_start(const int32_t* lineup, int playback, int record, int32_t duration_ticks, int32_t laps, int32_t set)
{
    truv_log("\023FLUSH");
    series_record_results();
    race_loading_progress("Resetting...");
    start_plan plan = {};
    shuffle_roster(&plan);
    put_away_lines_and_demos();
    free_riders();
    plan.network = net_socket != -1 && lineup;
    start_clock(plan, lineup, duration_ticks, laps);
    if (!load_track(plan, choose_track(plan, playback)))
        return 0;
    read_lineup(&plan, lineup);
    choose_viewed_slot(&plan);
    read_lines(set);
    load_riders(&plan);

    if (record)
        demo_open_write();
    particle_reset_all();
    race_lines_never_picked();
    purge_textures_and_models();
    set_halfway_and_finish_laps(laps);
    set_starting_gate(plan);
    if (g_race.time_trial)
        race_place_practice_rider();
    race_record_demo_frames();
    demo_play_row();
    first_results_and_view();
    mem_tune_working_set();
    truv_log("\023NOFLUSH");
    return 1;
}
