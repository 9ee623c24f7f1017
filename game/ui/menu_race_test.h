// The race menus: what only the tests reach.
#pragma once

#include <cstdint>

// Where these screens start races and series events (race_start and
// series_start_event; tests put their own).
extern int (*menu_race_start)(const int32_t* lineup, int playback, int record, int32_t duration_ticks, int32_t laps,
                              int32_t line_set);
extern int (*menu_series_start_event)();
