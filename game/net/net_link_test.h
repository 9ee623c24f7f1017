// The network client's link: what only the tests reach.
#pragma once

#include <cstdint>

// The server's race start (g_net_hooks.race_start), through a pointer the
// tests can replace.
extern int (*net_race_start)(const int32_t* lineup, int playback, int record, int32_t duration_ticks, int32_t laps,
                             int32_t line_set);
