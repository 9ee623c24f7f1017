// What a test that starts races sets up once and clears after each case.
#pragma once

#include "bike/physics_world.h"
#include "bike/race_session.h"
#include "bike/rider.h"
#include "core/font.h"
#include "core/game_globals.h"
#include "game/race/engine_sound.h"
#include "game/race/race.h"
#include "game/settings/game_lists.h"
#include "tests/core/generated_data.h"

// The generated data in the test's folders, its fonts, the physics world,
// the track list and the bike hooks, at 128 steps a second: what race
// start needs.
inline void race_test_setup()
{
    install_generated_data();
    font_load_all();
    physics_world_create();
    game_list_tracks();
    race_fill_bike_hooks();
    g_settings.step_length = 1.0 / 128;
}

// Every slot's rider and engine sound freed, the slots empty, and the
// running order with them.

inline void race_free_all_riders()
{
    for (int s = 0; s < RIDER_SLOTS; s++) {
        engine_sound_free(s);
        rider_free(g_race.rider_table[s].r);
        g_race.rider_table[s] = {nullptr, RIDER_REMOTE};
    }
    g_race.running_order_count = 0;
}
