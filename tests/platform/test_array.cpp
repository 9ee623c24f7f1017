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
    ASSERT_EQ(truv_array_append(&a, nullptr), 1);
    EXPECT_EQ(a.capacity, 32);
    EXPECT_EQ(a.count, 17);
    for (int i = 0; i < 16; i++)
        EXPECT_EQ(*static_cast<int*>(truv_array_at(&a, i)), i);
    EXPECT_EQ(*static_cast<int*>(truv_array_at(&a, 16)), 0);
    truv_array_free(&a);
    EXPECT_EQ(a.data, nullptr);
}
