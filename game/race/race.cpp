// The race step: one tick of every rider in the order the step takes
// them, with the rider pairs it meets, the online contacts and false starts;
// the frame history of remote riders; what the rest of the game reads of
// the race clock, and the hooks the race fills.
#include "game/race/race.h"

#include "bike/bike_hooks.h"
#include "bike/contact_pair.h"
#include "bike/contact_rider.h"
#include "bike/contact_set.h"
#include "bike/frame_lerp.h"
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
#include "core/game_globals.h"
#include "core/msg.h"
#include "core/shape.h"
#include "core/sort.h"
#include "game/net/net_client.h"
#include "game/net/net_hooks.h"
#include "game/race/demo.h"
#include "game/race/engine_sound.h"
#include "game/race/race_demo_frames.h"
#include "game/race/race_results.h"
#include "game/race/race_test.h"
#include "game/race/starting_gate.h"
#include "game/race/time_trial.h"
#include "track/terrain.h"
#include "track/timing_gates.h"
#include "track/track_globals.h"

#include <algorithm>
#include <cmath>
#include <cstring>

int32_t race_lineup[LINEUP_SLOTS] = {};
int32_t& viewed_slot = g_race.viewed_slot;
int32_t& time_trial = g_race.time_trial;
void (*race_phase_done)(int phase) = nullptr;

namespace {

const int WARM_UP_DELAY = 127;
const int EXTRAPOLATE_MAX = 64;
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

}  // namespace

