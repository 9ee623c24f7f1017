// The racing-line store: per row (one wrapped track segment) up to LINE_SLOTS
// lines recorded from the riders, with their times and the statistics of the
// robots that rode them. Only the records and their empty state live here,
// low enough in the house for the timing-gate reader, which allocates the
// store together with the gates; the segment arithmetic, the line files and
// the queries belong to the bike side.
#pragma once

#include <cstdint>

constexpr int LINE_SLOTS = 45;
constexpr int32_t LINE_NO_TICKS = 1000000;
// last_picked of a line no robot has picked yet: long before any race tick.
constexpr int32_t LINE_NEVER_PICKED = -1000000;

struct line_point {
    float x, y, z;  // frame body position
    float speed;    // ft/s; negative when neither wheel touched the ground
    float lean;     // radians, positive toward the bike's left
};

struct line_slot {
    line_point* points;   // owned, one point every 32 ticks
    int32_t point_count;  // 0 = empty slot
    int32_t ticks1;       // recording rider's ticks over this segment
    int32_t ticks2;       // ... over this segment and the next
    int32_t uses;         // robot runs over both segments with every gate passed
    int32_t best1;
    int32_t best2;
    int32_t sum1;
    int32_t sum2;
    int32_t failures;     // robot runs on this line that went down or left it
    int32_t last_picked;  // race tick a robot last picked this line (or a close one)
    int32_t id;           // unique, >= 1; 0 while empty
};

// rows * LINE_SLOTS slots, row after row; null when the track has no timing
// gates.
extern line_slot* line_store;
// Rows in line_store (first-lap plus normal-lap segments), 0 without a store.
extern int line_store_rows;
// 3 rows (one per cost mode) of line_store_rows ids: the slot each row's
// cheapest chain uses, 0 for none.
extern int32_t* line_chain_table;
// The last id handed out; a stored line takes the next value.
extern int32_t line_id_counter;

// Frees the slot's points and gives it the empty values.
void lines_slot_clear(line_slot* slot);

// Replaces any store with one of the given rows, every slot empty, a chain
// table of zeros and the id counter at 0. Running out of memory is fatal.
void lines_store_alloc(int rows);

// Frees the store, its points and the chain table; afterwards there is none.
void lines_store_free();
