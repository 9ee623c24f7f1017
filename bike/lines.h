// The racing-line store seen from the riders: the track is cut into
// segments at the switch-point gates, a rider's segment counter wraps onto
// the store's rows (the first lap's rows once, then the normal lap's over
// and over), and each row keeps up to LINE_SLOTS lines. Here: that
// arithmetic, the estimate a new line must beat, the line a new recording
// replaces, and the point ahead on the best line. The records themselves
// are track/line_store.h's; every call here needs a track with timing gates.
#pragma once

#include "track/line_store.h"

#include <cstdint>

struct rider;

// Ticks of a run that went down or left its line: 5 s.
const int32_t LINE_FAILURE_TICKS = 640;

// The racing-line file of a robot skill (0 novice, 1 amateur, 2 expert);
// null for any other value.
const char* lines_set_file(int32_t set);

// Number of segment starts among gate indexes 0 .. g - 1 (not wrapped).
int32_t lines_segment_index(int32_t gates_passed);

// The store row of segment counter k: k itself in the first lap, then the
// normal lap's rows round and round. A negative counter is row 0.
int32_t lines_wrap(int64_t k);

// The first slot of a row.
line_slot* lines_row(int32_t row);

// Ticks a line is expected to take over its segment and the next.
int32_t lines_slot_estimate(const line_slot* slot);

// The slot 0..44 of the row (given by its first slot) that a new recording
// replaces, or -1 when no slot qualifies.
int32_t lines_choose_victim(const line_slot* row);

// A point about a second ahead on the rider's line: a robot's own line, else
// the best recorded line of its segment (continuing into the next one), else
// the centre of the next gate. Depth 0 from the callers.
void lines_point_ahead(const rider* r, float out[3], int32_t depth);
