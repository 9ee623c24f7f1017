// The racing-line store records and their empty state.
#include "track/line_store.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// Empty means no points and zero counts, but 1000000 in the tick and best fields. last_picked is
// only required not to be positive.
void expect_empty(const line_slot& s)
{
    EXPECT_EQ(s.points, nullptr);
    EXPECT_EQ(s.point_count, 0);
    EXPECT_EQ(s.ticks1, 1000000);
    EXPECT_EQ(s.ticks2, 1000000);
    EXPECT_EQ(s.uses, 0);
    EXPECT_EQ(s.best1, 1000000);
    EXPECT_EQ(s.best2, 1000000);
    EXPECT_EQ(s.sum1, 0);
    EXPECT_EQ(s.sum2, 0);
    EXPECT_EQ(s.failures, 0);
    EXPECT_LE(s.last_picked, 0);
    EXPECT_EQ(s.id, 0);
}

}  // namespace

TEST(LineStore, AllocatedEmpty)
{
    // A non-zero start value, so that the later check for 0 proves the allocation resets the
    // counter.
    line_id_counter = 17;
    lines_store_alloc(3);
    ASSERT_NE(line_store, nullptr);
    ASSERT_NE(line_chain_table, nullptr);
    EXPECT_EQ(line_store_rows, 3);
    EXPECT_EQ(line_id_counter, 0);
    for (int k = 0; k < 3 * LINE_SLOTS; k++)
        expect_empty(line_store[k]);
    // The chain table is square in the number of rows: 3 rows give 9 entries.
    for (int k = 0; k < 3 * 3; k++)
        EXPECT_EQ(line_chain_table[k], 0);

    // A recorded line, cleared again.
    line_slot& s = line_store[LINE_SLOTS + 4];
    // The slot takes over this block: the test never frees it, and clearing the slot must leave
    // the pointer null.
    s.points = static_cast<line_point*>(std::malloc(sizeof(line_point) * 2));
    s.point_count = 2;
    s.ticks1 = 300;
    s.uses = 5;
    s.id = ++line_id_counter;
    lines_slot_clear(&s);
    expect_empty(s);

    // A new store replaces the old one, points and all.
    line_store[0].points = static_cast<line_point*>(std::malloc(sizeof(line_point)));
    line_store[0].point_count = 1;
    lines_store_alloc(1);
    EXPECT_EQ(line_store_rows, 1);
    expect_empty(line_store[LINE_SLOTS - 1]);
    lines_store_free();
    EXPECT_EQ(line_store, nullptr);
    EXPECT_EQ(line_chain_table, nullptr);
    EXPECT_EQ(line_store_rows, 0);

    // Zero rows leave a null store, the same state as after lines_store_free.
    lines_store_alloc(0);
    EXPECT_EQ(line_store, nullptr);
}
