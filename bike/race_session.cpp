/*
 * Defines the race state and sets the fields whose idle value is not zero.
 */
#include "bike/race_session.h"

race_session g_race = [] {
    race_session r{};
    r.finish_lap = RACE_LAP_OPEN;
    r.halfway_lap = RACE_LAP_OPEN;
    r.line_set = -1;
    // Zero would read as RIDER_LOCAL.
    for (rider_slot& s : r.rider_table)
        s.kind = RIDER_REMOTE;
    return r;
}();

int32_t knockout_table[KNOCKOUT_ENTRIES] = {};

int learn = 0;
int32_t& line_set = g_race.line_set;
