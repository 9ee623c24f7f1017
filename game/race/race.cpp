#include "game/race/race.h"
#include "game/race/race_hooks.h"
#include "game/race/race_test.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "bike/bike_hooks.h"
#include "bike/contact_pair.h"
#include "bike/contact_rider.h"
#include "bike/contact_set.h"
#include "bike/frame_lerp.h"
#include "bike/lines.h"
#include "bike/lines_analysis.h"
#include "bike/lines_file.h"
#include "bike/particles.h"
#include "bike/physics_world.h"
#include "bike/race_session.h"
#include "bike/rider.h"
#include "bike/rider_controls.h"
#include "bike/rider_erosion.h"
#include "bike/rider_frame.h"
#include "bike/rider_gate_update.h"
#include "bike/rider_gates.h"
#include "bike/rider_remote.h"
#include "bike/rider_step.h"
#include "bike/robot_drive.h"
#include "bike/robot_step.h"
#include "core/fs_stream.h"
#include "core/game_globals.h"
#include "core/geom.h"
#include "core/mem.h"
#include "core/model.h"
#include "core/msg.h"
#include "core/rand.h"
#include "core/shape.h"
#include "core/sort.h"
#include "core/tex_manager.h"
#include "core/tex_upload.h"
#include "game/net/net_client.h"
#include "game/net/net_hooks.h"
#include "game/race/demo.h"
#include "game/race/engine_sound.h"
#include "game/race/series.h"
#include "game/settings/bike_setup.h"
#include "game/settings/config.h"
#include "platform/truv_array.h"
#include "platform/truv_log.h"
#include "platform/truv_window.h"
#include "track/line_store.h"
#include "track/terrain.h"
#include "track/timing_gates.h"
#include "track/track_globals.h"
#include "track/track_list.h"
#include "track/track_loader.h"
#include "track/track_objects.h"

int32_t race_lineup[LINEUP_SLOTS] = {};
int32_t& viewed_slot = g_race.viewed_slot;
int32_t& time_trial = g_race.time_trial;
void (*race_phase_done)(int phase) = nullptr;

// Plates "20" to "99" in row order; the digits of each plate's look are
// riding gear, helmet, bike graphics and wheel graphics (0 = none).
const robot_roster_row robot_roster[ROBOT_ROSTER_ROWS] = {
    {"20", "vexa", "kx125", 1, 1, 0, 0},  {"21", "vexa", "kx125", 2, 2, 0, 0},
    {"22", "vexa", "kx125", 3, 3, 0, 0},  {"23", "vexa", "kx125", 1, 0, 1, 1},
    {"24", "vexa", "kx125", 1, 0, 0, 0},  {"25", "vexa", "yz125", 2, 1, 0, 0},
    {"26", "vexa", "yz125", 3, 2, 0, 0},  {"27", "vexa", "yz125", 1, 2, 1, 1},
    {"28", "vexa", "yz125", 1, 3, 0, 0},  {"29", "vexa", "yz125", 2, 1, 0, 0},
    {"30", "vexa", "cr125", 3, 0, 0, 0},  {"31", "vexa", "cr125", 1, 1, 1, 1},
    {"32", "vexa", "cr125", 1, 2, 0, 0},  {"33", "vexa", "cr125", 2, 3, 0, 0},
    {"34", "vexa", "cr125", 3, 1, 0, 0},  {"35", "vexa", "rm125", 1, 0, 1, 1},
    {"36", "vexa", "rm125", 1, 1, 0, 0},  {"37", "vexa", "rm125", 2, 2, 0, 0},
    {"38", "vexa", "rm125", 3, 3, 0, 0},  {"39", "vexa", "rm125", 0, 1, 0, 0},
    {"40", "orun", "crf250", 1, 1, 0, 0}, {"41", "orun", "crf250", 2, 2, 0, 0},
    {"42", "orun", "crf250", 3, 3, 0, 0}, {"43", "orun", "crf250", 0, 0, 0, 0},
    {"44", "orun", "crf250", 1, 2, 0, 0}, {"45", "orun", "kx250f", 2, 3, 0, 0},
    {"46", "orun", "kx250f", 3, 1, 0, 0}, {"47", "orun", "kx250f", 0, 1, 0, 0},
    {"48", "orun", "kx250f", 1, 3, 0, 0}, {"49", "orun", "kx250f", 2, 1, 0, 0},
    {"50", "orun", "rmz250", 3, 2, 0, 0}, {"51", "orun", "rmz250", 0, 0, 0, 0},
    {"52", "orun", "rmz250", 1, 1, 0, 0}, {"53", "orun", "rmz250", 2, 2, 0, 0},
    {"54", "orun", "yz250f", 3, 3, 0, 0}, {"55", "orun", "yz250f", 0, 1, 0, 0},
    {"56", "orun", "yz250f", 1, 2, 0, 0}, {"57", "orun", "yz250f", 2, 3, 0, 0},
    {"58", "orun", "yz250f", 3, 1, 0, 0}, {"59", "orun", "yz250f_se(2006)", 0, 0, 0, 0},
    {"60", "vexa", "crf250", 1, 3, 0, 0}, {"61", "vexa", "crf250", 2, 1, 0, 0},
    {"62", "vexa", "crf250", 3, 2, 0, 0}, {"63", "vexa", "crf250", 0, 1, 0, 0},
    {"64", "vexa", "crf250", 1, 1, 0, 0}, {"65", "vexa", "kx250f", 2, 2, 0, 0},
    {"66", "vexa", "kx250f", 3, 3, 0, 0}, {"67", "vexa", "kx250f", 0, 0, 0, 0},
    {"68", "vexa", "kx250f", 1, 2, 0, 0}, {"69", "vexa", "kx250f", 2, 3, 0, 0},
    {"70", "vexa", "rmz250", 3, 1, 0, 0}, {"71", "vexa", "rmz250", 0, 1, 0, 0},
    {"72", "vexa", "rmz250", 1, 3, 0, 0}, {"73", "vexa", "rmz250", 2, 1, 0, 0},
    {"74", "vexa", "rmz250", 3, 2, 0, 0}, {"75", "vexa", "yz250f", 0, 0, 0, 0},
    {"76", "vexa", "yz250f", 1, 1, 0, 0}, {"77", "vexa", "yz250f", 2, 2, 0, 0},
    {"78", "vexa", "yz250f", 3, 3, 0, 0}, {"79", "vexa", "yz250f_se(2006)", 0, 0, 0, 0},
    {"80", "tolk", "crf250", 1, 1, 1, 1}, {"81", "tolk", "crf250", 2, 2, 2, 2},
    {"82", "tolk", "crf250", 1, 1, 1, 1}, {"83", "tolk", "crf250", 2, 2, 2, 2},
    {"84", "tolk", "crf250", 1, 1, 1, 1}, {"85", "tolk", "kx250f", 1, 1, 1, 1},
    {"86", "tolk", "kx250f", 2, 2, 2, 2}, {"87", "tolk", "kx250f", 1, 1, 1, 1},
    {"88", "tolk", "kx250f", 2, 2, 2, 2}, {"89", "tolk", "kx250f", 1, 1, 1, 1},
    {"90", "tolk", "yz250f", 1, 1, 1, 1}, {"91", "tolk", "yz250f", 2, 2, 2, 2},
    {"92", "tolk", "yz250f", 1, 1, 1, 1}, {"93", "tolk", "yz250f", 2, 2, 2, 2},
    {"94", "tolk", "yz250f", 1, 1, 1, 1}, {"95", "tolk", "rmz250", 1, 1, 1, 1},
    {"96", "tolk", "rmz250", 2, 2, 2, 2}, {"97", "tolk", "rmz250", 1, 1, 1, 1},
    {"98", "tolk", "rmz250", 2, 2, 2, 2}, {"99", "tolk", "rmz250", 1, 1, 1, 1},
};

