/*
 * Holds the line-up, viewed slot and time-trial flag, all zero at first, so each slot starts as
 * LINEUP_EMPTY; the tick getters read g_race directly.
 */
#include "game/race.h"

#include "bike/race_session.h"

int32_t race_lineup[LINEUP_SLOTS] = {};
int32_t viewed_slot = 0;
int32_t time_trial = 0;

int race_start(const int32_t* lineup, int playback, int record, int32_t duration_ticks, int32_t laps, int32_t set)
{
    return 0;
}

void race_step() {}

void race_place_practice_rider() {}

int race_rider_touches_ground(rider* r)
{
    return 0;
}

int32_t race_current_tick()
{
    return g_race.tick;
}

int32_t race_gate_drop_tick()
{
    return g_race.start_tick;
}
