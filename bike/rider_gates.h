// A rider's gate record: how many timing gates it has passed and the race
// tick of each passage, and the lap arithmetic on it. Gate index i is the
// i-th gate of the course: the first-lap list once, then the normal-lap
// list over and over. Every answer is 0 on a track without timing gates,
// and an index outside the record reads as not passed (-1).
#pragma once

#include <cstdint>

struct rider;

// Gate indexes from here on are refused: a course of 256 gates reaches it
// after 256 laps, so only a corrupt count gets there, and it must not grow
// the record without bound.
const int32_t RIDER_GATE_INDEX_LIMIT = 65536;

int32_t rider_get_gate_count(const rider* r);

// The tick of gate index i, -1 when not passed or outside the record.
int32_t rider_gate_tick(const rider* r, int64_t i);

// Grows the record with -1 entries until it holds index i; 1 when it does.
// A negative index, one at RIDER_GATE_INDEX_LIMIT or beyond, or a failed
// allocation leaves the record as it was (0).
int rider_grow_gate_ticks(rider* r, int32_t i);

// Stores the tick of gate index i, growing the record to hold it. The count
// of gates passed is not changed.
void rider_set_gate_tick(rider* r, int32_t i, int32_t tick);

// Sets the count of gates passed to n, dropping ticks from index n on; a
// count set back also clears the finish. Clears `down` either way.
void rider_truncate_gates(rider* r, int32_t n);

int32_t rider_get_laps_completed(const rider* r);

// Seconds of lap n (1 = the first; negative = the last completed lap), 0
// when that lap is not complete or the gate opening or closing it has no
// tick; gates skipped inside the lap do not matter here.
float rider_get_lap_time(const rider* r, int32_t n);

// 1 once the rider has finished: the leader has closed the final lap and
// this rider closed a lap no earlier. May set `finished`.
int32_t rider_is_finished(rider* r);

// Gates passed in the current lap, the lap-closing gate counted as the
// first of the next one.
int32_t rider_get_lap_gates(const rider* r);

// The lap-list position of gate index i (i >= 0, a track with gates).
int32_t rider_gate_position(int64_t i);