void race_roster_texture(char* out, int size, const robot_roster_row& row, int which)
{
    out[0] = 0;
    switch (which) {
    case 0:
        if (row.gear > 0)
            std::snprintf(out, size_t(size), "@rider_body-alt%d.png", row.gear);
        break;
    case 1:
        if (row.helmet > 0)
            std::snprintf(out, size_t(size), "@rider_head-alt%d.png", row.helmet);
        break;
    case 2:
        if (row.graphics > 0) {
            const bike_info* b = bike_info_find(bike_alias(row.bike));
            if (b && b->bike_texture_file) {
                std::string t = b->bike_texture_file;
                size_t dot = t.rfind('.');
                std::string ext = dot == std::string::npos ? "" : t.substr(dot);
                t = t.substr(0, dot);
                std::snprintf(out, size_t(size), "%s-alt%d%s", t.c_str(), row.graphics, ext.c_str());
            }
        }
        break;
    default:
        if (row.wheels > 0)
            std::snprintf(out, size_t(size), "@wheels-alt%d.png", row.wheels);
        break;
    }
}

namespace {

const int ROSTER = ROBOT_ROSTER_ROWS;
const int32_t PRACTICE_TICKS_SECONDS = 300;
const int WARM_UP_DELAY = 127;
const int EXTRAPOLATE_MAX = 64;
const int CROWDED_ROW = 43;  // more lines than this in a first-lap row are thinned
const float GATE_TILT = 0.5890486225480862f;
// Slack on the cheap pair test: generous, so it never turns away a pair the
// contact code would find touching.
const float PAIR_SLACK = 2.0f;

double dt()
{
    return g_settings.step_length;
}

bool online()
{
    return net_socket != -1;
}

bool warm_up()
{
    return online() && net_own_gate == 160;
}

bool track_loaded()
{
    return track_folder && track_terrain && track_terrain->heights;
}

bool has_gates()
{
    return track_gate_count > 0 && lap_gates && lap_first_count > 0 && lap_normal_count > 0;
}

void phase_done(int phase)
{
    if (race_phase_done)
        race_phase_done(phase);
}

void progress(const char* text)
{
    if (g_race_hooks.loading_progress)
        g_race_hooks.loading_progress(text);
}

// A starting-gate piece turned up about its own x axis by its lift: placed
// pose at 0, standing as a barrier at 1.
void pose_gate_piece(statue* st, float lift)
{
    float m[9];
    track_object_orient(m, st->x, st->z, st->heading);
    float angle = lift * GATE_TILT;
    float c = std::cos(angle), s = std::sin(angle);
    const float R[9] = {1, 0, 0, 0, c, s, 0, -s, c};
    for (int row = 0; row < 3; row++)
        for (int col = 0; col < 3; col++) {
            float v = 0.0f;
            for (int k = 0; k < 3; k++)
                v += m[row * 3 + k] * R[k * 3 + col];
            st->orientation[row * 3 + col] = v;
        }
}

statue* gate_piece_statue(int k)
{
    int si = start_gate[k].statue_index;
    return si >= 0 && si < track_statues.count ? static_cast<statue*>(truv_array_at(&track_statues, si)) : nullptr;
}

void free_slot(int s)
{
    engine_sound_free(s);
    rider_free(g_race.rider_table[s].r);
    g_race.rider_table[s].r = nullptr;
}

void empty_line_store()
{
    if (!line_store)
        return;
    for (int i = 0; i < line_store_rows * LINE_SLOTS; i++)
        lines_slot_clear(&line_store[i]);
}

// Reads the racing-line file of the set into the empty store.
void read_lines(int32_t set)
{
    lines_read_file_as(lines_set_file(set), LINES_OVERFLOW_DROP);
}

// 1 when the polylines of two slots cross in the ground plane.
bool paths_cross(const line_slot& a, const line_slot& b)
{
    for (int i = 0; i + 1 < a.point_count; i++) {
        const float p[3] = {a.points[i].x, a.points[i].y, a.points[i].z};
        const float q[3] = {a.points[i + 1].x, a.points[i + 1].y, a.points[i + 1].z};
        for (int j = 0; j + 1 < b.point_count; j++) {
            const float u[3] = {b.points[j].x, b.points[j].y, b.points[j].z};
            const float v[3] = {b.points[j + 1].x, b.points[j + 1].y, b.points[j + 1].z};
            if (geom_points_straddle_xz(p, q, u, v) && geom_points_straddle_xz(u, v, p, q))
                return true;
        }
    }
    return false;
}

// Thins a crowded first-lap row: the line crossing most others goes, then
// the one a new recording would replace, until at most 43 hold points.
void thin_row(line_slot* row)
{
    int used = 0;
    for (int k = 0; k < LINE_SLOTS; k++)
        used += row[k].point_count > 0;
    while (used > CROWDED_ROW) {
        int candidate = -1, best = 0;
        for (int a = 0; a < LINE_SLOTS; a++) {
            if (row[a].point_count <= 1)
                continue;
            int c = 0;
            for (int b = 0; b < LINE_SLOTS; b++)
                if (b != a && row[b].point_count > 1 && paths_cross(row[a], row[b]))
                    c++;
            if (c == 0 || c < best)
                continue;
            bool take = c > best;
            if (!take) {
                const line_slot& x = row[a];
                const line_slot& y = row[candidate];
                if (x.uses > 0 && y.uses <= 0)
                    take = true;
                else if (x.uses > 0 && y.uses > 0)
                    take = x.sum2 / x.uses < y.sum2 / y.uses;
                else if (x.uses <= 0 && y.uses <= 0)
                    take = x.ticks2 < y.ticks2;
            }
            if (take) {
                candidate = a;
                best = c;
            }
        }
        if (candidate >= 0)
            lines_slot_clear(&row[candidate]);
        int victim = lines_choose_victim(row);
        if (victim >= 0 && victim < LINE_SLOTS)
            lines_slot_clear(&row[victim]);
        used -= 2;
    }
}

// The height of the terrain's grid vertex under (x, z), without
// interpolation.
float vertex_height(float x, float z)
{
    const terrain* t = track_terrain;
    int V = t->verts_per_side;
    if (V <= 0 || t->cell_size <= 0.0f)
        return 0.0f;
    auto index = [&](float v) {
        float f = v / t->cell_size;
        int i = f >= float(V) ? V - 1 : f <= 0.0f ? 0 : int(f);
        return std::clamp(i, 0, V - 1);
    };
    return t->heights[index(z) * V + index(x)];
}

// Puts the rider at (x, z) facing a, then lifts it a quarter foot at a time
// until nothing touches the ground.
void place_rider(rider* r, float x, float y, float z, float a)
{
    for (int tries = 0; tries < 4096; tries++) {
        rider_reset(r);
        rider_rotate(r, 0.0f, 1.0f, 0.0f, a);
        rider_translate(r, x, y, z);
        y += 0.25f;
        int touching = contact_rider_terrain(r);
        dJointGroupEmpty(contact_joint_group);
        if (!touching)
            break;
    }
}

struct grid_place {
    float x, z, a;
};

grid_place grid_position(int n)
{
    int G = std::min(start_gate_count, START_GATE_MAX);
    if (G > 0) {
        int row = n / G, k = n % G;
        const start_gate_piece& p = start_gate[k];
        return {p.position[0] + std::sin(p.heading) * (float(row) + 0.0625f) * 10.0f,
                p.position[2] + std::cos(p.heading) * (float(row) + 0.0625f) * 10.0f, p.heading};
    }
    float W = track_terrain->world_size;
    return {W / 2 + 5.0f * float(n), W / 2, 0.0f};
}

struct description {
    const char* bike;
    const char* plate;
    const char* textures[4];
};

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

// Finds a roster row from position `used` + 1 up by the test and swaps it
// into position `used`; searched from the end as the shuffle left it.
template <typename test_fn>
void bring_forward(int* order, int used, test_fn test)
{
    for (int i = ROSTER - 1; i > used; i--) {
        if (test(robot_roster[order[i]])) {
            std::swap(order[i], order[used]);
            return;
        }
    }
}

void frame_to_demo(rider* r)
{
    uint8_t frame[39];
    frame_pack(r, frame);
    demo_write_bytes(frame, 39);
}

// The recorded riders' frames of one tick.
void record_demo_frames()
{
    if (!demo_writing())
        return;
    if (online()) {
        demo_write_net_frames();
        return;
    }
    for (const rider_slot& s : g_race.rider_table)
        if (s.r && (s.kind == RIDER_LOCAL || s.kind == RIDER_ROBOT))
            frame_to_demo(s.r);
    demo_flush();
}

// Each demo rider's next frame into its slot; riders without a slot are
// read past.
void play_demo_frames()
{
    if (!demo_reading())
        return;
    int remaining = demo_rider_count;
    int size = frame_size_for_version(demo_version);
    if (size <= 0)
        size = 39;
    uint8_t frame[39];
    for (int s = 0; s < RIDER_SLOTS && remaining > 0; s++) {
        rider_slot& slot = g_race.rider_table[s];
        if (!slot.r || slot.kind != RIDER_REMOTE)
            continue;
        if (demo_read_bytes(frame, size) == size) {
            frame_unpack(slot.r, frame, size_t(size), demo_version, 1);
            engine_sound_slots[s].volume_factor = 1.0f;
        } else {
            engine_sound_slots[s].volume_factor = 0.0f;
        }
        remaining--;
    }
    for (; remaining > 0; remaining--)
        demo_read_bytes(frame, size);
}

}  // namespace

