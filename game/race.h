// The race the game runs: starting one from a line-up, one race step, the
// time-trial restart and what the main program reads of the race state.
#pragma once

#include <cstdint>

struct rider;

// The racing-line set in use (line_set) and the learning switch are the
// bike side's, which reads them.
#include "bike/race_session.h"

// What race_start puts in each of the 160 slots.
enum lineup_code : int32_t {
    LINEUP_EMPTY = 0,
    LINEUP_HUMAN = 1,
    LINEUP_ROBOT = 2,
    LINEUP_ROBOT_2STROKE = 3,
    LINEUP_ROBOT_4STROKE = 4,
    LINEUP_REMOTE = 5,
};

const int LINEUP_SLOTS = 160;

// The line-up the main program starts races with (start-up and the --warp
// restart).
extern int32_t race_lineup[LINEUP_SLOTS];

// The slot the cameras and the display follow.
extern int32_t viewed_slot;

// 1 when the race is a time trial.
extern int32_t time_trial;

// Builds a race from the line-up (null: a time trial) and loads its track;
// 0 when the track cannot be loaded (its body comes later).
int race_start(const int32_t* lineup, int playback, int record, int32_t duration_ticks, int32_t laps, int32_t line_set);

// One race tick of every rider (its body comes later).
void race_step();

// Restarts the time-trial attempt (its body comes later).
void race_place_practice_rider();

// Nonzero while any part of the rider touches the ground, its contact
// joints made (its body comes with the rider contacts).
int race_rider_touches_ground(rider* r);

// The field's average ticks from gate a (-1 = the race clock's zero) to
// gate b; one minute when no rider rode it.
int32_t race_avg_section_time(int32_t a, int32_t b);

// The race tick and the gate drop's tick.
int32_t race_current_tick();
int32_t race_gate_drop_tick();
