// What the riders and robots read of the race in progress: the clock, the
// running order and the 160 rider slots. The race code of the game fills
// it; everything in the bike subsystem only reads it.
#pragma once

#include <cstdint>

struct rider;

const int RIDER_SLOTS = 160;

// What drives the rider of a slot.
enum rider_kind : int32_t {
    RIDER_LOCAL = 0,   // this computer's controls
    RIDER_REMOTE = 1,  // the network or a demo being played
    RIDER_ROBOT = 2,   // robot_step
};

struct rider_slot {
    rider* r;         // null = empty slot
    rider_kind kind;  // meaningless while the slot is empty
};

// One rider in the running order: more gates first, then the earlier last
// gate, then the lower slot.
struct order_entry {
    int32_t slot;
    int32_t gates;      // gates passed
    int32_t last_tick;  // tick of the last passed gate, 0 before the first
};

// Lap count of a finish or halfway lap that is still open.
const int32_t RACE_LAP_OPEN = 1000000;

// Starting-gate pieces a track can have.
const int32_t RACE_START_GATE_PIECES = 160;

struct race_session {
    int32_t tick;            // steps of 1/128 s since the race started
    int32_t starter_tick;    // the starter's routine, 5 s in
    int32_t start_tick;      // the gate drop
    int32_t duration_ticks;  // 0 = a race by laps only
    int32_t laps;
    int32_t halfway_lap;  // RACE_LAP_OPEN while not set
    int32_t finish_lap;   // RACE_LAP_OPEN while not set
    rider_slot rider_table[RIDER_SLOTS];
    order_entry running_order[RIDER_SLOTS];
    int32_t running_order_count;  // the first entry is the leader
    // Fixed once when the race is over, penalties included; the same count
    // as the running order.
    order_entry results_order[RIDER_SLOTS];
    int32_t results_order_count;
    int32_t results_final;  // 1 once the results order is fixed
    int32_t time_trial;     // 1 when the race was started without a line-up
    int32_t viewed_slot;    // followed by the cameras, the display and the setups
    int32_t tt_last_lap;    // time-trial laps in ticks, 0 = none
    int32_t tt_best_lap;
    // Online false start: ticks the local rider is still held, and where
    // its frame body stood at placement.
    int32_t false_start_hold;
    float start_position[3];
    float gate_piece_lift[RACE_START_GATE_PIECES];  // 1 raised, 0 down
    int32_t line_set;                               // racing-line set in use, -1 before the first race
    int32_t force_reload;                           // the next race start reloads the track
};

// The one race; empty slots, nothing in the running order, laps open.
extern race_session g_race;

// Extra down time of a crash by the crash number (counted from 0, the 16th
// and later crashes use the last entry), in steps. All 0 unless the race
// server sends its "knockout" list.
const int KNOCKOUT_ENTRIES = 16;
extern int32_t knockout_table[KNOCKOUT_ENTRIES];

// Racing-line learning (--learn): the line set in use is written back to
// its file at every race start and at exit. Off by default.
extern int learn;

// The racing-line set in use, by robot skill: 0 novice, 1 amateur, 2 expert;
// -1 before the first race. The race's own field under its usual name.
extern int32_t& line_set;