void race_prepare_lines(int32_t set)
{
    read_lines(set);
    progress("Analyzing lines...");
    if (line_store)
        for (int row = 0; row < lap_first_segments && row < line_store_rows; row++)
            thin_row(lines_row(row));
    lines_analyze();
}

int race_start(const int32_t* lineup, int playback, int record, int32_t duration_ticks, int32_t laps, int32_t set)
{
    truv_log("\023FLUSH");
    series_record_results();
    progress("Resetting...");

    int order[ROSTER];
    for (int i = 0; i < ROSTER; i++)
        order[i] = i;
    rand_seed(uint32_t(g_race.tick));
    for (int i = ROSTER - 1; i >= 1; i--) {
        int j = int((rand_next() >> 16) % uint32_t(i));
        std::swap(order[i], order[j]);
    }
    int robots_used = 0;

    progress("Remembering lines...");
    if (track_loaded()) {
        if (line_set != -1)
            if (const char* name = lines_set_file(line_set))
                lines_write_file(name);
        empty_line_store();
        demo_close_read();
    }
    demo_close_write();
    demo_close_read();

    progress("Cleaning up...");
    truv_log("Deallocating bikes\n");
    for (int s = 0; s < RIDER_SLOTS; s++)
        free_slot(s);
    g_race.running_order_count = 0;
    truv_log("Finished deallocating bikes\n");

    const bool network = online() && lineup;
    g_race.tick = 0;
    g_race.duration_ticks = duration_ticks;
    g_race.laps = laps;
    g_race.starter_tick = int32_t(5.0 / dt());
    double r = double(rand_next() & 0x7fffffffu) * (1.0 / 2147483648.0);
    g_race.start_tick = int32_t((1.0 / dt()) * (13.0 + 2.0 * r));
    if (network)
        g_race.start_tick = int32_t(net_race_params.start_tick);
    g_race.time_trial = lineup == nullptr;

    // The track: the demo's, the server's, else the one chosen in the menu.
    // A folder named from outside must be an installed track.
    std::string chosen;
    if (playback && demo_open_read() && demo_track_folder && track_list_check(demo_track_folder) >= 0)
        chosen = demo_track_folder;
    else if (network && net_race_params.track_folder && track_list_check(net_race_params.track_folder) >= 0)
        chosen = net_race_params.track_folder;
    else if (track_list.count > 0)
        chosen = track_list.folders[std::clamp(cfg_track.value, 0, track_list.count - 1)];
    else if (track_folder)
        chosen = track_folder;
    if (!track_loaded() || !track_folder || chosen != track_folder || (network && track_terrain->modified) ||
        g_race.force_reload) {
        g_race.force_reload = 0;
        if (track_loaded())
            track_free();
        tex_generation++;
        model_generation++;
        tex_memory_bytes = 0;
        track_set_folder(chosen.empty() ? nullptr : chosen.c_str());
        if (!track_folder || !track_load())
            return 0;
    }
    if (network)
        track_terrain->frozen = 1;

    int32_t codes[LINEUP_SLOTS];
    if (g_race.time_trial) {
        g_race.tt_last_lap = g_race.tt_best_lap = 0;
        std::fill(codes, codes + LINEUP_SLOTS, int32_t(LINEUP_EMPTY));
        codes[0] = LINEUP_HUMAN;
        g_race.tick = int32_t(PRACTICE_TICKS_SECONDS / dt());
    } else {
        std::copy(lineup, lineup + LINEUP_SLOTS, codes);
    }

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

    g_race.line_set = std::clamp(set, 0, 2);
    race_prepare_lines(g_race.line_set);

    progress("Loading bikes...");
    int remote_used = 0;
    const int G = std::min(start_gate_count, START_GATE_MAX);
    for (int s = 0; s < RIDER_SLOTS; s++) {
        int32_t code = codes[s];
        grid_place at = grid_position(s);
        if (network) {
            if (code == LINEUP_HUMAN) {
                if (net_own_gate == 160) {
                    at = G > 0 ? grid_position(0)
                               : grid_place{track_terrain->world_size / 2, track_terrain->world_size / 2, 0.0f};
                } else {
                    at = grid_position(std::clamp(net_own_gate, 0, 1 << 20));
                }
            } else {
                int n = G + remote_used;
                if (net_own_gate >= G && n >= net_own_gate)
                    n++;
                at = grid_position(n);
            }
        }

        description d = {};
        rider_kind kind = RIDER_REMOTE;
        const robot_roster_row* robot = nullptr;
        char plate_text[16] = "";
        char textures[4][256] = {};
        if (code == LINEUP_HUMAN) {
            kind = RIDER_LOCAL;
            if (network) {
                const net_rider_description& n = net_rider_info[s];
                d = {n.bike, n.plate, {n.rider_texture, n.head_texture, n.bike_texture, n.wheel_texture}};
            } else {
                d.bike =
                    cfg_bike.value >= 0 && cfg_bike.value < cfg_bike.count ? cfg_bike.options[cfg_bike.value] : nullptr;
                d.plate = cfg_number.text;
                d.textures[0] = variant_path(rider_texture_paths, cfg_rider_texture);
                d.textures[1] = variant_path(head_texture_paths, cfg_head_texture);
                d.textures[2] = variant_path(bike_texture_paths, cfg_bike_texture);
                d.textures[3] = variant_path(wheel_texture_paths, cfg_wheel_texture);
            }
        } else if (code == LINEUP_ROBOT || code == LINEUP_ROBOT_2STROKE || code == LINEUP_ROBOT_4STROKE ||
                   (code >= LINEUP_PLATE_BASE && code - LINEUP_PLATE_BASE < 1000000)) {
            // More robots than the roster holds: the surplus slots stay empty.
            if (robots_used >= ROSTER)
                continue;
            if (code == LINEUP_ROBOT_2STROKE || code == LINEUP_ROBOT_4STROKE) {
                const char* needle = code == LINEUP_ROBOT_2STROKE ? "125" : "250";
                bring_forward(order, robots_used,
                              [&](const robot_roster_row& row) { return std::strstr(row.bike, needle) != nullptr; });
                robot = &robot_roster[order[robots_used]];
                d.plate = robot->plate;
            } else if (code >= LINEUP_PLATE_BASE) {
                std::snprintf(plate_text, sizeof plate_text, "%d", int(code - LINEUP_PLATE_BASE));
                bring_forward(order, robots_used,
                              [&](const robot_roster_row& row) { return std::strcmp(row.plate, plate_text) == 0; });
                robot = &robot_roster[order[robots_used]];
                d.plate = plate_text;
            } else {
                robot = &robot_roster[order[robots_used]];
                d.plate = robot->plate;
            }
            kind = RIDER_ROBOT;
            d.bike = robot->bike;
            for (int w = 0; w < 4; w++) {
                race_roster_texture(textures[w], sizeof textures[w], *robot, w);
                d.textures[w] = non_empty(textures[w]);
            }
        } else if (code == LINEUP_REMOTE) {
            const net_rider_description& n = net_rider_info[s];
            d = {n.bike, n.plate, {n.rider_texture, n.head_texture, n.bike_texture, n.wheel_texture}};
            remote_used++;
        } else if (code == LINEUP_EMPTY && remote_used < demo_rider_count) {
            demo_rider_description dd = {};
            if (demo_rider(remote_used, &dd))
                d = {dd.bike, dd.plate, {dd.gear, dd.helmet, dd.bike_graphics, dd.wheels}};
            remote_used++;
        } else {
            // Empty, and codes no caller makes.
            continue;
        }

        const char* bike = bike_alias(d.bike ? d.bike : "rm125");
        rider* rd = rider_create(bike, s, d.plate ? d.plate : "", non_empty(d.textures[0]), non_empty(d.textures[1]),
                                 non_empty(d.textures[2]), non_empty(d.textures[3]));
        g_race.rider_table[s].r = rd;
        g_race.rider_table[s].kind = kind;
        engine_sound_load(&engine_sound_slots[s], rd, non_empty(d.textures[2]));

        place_rider(rd, at.x, vertex_height(at.x, at.z), at.z, at.a);
        if (kind == RIDER_LOCAL) {
            g_race.false_start_hold = 0;
            const dReal* p = dBodyGetPosition(rider_get_frame_body(rd));
            for (int i = 0; i < 3; i++)
                g_race.start_position[i] = float(p[i]);
        }
        if (kind == RIDER_REMOTE)
            rider_disable(rd);
        else
            rider_enable(rd);
        if (kind == RIDER_ROBOT) {
            robot_set_personality(rd, g_settings.practice ? "tester" : robot->personality);
            robots_used++;
        }
    }

    if (record)
        demo_open_write();
    particle_reset_all();
    if (line_store)
        for (int i = 0; i < line_store_rows * LINE_SLOTS; i++)
            line_store[i].last_picked = LINE_NEVER_PICKED;
    msg_printf("%d MB texture memory used\n", tex_memory_bytes >> 20);
    tex_purge();
    model_purge();

    if (g_race.duration_ticks > 0) {
        g_race.halfway_lap = g_race.finish_lap = RACE_LAP_OPEN;
    } else {
        g_race.halfway_lap = (laps + 1) / 2;
        g_race.finish_lap = laps;
    }
    std::fill(g_race.gate_piece_lift, g_race.gate_piece_lift + RACE_START_GATE_PIECES, 1.0f);
    // The pieces keep their pose from race to race on the same track: a race
    // shows its gate up from the start, and a time trial, whose steps never
    // move the pieces, has them lying as placed, even after a race that was
    // left before its gate dropped. So does an online race until its first
    // step: its clock comes with the server's first tick, and a race joined
    // long after its drop is one whose steps never move them either.
    const bool raised = !g_race.time_trial && !network;
    for (int k = 0; k < std::min(start_gate_count, START_GATE_MAX); k++)
        if (statue* st = gate_piece_statue(k))
            pose_gate_piece(st, raised ? 1.0f : 0.0f);
    if (g_race.time_trial)
        race_place_practice_rider();

    if (demo_writing()) {
        if (online()) {
            demo_write_net_frames();
        } else {
            for (const rider_slot& s : g_race.rider_table)
                if (s.r && (s.kind == RIDER_LOCAL || s.kind == RIDER_ROBOT))
                    frame_to_demo(s.r);
            demo_flush();
        }
    }
    play_demo_frames();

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
    mem_tune_working_set();
    truv_log("\023NOFLUSH");
    return 1;
}

