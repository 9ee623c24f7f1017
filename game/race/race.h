// The race the game runs: starting one from a line-up (race_start.cpp),
// one race step, and what the main program reads of the race state; the
// running order and results have their own header (race_results.h).
#pragma once

#include <cstdint>

struct rider;

// The racing-line set in use (line_set) and the learning switch are the
// bike side's, which reads them.
#include "bike/race_session.h"

// What race_start puts in each of the 160 slots.
#include "game/net/lineup.h"

// The line-up the main program starts races with (start-up and the --warp
// restart).
extern int32_t race_lineup[LINEUP_SLOTS];

// The race's own fields under the names the rest of the game uses.
extern int32_t& viewed_slot;
extern int32_t& time_trial;

// Builds a race from the line-up (null: a time trial) and loads its track;
// 0 when the track cannot be loaded.
int race_start(const int32_t* lineup, int playback, int record, int32_t duration_ticks, int32_t laps, int32_t line_set);

// Frees the slot's rider and its engine sound; the slot is then empty.
void race_free_slot(int s);

// One race tick of every rider.
void race_step();

// The 39-byte frame of the slot's rider at race time `tick`, from its
// history of received frames.
void race_get_history_frame(int slot, uint8_t out[39], int32_t tick);

// For sort_heap over rider pointers: the faster frame body first.
int race_compare_speed(const void* a, const void* b);

// 1 when the rider is too slow through the section ending at gate g (g >= 1)
// against the field ahead of it.
int race_is_stalled(const rider* r, int32_t g);

// The race's entry in the bike subsystem's hooks (the gate update asks for
// the results through it). Called once at start-up.
void race_fill_bike_hooks();
// Fills the network client's race start and end of an online recording.
void race_fill_net_hooks();

// The race tick and the gate drop's tick.
int32_t race_current_tick();
int32_t race_gate_drop_tick();
