// Which recorded lines join, what each costs, and the cheapest chain of
// joinable lines over a lap. A line joins the next segment's line when that
// one starts on the curve the first one ends on, runs along it, and asks
// for no more than 15 ft/s of braking at the seam. Chains are found by
// dynamic programming over rows of the store; race start stores the lap
// chains of three cost modes in line_chain_table, and a robot runs the same
// pass a few rows ahead when it picks its next line.
#pragma once

#include "track/line_store.h"

#include <cstdint>

enum {
    LINE_MODE_TIME = 0,        // average robot time plus up to 5 s for the risk
    LINE_MODE_TIME_SAFER = 1,  // the same, risk weighed a little more
    LINE_MODE_SAFE = 2,        // risk weighed four times, priced from one use on
    LINE_MODE_EXPLORE = 3,     // the less a line was tried, the cheaper
};

// Chain cost of no chain at all.
const int32_t LINE_NO_CHAIN = 100000000;
// A back-table entry with no predecessor.
const uint8_t LINE_NO_SLOT = LINE_SLOTS;

typedef int32_t line_cost_matrix[LINE_SLOTS][LINE_SLOTS];
typedef uint8_t line_back_block[LINE_SLOTS][LINE_SLOTS];

// Centre of the circle through three points in the ground plane; y is p1's.
void lines_circle_center(float out[3], const line_point& p1, const line_point& p2, const line_point& p3);

// 1 when line `to` can follow line `from`.
int lines_join(const line_slot* from, const line_slot* to);

// The price of a line by cost mode (any unknown mode prices as exploring).
int32_t lines_slot_cost(const line_slot* slot, int32_t mode);

// One pass over the rows wrap(a) .. wrap(a + b - 1), each joined to the row
// after it: afterwards cost[s][k] is the cheapest chain from slot s of the
// first row that joins into slot k of the row after the pass (k's own cost
// left out), and back[p][s][k] (b - 1 blocks) the slot of row wrap(a + 1 +
// p) before k on that chain.
void lines_join_matrix(line_back_block* back, line_cost_matrix cost, int32_t a, int32_t b, int32_t mode);

// The cheapest first-lap and normal-lap chains by the mode: per store row
// the id of the slot used, 0 for none or a slot used fewer than 5 times.
void lines_best_chain(int32_t* out, int32_t mode);

// The chains of the three timed modes into line_chain_table; nothing
// without a store.
void lines_analyze();