void race_place_practice_rider()
{
    demo_close_read();
    demo_close_write();
    for (int s = 1; s < RIDER_SLOTS; s++) {
        free_slot(s);
        g_race.rider_table[s].kind = RIDER_REMOTE;
    }
    rider* r = g_race.rider_table[0].r;
    if (!r || !has_gates())
        return;
    int32_t g = std::max(0, lap_first_count - 2);
    int32_t entry = lap_gates[rider_gate_position(g)];
    if (entry > 99999)
        entry -= LAP_GATE_NO_SWITCH;
    if (entry < 0 || entry >= track_gate_count)
        return;
    const timing_gate& gate = track_gates[entry];
    float a = std::atan2(-gate.direction[0], -gate.direction[2]);
    float x = gate.centre[0], z = gate.centre[2];
    place_rider(r, x, vertex_height(x, z), z, a);
    dJointGroupEmpty(contact_joint_group);
    rider_truncate_gates(r, g);
    g_race.tt_last_lap = 0;
    race_update_results();
}

void race_place_on_grid(rider* r, int n)
{
    grid_place at = grid_position(n);
    place_rider(r, at.x, vertex_height(at.x, at.z), at.z, at.a);
}

namespace {

float frame_speed(const rider* r)
{
    const dReal* v = dBodyGetLinearVel(r->body[RIDER_BODY_FRAME]);
    float x = float(v[0]), y = float(v[1]), z = float(v[2]);
    return std::sqrt(x * x + y * y + z * z);
}

int faster_first(float sa, float sb)
{
    return sa > sb ? -1 : sa < sb ? 1 : 0;
}

}  // namespace

