// What a test that starts races clears after each case: every slot's rider
// and engine sound freed, the slots empty, and the running order with them.
#pragma once

#include "bike/race_session.h"
#include "bike/rider.h"
#include "game/race/engine_sound.h"

inline void race_free_all_riders()
{
    for (int s = 0; s < RIDER_SLOTS; s++) {
        engine_sound_free(s);
        rider_free(g_race.rider_table[s].r);
        g_race.rider_table[s] = {nullptr, RIDER_REMOTE};
    }
    g_race.running_order_count = 0;
}
