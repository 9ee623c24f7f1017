// The race's results and timing: the running order, the halfway and finish
// laps, the race end with its penalties and "@results.txt", the field's
// section times and the race length as text.
#pragma once

#include <cstdint>

// The running order, the halfway and finish laps, the race end, and once
// the race is over the penalties, the results order and "@results.txt".
void race_update_results();
// The finish lap of a race of `laps` laps or extra laps: a race by laps
// finishes on its last lap, a timed race is open (RACE_LAP_OPEN) until its
// time runs out (leader_laps -1), then finishes on the lap after the
// leader's `leader_laps` completed ones and the extra laps.
int32_t race_finish_lap(int32_t duration_ticks, int32_t laps, int32_t leader_laps);
// The leader's completed laps by its gates, without dividing by a lap of
// no gates.
int game_laps_completed(int gates, int first_lap_gates, int lap_gates_count);

// For sort_heap over order entries: more gates, then the earlier last gate,
// then the lower slot.
int race_compare_order(const void* a, const void* b);

// The field's average ticks from gate a (-1 = the race clock's zero) to
// gate b; one minute when no rider rode it.
int32_t race_avg_section_time(int32_t a, int32_t b);

// The race length as text ("%d minutes + %d laps", "%d minutes", "%d laps").
void race_format_length(char* buffer, int size);
