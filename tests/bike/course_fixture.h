// A course set up in code, as the timing-gate reader leaves it: gates along
// a line, the two lap lists with their switch points, and the empty line
// store of one row per segment. Also a bare rider record for the gate and
// line tests, with the arrays rider_create makes.
#pragma once

#include "bike/rider.h"
#include "track/line_store.h"
#include "track/timing_gates.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

// Lap lists as written in a "timing_gates" file (LAP_GATE_NO_SWITCH added
// to an entry that is not a switch point). Gate g stands at x = 100 g.
inline void course_setup(int gates, const std::vector<int>& first, const std::vector<int>& normal)
{
    track_free_timing_gates();
    track_gate_count = gates;
    track_gates = static_cast<timing_gate*>(std::calloc(size_t(gates > 0 ? gates : 1), sizeof(timing_gate)));
    for (int g = 0; g < gates; g++) {
        track_gates[g].centre[0] = 100.0f * g;
        track_gates[g].centre[1] = 1.0f;
        track_gates[g].direction[0] = 1.0f;
        track_gates[g].radius = 10.0f;
    }
    lap_gates = static_cast<int*>(std::calloc(first.size() + normal.size() + 1, sizeof(int)));
    int n = 0;
    lap_first_segments = lap_normal_segments = 0;
    for (int e : first) {
        lap_gates[n++] = e;
        lap_first_segments += e < LAP_GATE_NO_SWITCH;
    }
    for (int e : normal) {
        lap_gates[n++] = e;
        lap_normal_segments += e < LAP_GATE_NO_SWITCH;
    }
    lap_first_count = int(first.size());
    lap_normal_count = int(normal.size());
    if (gates > 0)
        lines_store_alloc(lap_first_segments + lap_normal_segments);
}

// The track without timing gates.
inline void course_none()
{
    track_free_timing_gates();
}

struct rider_deleter {
    void operator()(rider* r) const
    {
        truv_array_free(&r->gate_ticks);
        truv_array_free(&r->robot_line);
        if (r->body[RIDER_BODY_FRAME])
            dBodyDestroy(r->body[RIDER_BODY_FRAME]);
        delete r;
    }
};
using rider_ptr = std::unique_ptr<rider, rider_deleter>;

// A rider record with empty gate ticks and robot line and no bodies.
inline rider_ptr bare_rider()
{
    rider_ptr r(new rider{});
    truv_array_init(&r->gate_ticks, sizeof(int32_t));
    truv_array_init(&r->robot_line, sizeof(line_point));
    return r;
}

inline int32_t gate_tick_at(const rider* r, int i)
{
    return static_cast<const int32_t*>(r->gate_ticks.data)[i];
}