void race_free_slot(int s)
{
    engine_sound_free(s);
    rider_free(g_race.rider_table[s].r);
    g_race.rider_table[s].r = nullptr;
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

// The broad phase. Each rider is summed up by the box around his sets as
// placed and his tyres (contact_pair_box); riders whose boxes overlap are
// weighed part by part on the spheres the pair test weighs first
// (contact_pair_reach), so that only pairs with parts near enough to look
// closer reach the pair test. The candidates are bits in rows of the speed order
// (bit j of row i, i < j), so the pairs come out in the order the full pass
// would take them.
const int MASK_WORDS = (RIDER_SLOTS + 63) / 64;

struct rider_box {
    float lo[3], hi[3];
};

// The list's riders as they stand this tick, prepared in the contact
// phase by their place in the list (contact_list before the speed sort),
// and their boxes; order[k] is the rider k-th fastest, rank its inverse.
rider_box boxes[RIDER_SLOTS];
contact_pair_rider prepared[RIDER_SLOTS];
uint8_t order[RIDER_SLOTS], rank[RIDER_SLOTS];
int boxed[RIDER_SLOTS];
uint64_t pair_mask[RIDER_SLOTS][MASK_WORDS];
uint8_t sweep_order[RIDER_SLOTS];

// Bit j of row i for the pair of the i-th and j-th fastest, i < j.
void mark_pair(int i, int j)
{
    if (i > j)
        std::swap(i, j);
    pair_mask[i][j / 64] |= uint64_t(1) << (j % 64);
}

// Sort and sweep along whichever ground axis (x or z) the field spreads
// over more. A rider without a box is weighed against everyone.
void find_pair_candidates(int n)
{
    std::memset(pair_mask, 0, sizeof pair_mask);
    int tame = 0, wild = n;
    float spread_lo[3] = {INFINITY, INFINITY, INFINITY}, spread_hi[3] = {-INFINITY, -INFINITY, -INFINITY};
    for (int i = 0; i < n; i++) {
        const rider_box& b = boxes[i];
        if (!boxed[i]) {
            sweep_order[--wild] = uint8_t(i);
            continue;
        }
        sweep_order[tame++] = uint8_t(i);
        for (int axis = 0; axis < 3; axis += 2) {
            spread_lo[axis] = std::min(spread_lo[axis], b.lo[axis]);
            spread_hi[axis] = std::max(spread_hi[axis], b.hi[axis]);
        }
    }
    for (int w = wild; w < n; w++)
        for (int i = 0; i < n; i++)
            if (i != sweep_order[w])
                mark_pair(rank[i], rank[sweep_order[w]]);
    const int along = spread_hi[2] - spread_lo[2] > spread_hi[0] - spread_lo[0] ? 2 : 0, across = 2 - along;
    std::sort(sweep_order, sweep_order + tame,
              [along](uint8_t a, uint8_t b) { return boxes[a].lo[along] < boxes[b].lo[along]; });
    for (int k = 0; k < tame; k++) {
        const int i = sweep_order[k];
        const rider_box& bi = boxes[i];
        // Every later box starts at or after this one's start, so along the
        // sweep they overlap while they start before this one ends.
        for (int m = k + 1; m < tame && boxes[sweep_order[m]].lo[along] < bi.hi[along]; m++) {
            const int j = sweep_order[m];
            const rider_box& bj = boxes[j];
            if (!(bj.lo[across] < bi.hi[across] && bi.lo[across] < bj.hi[across] && bj.lo[1] < bi.hi[1] &&
                  bi.lo[1] < bj.hi[1]))
                continue;
            if (rank[i] < rank[j] ? contact_pair_reach(&prepared[i], &prepared[j])
                                  : contact_pair_reach(&prepared[j], &prepared[i]))
                mark_pair(rank[i], rank[j]);
        }
    }
}

// The list in race_compare_speed's order, each speed taken once (in the
// contact phase): sort_heap's own steps on the keys themselves (the same
// comparisons with the same answers, so equal speeds end in the same
// order), without its byte copies and calls through a pointer.
struct speed_key {
    float speed;
    int index;  // in the list as the contact phase made it
};
speed_key speed_keys[RIDER_SLOTS];

void sort_by_speed(int n)
{
    sort_heap_steps(
        n, [](int a, int b) { return faster_first(speed_keys[a].speed, speed_keys[b].speed) > 0; },
        [](int a, int b) { std::swap(speed_keys[a], speed_keys[b]); });
    rider* listed[RIDER_SLOTS];
    std::copy(contact_list, contact_list + n, listed);
    for (int k = 0; k < n; k++) {
        const int i = speed_keys[k].index;
        order[k] = uint8_t(i);
        rank[i] = uint8_t(k);
        contact_list[k] = listed[i];
    }
}

// The contact phase's rider, the list's i-th: his contacts with the track,
// then all that the pairs read of him while his bodies are at hand.
void contacts_of(rider* r, int i)
{
    contact_rider_track(r);
    contact_list[i] = r;
    speed_keys[i] = {frame_speed(r), i};
    if (!pairs_broad_phase)
        return;
    contact_pair_prepare_placed(r, &prepared[i]);
    boxed[i] = contact_pair_box(&prepared[i], boxes[i].lo, boxes[i].hi);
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
    find_pair_candidates(n);
    pairs_tested = 0;
    for (int i = 0; i < n; i++)
        for (int w = 0; w < MASK_WORDS; w++)
            for (uint64_t bits = pair_mask[i][w]; bits; bits &= bits - 1) {
                contact_pair_meet(&prepared[order[i]], &prepared[order[w * 64 + __builtin_ctzll(bits)]], 0);
                pairs_tested++;
            }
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

    const time_trial_laps laps_before = g_race.time_trial ? time_trial_laps_now() : time_trial_laps{0, 0};

    if (!net) {
        // Nothing moves and no rider comes or goes from the first contact
        // with the track to the last pair: each set placed for the track is
        // where the pairs would place it, and each rider is read once.
        contact_placements_remember(pairs_broad_phase);
        int n = 0;
        for (rider_slot& slot : g_race.rider_table) {
            if (!slot.r)
                continue;
            if (slot.kind == RIDER_REMOTE) {
                contact_remote_rider_none(slot.r);
                continue;
            }
            contacts_of(slot.r, n++);
        }
        phase_done(RACE_PHASE_CONTACTS);
        meet_riders(n);
        contact_placements_remember(0);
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

    // The robots look over the whole field: they read each rider as the
    // world step left him, or as his own steps below left him.
    robot_field_remember(1);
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
        robot_field_note(s);
    }
    robot_field_remember(0);

    particle_update_all();
    phase_done(RACE_PHASE_PARTICLES);
    starting_gate_lower();

    g_race.tick++;
    if (net && (g_race.tick & 511) == 511)
        race_update_results();
    // Without timing gates nothing passes a gate: a timed race ends when its
    // time runs out.
    if (!net && !has_gates() && g_race.duration_ticks > 0 && g_race.tick == g_race.duration_ticks)
        race_update_results();

    race_record_demo_frames();
    demo_play_row();
    if (g_race.time_trial)
        time_trial_step(laps_before);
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
