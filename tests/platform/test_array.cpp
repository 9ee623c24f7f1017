// The growable array.
#include "platform/truv_array.h"

#include <gtest/gtest.h>

TEST(GrowableArray, DoublesAndKeepsElements)
{
    growable_array a;
    ASSERT_EQ(truv_array_init(&a, sizeof(int)), 1);
    EXPECT_EQ(a.capacity, 16);
    for (int i = 0; i < 16; i++)
        ASSERT_EQ(truv_array_append(&a, &i), 1);
    EXPECT_EQ(a.capacity, 16);
    // This 17th append goes past the 16 slots, so the storage doubles to 32 while 0 to 15 keep
    // their places. A null source appends a zeroed element, read back below as 0.
    ASSERT_EQ(truv_array_append(&a, nullptr), 1);
    EXPECT_EQ(a.capacity, 32);
    EXPECT_EQ(a.count, 17);
    for (int i = 0; i < 16; i++)
        EXPECT_EQ(*static_cast<int*>(truv_array_at(&a, i)), i);
    EXPECT_EQ(*static_cast<int*>(truv_array_at(&a, 16)), 0);
    truv_array_free(&a);
    EXPECT_EQ(a.data, nullptr);
}

TEST(GrowableArray, RemoveKeepsTheOrderOfTheRest)
{
    growable_array a;
    ASSERT_EQ(truv_array_init(&a, sizeof(int)), 1);
    for (int i = 0; i < 5; i++)
        ASSERT_EQ(truv_array_append(&a, &i), 1);
    // Each index counts what is left at that moment: 0 1 2 3 4 becomes 0 2 3 4, then 0 2 3, then 2
    // 3.
    truv_array_remove(&a, 1);  // a middle one
    truv_array_remove(&a, 3);  // the last one
    truv_array_remove(&a, 0);  // the first one
    ASSERT_EQ(a.count, 2);
    EXPECT_EQ(*static_cast<int*>(truv_array_at(&a, 0)), 2);
    EXPECT_EQ(*static_cast<int*>(truv_array_at(&a, 1)), 3);
    EXPECT_EQ(a.capacity, 16) << "the storage stays";
    truv_array_free(&a);
}
