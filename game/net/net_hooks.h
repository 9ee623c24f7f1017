// Calls from the network client up into the race and the menus. The network
// floor may not include them, so each upward call is an entry here that the
// higher floor fills once at start-up; an empty entry means nothing to do.
#pragma once

#include <cstdint>

struct net_hooks {
    // Starts the race the server announced, with race_start's arguments; 0
    // when its track cannot be loaded.
    int (*race_start)(const int32_t* lineup, int playback, int record, int32_t duration_ticks, int32_t laps,
                      int32_t line_set);
    // The recording of an online race ends with the connection.
    void (*demo_close_online_recording)();
    // 1 while a menu edits the rider's description: a change is sent once
    // the menu is left.
    int (*menu_editing_rider)();
};

extern net_hooks g_net_hooks;