int race_compare_speed(const void* a, const void* b)
{
    return faster_first(frame_speed(*static_cast<rider* const*>(a)), frame_speed(*static_cast<rider* const*>(b)));
}

int race_is_stalled(const rider* r, int32_t g)
{
    int32_t t0 = -1;
    for (int32_t k = g - 1; k >= std::max(0, g - 3) && t0 == -1; k--)
        t0 = rider_gate_tick(r, k);
    if (t0 == -1)
        t0 = g_race.start_tick;
    int32_t t1 = -1;
    for (int32_t k = g; k < r->gates_passed && t1 == -1; k++)
        t1 = rider_gate_tick(r, k);
    if (t1 == -1)
        t1 = g_race.tick;
    const float step = float(dt());
    for (int i = 0; i < g_race.running_order_count; i++) {
        int slot = g_race.running_order[i].slot;
        if (slot < 0 || slot >= RIDER_SLOTS)
            continue;
        const rider* o = g_race.rider_table[slot].r;
        if (!o)
            continue;
        if (o->gates_passed <= g)
            return 0;
        int32_t a = rider_gate_tick(o, g - 1), b = rider_gate_tick(o, g);
        if (a == -1 || b == -1)
            continue;
        float L = float(b - a) * step * off_course_scale + off_course_bias;
        return L + float(t0) * step <= float(t1) * step ? 1 : 0;
    }
    return 0;
}

void race_get_history_frame(int slot, uint8_t out[39], int32_t tick)
{
    rider* r = slot >= 0 && slot < RIDER_SLOTS ? g_race.rider_table[slot].r : nullptr;
    auto own_frame = [&] {
        if (r)
            frame_pack(r, out);
        else
            std::memset(out, 0, 39);
        out[18] &= uint8_t(~1u);
    };
    if (slot < 0 || slot >= NET_SLOTS) {
        own_frame();
        return;
    }
    const net_frame_history& h = frame_history[slot];
    auto stamp = [&](int i) { return int32_t(h.entries[i].tick); };
    int i = std::clamp(int(h.newest), 0, NET_HISTORY - 1);
    int passed = 0;
    while (passed < NET_HISTORY && stamp(i) >= tick) {
        i = i == 0 ? NET_HISTORY - 1 : i - 1;
        passed++;
    }
    int n = i == NET_HISTORY - 1 ? 0 : i + 1;
    int32_t a = stamp(i), b = stamp(n);
    if (passed == 0) {
        if (a < 0) {
            own_frame();
        } else {
            std::memcpy(out, h.entries[i].frame, 39);
            out[18] &= uint8_t(~1u);
        }
        return;
    }
    if (passed == NET_HISTORY || (a < 0 && b < 0)) {
        own_frame();
        return;
    }
    if (a < 0 || tick >= b)
        std::memcpy(out, h.entries[n].frame, 39);
    else if (b <= a || tick <= a)
        std::memcpy(out, h.entries[i].frame, 39);
    else
        frame_lerp(out, h.entries[i].frame, h.entries[n].frame, float(tick - a) / float(b - a));
}

