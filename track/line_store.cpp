/*
 * Allocates, empties and frees the fixed table of recorded lines, with the chain table and id
 * counter that belong to it. One row count sizes both tables and bounds the freeing loop, so it
 * must change together with the pointers.
 */
#include "track/line_store.h"

#include "core/mem.h"

#include <cstdlib>
#include <cstring>

line_slot* line_store = nullptr;
int line_store_rows = 0;
int32_t* line_chain_table = nullptr;
int32_t line_id_counter = 0;

void lines_slot_clear(line_slot* slot)
{
    std::free(slot->points);
    slot->points = nullptr;
    slot->point_count = 0;
    slot->ticks1 = LINE_NO_TICKS;
    slot->ticks2 = LINE_NO_TICKS;
    slot->uses = 0;
    slot->best1 = LINE_NO_TICKS;
    slot->best2 = LINE_NO_TICKS;
    slot->sum1 = 0;
    slot->sum2 = 0;
    slot->failures = 0;
    slot->last_picked = LINE_NEVER_PICKED;
    slot->id = 0;
}

void lines_store_alloc(int rows)
{
    lines_store_free();
    if (rows <= 0)
        return;
    int slots = rows * LINE_SLOTS;
    line_store = static_cast<line_slot*>(mem_alloc(int(sizeof(line_slot)) * slots));
    for (int k = 0; k < slots; k++) {
        // Clearing a slot frees its points, so a fresh slot needs a null pointer first.
        line_store[k].points = nullptr;
        lines_slot_clear(&line_store[k]);
    }
    line_chain_table = static_cast<int32_t*>(mem_alloc(int(sizeof(int32_t)) * 3 * rows));
    std::memset(line_chain_table, 0, sizeof(int32_t) * 3 * size_t(rows));
    line_store_rows = rows;
    line_id_counter = 0;
}

void lines_store_free()
{
    if (line_store) {
        // Each slot owns its points, so they go before the array that holds their pointers.
        for (int k = 0; k < line_store_rows * LINE_SLOTS; k++)
            std::free(line_store[k].points);
    }
    std::free(line_store);
    std::free(line_chain_table);
    line_store = nullptr;
    line_chain_table = nullptr;
    line_store_rows = 0;
}
