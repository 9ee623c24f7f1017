// The course: timing gates (checkpoints every rider passes in order), the
// lap lists that order them and mark the racing-line switch points, and the
// starting-gate pieces, all from the track's "timing_gates" file. Loading
// gates also makes the empty racing-line store (one row per segment).
#pragma once

#include "track/terrain.h"

// Added to a lap-list entry whose gate does not start a racing-line segment.
constexpr int LAP_GATE_NO_SWITCH = 100000;
constexpr int TIMING_GATE_MAX = 256;
constexpr int LAP_LIST_MAX = 256;  // entries per lap list
constexpr int START_GATE_MAX = 160;

struct timing_gate {
    float centre[3];
    float direction[3];  // in which riders pass
    float radius;        // horizontal radius within which a passage counts
    int flagged;         // set every frame by the scene from the riders near it
};

// One starting-gate piece; a statue shows it.
struct start_gate_piece {
    float position[3];  // x, height above the ground, z
    float heading;      // radians in [-pi, pi]
    float open_state;   // set to 1 at race start and animated from there
    int statue_index;   // the statue showing it, negative = none
};

extern timing_gate* track_gates;  // file order; null without timing gates
extern int track_gate_count;      // 0 = the track has no timing gates
// The first-lap entries, then the normal-lap entries: a gate index, plus
// LAP_GATE_NO_SWITCH when that gate is not a switch point.
extern int* lap_gates;
extern int lap_first_count;
extern int lap_normal_count;
extern int lap_first_segments;   // first-lap entries that are switch points
extern int lap_normal_segments;  // normal-lap entries that are switch points
extern start_gate_piece start_gate[START_GATE_MAX];
extern int start_gate_count;

// Reads the file into the globals above, placing a statue for every
// starting-gate piece. A missing or unusable file leaves the track without
// timing gates (pieces already placed stay).
void track_read_timing_gates(const char* path);

// Writes "timing_gates" of the current track folder; 1, or 0 after a message
// when it could not be written (the old file stays).
int track_save_timing_gates();

// Frees the gates, the lap lists and the racing-line store: afterwards the
// track has neither timing gates nor starting-gate pieces.
void track_free_timing_gates();