namespace {

// How far a part can reach from its body's position: its set's bound, and
// for a wheel also its tyre (ring plus tube); 0 for a part without either.
float part_reach(const rider* r, int b)
{
    const sphere_set* sets[RIDER_BODIES] = {r->frame_shape,      r->front_wheel_shape, r->rear_wheel_shape,
                                            r->fork_upper_shape, r->fork_lower_shape,  r->swingarm_shape,
                                            r->rider_shape};
    float bound = sets[b] ? sets[b]->bound : 0.0f;
    if (b == RIDER_BODY_FRONT_WHEEL)
        bound = std::max(bound, r->front_contact.ring_radius + r->front_contact.tube_radius);
    if (b == RIDER_BODY_REAR_WHEEL)
        bound = std::max(bound, r->rear_contact.ring_radius + r->rear_contact.tube_radius);
    return bound;
}

// The rider's frame position and how far any of its parts can reach from
// it, summed along the axes so that it never falls short.
float rider_extent(const rider* r)
{
    const dReal* c = dBodyGetPosition(r->body[RIDER_BODY_FRAME]);
    float reach = 0.0f;
    for (int b = 0; b < RIDER_BODIES; b++) {
        const dReal* p = dBodyGetPosition(r->body[b]);
        float d = float(std::fabs(p[0] - c[0]) + std::fabs(p[1] - c[1]) + std::fabs(p[2] - c[2]));
        float bound = part_reach(r, b);
        if (!(d + bound <= reach))
            reach = d + bound;
    }
    return reach;
}

rider* contact_list[RIDER_SLOTS];
bool pairs_broad_phase = true;
int pairs_tested = 0;

// The pass as it was before the broad phase, kept for the tests: every pair
// of the list, skipping only riders further apart along x than they reach.
void meet_every_pair(int n)
{
    pairs_tested = 0;
    float x[RIDER_SLOTS], reach[RIDER_SLOTS];
    for (int i = 0; i < n; i++) {
        x[i] = float(dBodyGetPosition(contact_list[i]->body[RIDER_BODY_FRAME])[0]);
        reach[i] = rider_extent(contact_list[i]);
    }
    for (int i = 0; i < n; i++)
        for (int j = i + 1; j < n; j++) {
            if (std::fabs(x[i] - x[j]) >= reach[i] + reach[j] + PAIR_SLACK)
                continue;
            contact_rider_rider(contact_list[i], contact_list[j], 0);
            pairs_tested++;
        }
}

// The broad phase. Each rider is summed up by boxes around what the pair
// test meets of him, built from where his spheres stand this tick: as the
// first rider of a pair, each of his seven sets; as the second, his five
// sets other than the wheels' and his two tyres (the ring's extent along
// each axis, plus the tube). Two spheres overlap only where their boxes
// do, so two riders none of whose boxes overlap cannot touch; the boxes
// grow by a slack far beyond the rounding of the pair test's own sums. Two
// riders whose whole boxes on the ground (x and z) do not overlap are not
// even looked at part by part. The candidates are bits in rows of the speed
// order (bit j of row i, i < j), so the pairs come out in the order the
// full pass would take them.
const int MASK_WORDS = (RIDER_SLOTS + 63) / 64;
const int PART_BOXES = RIDER_BODIES + 2;
const float PART_SLACK = 0.125f;
enum { AS_FIRST = 1, AS_SECOND = 2 };

struct part_box {
    float lo[3], hi[3];
    int roles;
};

struct rider_outline {
    part_box parts[PART_BOXES];
    int count;
    float lo[2], hi[2];  // around every part, on the ground (x and z)
};

rider_outline outlines[RIDER_SLOTS];
contact_pair_rider prepared[RIDER_SLOTS];  // the list's riders as they stand this tick
uint64_t pair_mask[RIDER_SLOTS][MASK_WORDS];
uint8_t sweep_order[RIDER_SLOTS];

part_box empty_box(int roles)
{
    return {{INFINITY, INFINITY, INFINITY}, {-INFINITY, -INFINITY, -INFINITY}, roles};
}

// The box around the set's spheres where the pair test meets them, placed
// by the contact code, which keeps the placement and the box for the pair
// tests to come. A set without a source touches nothing and gets no box.
void add_set_box(rider_outline* o, sphere_set* set, const float p[3], const float m[9], int roles)
{
    part_box box = {{}, {}, roles};
    if (!contact_shape_place_box(set, p, m, box.lo, box.hi))
        return;
    for (int k = 0; k < 3; k++) {
        box.lo[k] -= PART_SLACK;
        box.hi[k] += PART_SLACK;
    }
    o->parts[o->count++] = box;
}

// The tyre: every ring point lies within the ring's radius times the sine
// of the axle's angle to an axis of the centre along that axis.
void add_tyre_box(rider_outline* o, const wheel_contact* w)
{
    const dReal* p = dBodyGetPosition(w->body);
    dVector3 tip;
    dBodyGetRelPointPos(w->body, w->axle[0], w->axle[1], w->axle[2], tip);
    const float W[3] = {float(p[0]), float(p[1]), float(p[2])};
    const float a[3] = {float(tip[0] - p[0]), float(tip[1] - p[1]), float(tip[2] - p[2])};
    const float a2 = a[0] * a[0] + a[1] * a[1] + a[2] * a[2];
    const float R = std::fabs(w->ring_radius), tube = std::fabs(w->tube_radius) + PART_SLACK;
    part_box box = empty_box(AS_SECOND);
    for (int k = 0; k < 3; k++) {
        float across = a2 > 0.0f ? 1.0f - a[k] * a[k] / a2 : 1.0f;
        float reach = R * std::sqrt(std::max(across, 0.0f)) + tube;
        box.lo[k] = W[k] - reach;
        box.hi[k] = W[k] + reach;
    }
    o->parts[o->count++] = box;
}

// 0 when the rider's boxes are not made of numbers.
int outline_rider(const contact_pair_rider* pr, rider_outline* o)
{
    const rider* r = pr->r;
    struct part {
        sphere_set* set;
        int body;
        int roles;
    };
    const part parts[] = {
        {r->front_wheel_shape, RIDER_BODY_FRONT_WHEEL, AS_FIRST},
        {r->rear_wheel_shape, RIDER_BODY_REAR_WHEEL, AS_FIRST},
        {r->frame_shape, RIDER_BODY_FRAME, AS_FIRST | AS_SECOND},
        {r->fork_upper_shape, RIDER_BODY_FORK_UPPER, AS_FIRST | AS_SECOND},
        {r->fork_lower_shape, RIDER_BODY_FORK_LOWER, AS_FIRST | AS_SECOND},
        {r->swingarm_shape, RIDER_BODY_SWINGARM, AS_FIRST | AS_SECOND},
        {r->rider_shape, RIDER_BODY_RIDER, AS_FIRST | AS_SECOND},
    };
    o->count = 0;
    for (const part& p : parts)
        if (p.set)
            add_set_box(o, p.set, pr->position[p.body], pr->rotation[p.body], p.roles);
    add_tyre_box(o, &r->front_contact);
    add_tyre_box(o, &r->rear_contact);
    o->lo[0] = o->lo[1] = INFINITY;
    o->hi[0] = o->hi[1] = -INFINITY;
    bool numbers = true;
    for (int k = 0; k < o->count; k++) {
        const part_box& b = o->parts[k];
        // An empty box is a set without spheres, or without any that are
        // numbers (which overlap nothing): it meets no other box.
        if (b.lo[0] > b.hi[0] && b.lo[1] > b.hi[1] && b.lo[2] > b.hi[2])
            continue;
        for (int axis = 0; axis < 3; axis++)
            numbers = numbers && std::isfinite(b.lo[axis]) && std::isfinite(b.hi[axis]);
        for (int axis = 0; axis < 2; axis++) {
            o->lo[axis] = std::min(o->lo[axis], b.lo[axis * 2]);
            o->hi[axis] = std::max(o->hi[axis], b.hi[axis * 2]);
        }
    }
    return numbers;
}

bool boxes_overlap(const part_box& x, const part_box& y)
{
    return x.lo[0] < y.hi[0] && y.lo[0] < x.hi[0] && x.lo[1] < y.hi[1] && y.lo[1] < x.hi[1] && x.lo[2] < y.hi[2] &&
           y.lo[2] < x.hi[2];
}

// Whether some part of a (as the first rider) overlaps one of b (as the
// second).
bool outlines_meet(const rider_outline& a, const rider_outline& b)
{
    for (int i = 0; i < a.count; i++) {
        if (!(a.parts[i].roles & AS_FIRST))
            continue;
        for (int j = 0; j < b.count; j++)
            if ((b.parts[j].roles & AS_SECOND) && boxes_overlap(a.parts[i], b.parts[j]))
                return true;
    }
    return false;
}

void mark_pair(int i, int j)
{
    if (i > j)
        std::swap(i, j);
    pair_mask[i][j / 64] |= uint64_t(1) << (j % 64);
}

// Sort and sweep along whichever axis the field spreads over more. A rider
// whose box is not made of numbers is paired with everyone, as the pair
// test would see him.
void find_pair_candidates(int n)
{
    std::memset(pair_mask, 0, sizeof pair_mask);
    int tame = 0, wild = n;
    float spread_lo[2] = {INFINITY, INFINITY}, spread_hi[2] = {-INFINITY, -INFINITY};
    for (int i = 0; i < n; i++) {
        rider_outline& o = outlines[i];
        if (!outline_rider(&prepared[i], &o)) {
            sweep_order[--wild] = uint8_t(i);
            continue;
        }
        sweep_order[tame++] = uint8_t(i);
        for (int axis = 0; axis < 2; axis++) {
            spread_lo[axis] = std::min(spread_lo[axis], o.lo[axis]);
            spread_hi[axis] = std::max(spread_hi[axis], o.hi[axis]);
        }
    }
    for (int w = wild; w < n; w++)
        for (int i = 0; i < n; i++)
            if (i != sweep_order[w])
                mark_pair(i, sweep_order[w]);
    const int along = spread_hi[1] - spread_lo[1] > spread_hi[0] - spread_lo[0] ? 1 : 0, across = 1 - along;
    std::sort(sweep_order, sweep_order + tame,
              [along](uint8_t a, uint8_t b) { return outlines[a].lo[along] < outlines[b].lo[along]; });
    for (int k = 0; k < tame; k++) {
        const int i = sweep_order[k];
        const rider_outline& oi = outlines[i];
        // Every later box starts at or after this one's start, so along the
        // sweep they overlap while they start before this one ends.
        for (int m = k + 1; m < tame && outlines[sweep_order[m]].lo[along] < oi.hi[along]; m++) {
            const int j = sweep_order[m];
            const rider_outline& oj = outlines[j];
            if (!(oj.lo[across] < oi.hi[across] && oi.lo[across] < oj.hi[across]))
                continue;
            if (i < j ? outlines_meet(oi, oj) : outlines_meet(oj, oi))
                mark_pair(i, j);
        }
    }
}

// The list in race_compare_speed's order, each speed taken once: the heap
// sort meets the same comparisons with the same answers.
struct speed_key {
    float speed;
    rider* r;
};
speed_key speed_keys[RIDER_SLOTS];

int compare_speed_keys(const void* a, const void* b)
{
    return faster_first(static_cast<const speed_key*>(a)->speed, static_cast<const speed_key*>(b)->speed);
}

void sort_by_speed(int n)
{
    for (int i = 0; i < n; i++)
        speed_keys[i] = {frame_speed(contact_list[i]), contact_list[i]};
    sort_heap(speed_keys, n, int(sizeof(speed_key)), compare_speed_keys);
    for (int i = 0; i < n; i++)
        contact_list[i] = speed_keys[i].r;
}

// Every pair of the list that may touch, fastest first in each and in the
// order of the list, as if every pair were tried: the broad phase only
// spares the pair test for riders who stand out of each other's reach.
void meet_riders(int n)
{
    sort_by_speed(n);
    if (!pairs_broad_phase) {
        meet_every_pair(n);
        return;
    }
    // Nothing moves and no rider comes or goes while the pairs are made.
    for (int i = 0; i < n; i++)
        contact_pair_prepare(contact_list[i], &prepared[i]);
    contact_placements_remember(1);
    find_pair_candidates(n);
    pairs_tested = 0;
    for (int i = 0; i < n; i++)
        for (int w = 0; w < MASK_WORDS; w++)
            for (uint64_t bits = pair_mask[i][w]; bits; bits &= bits - 1) {
                contact_pair_meet(&prepared[i], &prepared[w * 64 + __builtin_ctzll(bits)], 0);
                pairs_tested++;
            }
    contact_placements_remember(0);
}

bool stalled_near(const rider* r)
{
    int32_t c = r->gates_passed;
    for (int32_t g = std::max(1, c - 3); g <= c; g++)
        if (race_is_stalled(r, g))
            return true;
    return false;
}

// Online: which remote riders may touch the own rider this tick.
int online_contacts(rider* own, int own_slot)
{
    const bool stall_rule =
        g_race.running_order_count > 1 && double(g_race.tick - g_race.start_tick) * dt() >= double(off_course_bias);
    const bool own_exempt =
        own && stall_rule && (rider_is_finished(own) || own->gates_passed == 0 || stalled_near(own));
    int n = 0;
    for (int s = 0; s < RIDER_SLOTS; s++) {
        rider_slot& slot = g_race.rider_table[s];
        if (!slot.r || slot.kind != RIDER_REMOTE)
            continue;
        if (own) {
            if (s != own_slot && double(g_race.tick - int32_t(net_last_tick[s])) * dt() >= 1.0)
                continue;
            if (stall_rule && !own_exempt &&
                (rider_is_finished(slot.r) || slot.r->gates_passed == 0 || stalled_near(slot.r)))
                continue;
        }
        contact_list[n++] = slot.r;
        contact_remote_rider_none(slot.r);
    }
    return n;
}

void hold_at_start(rider* r)
{
    rider_set_front_brake(r, 1.0f);
    rider_set_rear_brake(r, 1.0f);
    rider_set_back_up(r, 0.0f);
    rider_set_clutch(r, 0.0f);
    rider_set_throttle(r, 0.0f);
    rider_set_dab(r, 1.0f);
}

void false_start_check(rider* r)
{
    if (g_race.false_start_hold > 0) {
        g_race.false_start_hold--;
        hold_at_start(r);
        return;
    }
    if (g_race.tick > g_race.start_tick)
        return;
    const dReal* p = dBodyGetPosition(rider_get_frame_body(r));
    float d2 = 0.0f;
    for (int i = 0; i < 3; i++) {
        float d = float(p[i]) - g_race.start_position[i];
        d2 += d * d;
    }
    if (d2 >= 9.0f) {
        g_race.false_start_hold = int32_t((1.0 / dt()) * 15) + (g_race.start_tick - g_race.tick);
        msg_print("15 second false start penalty");
    }
}

void lower_starting_gate()
{
    int32_t ref = g_race.start_tick + (warm_up() ? WARM_UP_DELAY : 0);
    if (!(double(ref) * dt() + 10.0 >= double(g_race.tick) * dt()))
        return;
    int G = std::min(start_gate_count, START_GATE_MAX);
    for (int k = 0; k < G; k++) {
        statue* st = gate_piece_statue(k);
        if (!st || !(g_race.gate_piece_lift[k] > 0.0f))
            continue;
        float lift = g_race.gate_piece_lift[k];
        if (g_race.tick > ref) {
            if (st->contact_tick == g_race.tick)
                continue;
            lift = std::max(0.0f, float(lift - 8.0 * dt()));
        }
        g_race.gate_piece_lift[k] = lift;
        pose_gate_piece(st, lift);
    }
}

// Copies the track folder's last lap over its fast lap.
void copy_last_lap_to_fast_lap()
{
    std::string from = track_file_name("lastlap.qvdemo");
    std::string to = track_file_name("fastlap.qvdemo");
    stream* in = fs_open(from.c_str(), "rb");
    if (!in)
        return;
    stream* out = fs_open(to.c_str(), "wb");
    if (!out) {
        fs_close(in);
        return;
    }
    uint8_t block[1024];
    int n;
    while ((n = fs_read(in, block, sizeof block)) > 0)
        fs_write(out, block, n);
    fs_close(in);
    if (!fs_close(out))
        msg_printf("Can't write '%.900s'\n", to.c_str());
}

bool lap_gate_ticks(const rider* r, int32_t* lap)
{
    int32_t F = lap_first_count, N = lap_normal_count;
    for (int32_t k = F - 1; k <= F + N - 1; k++)
        if (rider_gate_tick(r, k) == -1)
            return false;
    *lap = rider_gate_tick(r, F + N - 1) - rider_gate_tick(r, F - 1);
    return true;
}

void time_trial_step(int32_t laps0, int32_t laps1)
{
    rider* ghost = g_race.rider_table[1].r;
    if (ghost && rider_get_laps_completed(ghost) != laps1 && has_gates()) {
        int32_t t = 0;
        if (lap_gate_ticks(ghost, &t) && t > 0 && (g_race.tt_best_lap == 0 || t < g_race.tt_best_lap))
            g_race.tt_best_lap = t;
    }
    rider* own = g_race.rider_table[0].r;
    if (!own || rider_get_laps_completed(own) == laps0)
        return;
    int32_t X = own->gates_passed;
    int32_t Y = ghost ? ghost->gates_passed : -1;
    demo_close_read();
    demo_close_write();
    for (int s = 1; s < RIDER_SLOTS; s++) {
        free_slot(s);
        g_race.rider_table[s].kind = RIDER_REMOTE;
    }
    if (!has_gates())
        return;
    bool fast = false;
    if (stream* f = fs_open(track_file_name("fastlap.qvdemo").c_str(), "rb")) {
        fast = true;
        fs_close(f);
    }
    int32_t lap = 0;
    if (!lap_gate_ticks(own, &lap))
        lap = 0;
    g_race.tt_last_lap = lap;
    if (lap > 0 && (g_race.tt_best_lap == 0 || lap < g_race.tt_best_lap))
        g_race.tt_best_lap = lap;
    if (!fast || (X >= 0 && X > Y && lap > 0))
        copy_last_lap_to_fast_lap();
    demo_open_read();
    demo_open_write();
    int32_t g = std::max(0, lap_first_count - 1);
    int ghosts = std::min(int(demo_rider_count), RIDER_SLOTS - 1);
    for (int k = 0; k < ghosts; k++) {
        demo_rider_description d = {};
        demo_rider(k, &d);
        rider* r = rider_create(bike_alias(d.bike ? d.bike : "rm125"), k + 1, d.plate ? d.plate : "", non_empty(d.gear),
                                non_empty(d.helmet), non_empty(d.bike_graphics), non_empty(d.wheels));
        g_race.rider_table[k + 1].r = r;
        g_race.rider_table[k + 1].kind = RIDER_REMOTE;
        engine_sound_load(&engine_sound_slots[k + 1], r, non_empty(d.bike_graphics));
        rider_disable(r);
        rider_truncate_gates(r, g);
    }
    rider_truncate_gates(own, g);
    rider_update_gates(own);
    race_update_results();
}

}  // namespace

void race_step()
{
    if (!physics_world || !track_loaded())
        return;
    const bool net = online();
    const bool warm = warm_up();

    if (net) {
        for (int s = 0; s < RIDER_SLOTS; s++) {
            rider_slot& slot = g_race.rider_table[s];
            if (!slot.r || slot.kind != RIDER_REMOTE)
                continue;
            if (warm) {
                uint8_t frame[39];
                race_get_history_frame(s, frame, g_race.tick - WARM_UP_DELAY);
                frame_unpack(slot.r, frame, sizeof frame, 5, 1);
            } else {
                int64_t n = int64_t(g_race.tick) - int64_t(int32_t(net_last_tick[s]));
                if (n > 0)
                    rider_extrapolate(slot.r, int(std::min<int64_t>(n, EXTRAPOLATE_MAX)));
            }
        }
    }
    phase_done(RACE_PHASE_REMOTE);

    int32_t laps0 = 0, laps1 = 0;
    if (g_race.time_trial) {
        if (g_race.rider_table[0].r)
            laps0 = rider_get_laps_completed(g_race.rider_table[0].r);
        if (g_race.rider_table[1].r)
            laps1 = rider_get_laps_completed(g_race.rider_table[1].r);
    }

    if (!net) {
        int n = 0;
        for (rider_slot& slot : g_race.rider_table) {
            if (!slot.r)
                continue;
            if (slot.kind == RIDER_REMOTE) {
                contact_remote_rider_none(slot.r);
                continue;
            }
            contact_rider_track(slot.r);
            contact_list[n++] = slot.r;
        }
        phase_done(RACE_PHASE_CONTACTS);
        meet_riders(n);
        phase_done(RACE_PHASE_PAIRS);
    } else {
        int own_slot = net_own_slot < uint32_t(RIDER_SLOTS) ? int(net_own_slot) : -1;
        rider* own = own_slot >= 0 ? g_race.rider_table[own_slot].r : nullptr;
        int n = online_contacts(own, own_slot);
        if (own)
            contact_rider_track(own);
        phase_done(RACE_PHASE_CONTACTS);
        if (own && !warm) {
            sort_heap(contact_list, n, int(sizeof(rider*)), race_compare_speed);
            for (int i = 0; i < n; i++)
                contact_rider_rider(own, contact_list[i], 1);
        }
        phase_done(RACE_PHASE_PAIRS);
    }

    int occupied[RIDER_SLOTS];
    int count = 0;
    for (int s = 0; s < RIDER_SLOTS; s++)
        if (g_race.rider_table[s].r)
            occupied[count++] = s;
    for (int k = 0; k < count; k++) {
        int64_t at = (int64_t(g_race.tick) + k) % count;
        const rider_slot& slot = g_race.rider_table[occupied[at < 0 ? at + count : at]];
        particle_roost_emit(slot.r, slot.kind != RIDER_REMOTE);
    }
    phase_done(RACE_PHASE_SPRAY);

    if (net)
        for (const rider_slot& slot : g_race.rider_table)
            if (slot.r && slot.kind == RIDER_REMOTE)
                rider_save_velocities(slot.r);
    dWorldStep(physics_world, dt());
    dJointGroupEmpty(contact_joint_group);
    if (net)
        for (const rider_slot& slot : g_race.rider_table)
            if (slot.r && slot.kind == RIDER_REMOTE)
                rider_restore_velocities(slot.r);
    phase_done(RACE_PHASE_WORLD);

    if (g_settings.erosion_strength > 0.0f)
        for (const rider_slot& slot : g_race.rider_table)
            if (slot.r && slot.kind != RIDER_REMOTE)
                rider_erosion_apply(slot.r);
    phase_done(RACE_PHASE_EROSION);

    for (int s = 0; s < RIDER_SLOTS; s++) {
        rider_slot& slot = g_race.rider_table[s];
        if (!slot.r)
            continue;
        if (slot.kind == RIDER_ROBOT) {
            robot_step(slot.r);
            phase_done(RACE_PHASE_ROBOTS);
        }
        if (net && slot.kind == RIDER_REMOTE)
            rider_disable(slot.r);
        if (net && slot.kind == RIDER_LOCAL)
            false_start_check(slot.r);
        rider_step(slot.r, slot.kind == RIDER_REMOTE ? 0 : 1);
        phase_done(RACE_PHASE_RIDERS);
        if (!net || slot.kind == RIDER_LOCAL) {
            rider_update_gates(slot.r);
            phase_done(RACE_PHASE_GATES);
        }
    }

    particle_update_all();
    phase_done(RACE_PHASE_PARTICLES);
    lower_starting_gate();

    g_race.tick++;
    if (net && (g_race.tick & 511) == 511)
        race_update_results();
    // Without timing gates nothing passes a gate: a timed race ends when its
    // time runs out.
    if (!net && !has_gates() && g_race.duration_ticks > 0 && g_race.tick == g_race.duration_ticks)
        race_update_results();

    record_demo_frames();
    play_demo_frames();
    if (g_race.time_trial)
        time_trial_step(laps0, laps1);
    phase_done(RACE_PHASE_REST);
}

void race_fill_bike_hooks()
{
    g_bike_hooks.race_update_results = race_update_results;
}

void race_fill_net_hooks()
{
    g_net_hooks.race_start = race_start;
    g_net_hooks.demo_close_online_recording = demo_close_online_recording;
}

int32_t race_current_tick()
{
    return g_race.tick;
}

int32_t race_gate_drop_tick()
{
    return g_race.start_tick;
}

int race_pairs_tested()
{
    return pairs_tested;
}

void race_pairs_broad_phase(int on)
{
    pairs_broad_phase = on != 0;
}
