// The heap sort: order, and the exact placement of equal elements.
#include "core/sort.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

namespace {

struct item {
    int key;
    int id;
};

int by_key(const void* a, const void* b)
{
    return static_cast<const item*>(a)->key - static_cast<const item*>(b)->key;
}

int by_int(const void* a, const void* b)
{
    int x = *static_cast<const int*>(a), y = *static_cast<const int*>(b);
    return x < y ? -1 : x > y ? 1 : 0;
}

}  // namespace

TEST(Sort, SortsAscending)
{
    std::mt19937 gen(7);
    for (int n : {0, 1, 2, 3, 10, 100, 1001}) {
        std::vector<int> v(n);
        for (int& x : v)
            x = static_cast<int>(gen() % 50);
        std::vector<int> expected = v;
        std::sort(expected.begin(), expected.end());
        sort_heap(v.data(), n, sizeof(int), by_int);
        EXPECT_EQ(v, expected) << n;
    }
}

TEST(Sort, EqualElementsEndInTheProceduresOrder)
{
    // All equal: nothing moves while building; each step swaps the root to
    // the end, so the first element ends last and the others keep order.
    std::vector<item> v;
    for (int i = 0; i < 6; i++)
        v.push_back({1, i});
    sort_heap(v.data(), 6, sizeof(item), by_key);
    std::vector<int> ids;
    for (const item& x : v)
        ids.push_back(x.id);
    EXPECT_EQ(ids, (std::vector<int>{1, 2, 3, 4, 5, 0}));

    // Large elements are swapped whole.
    struct wide {
        int key;
        char pad[300];
    };
    std::vector<wide> w(5);
    for (int i = 0; i < 5; i++) {
        w[i].key = 5 - i;
        std::fill(std::begin(w[i].pad), std::end(w[i].pad), static_cast<char>('a' + i));
    }
    sort_heap(w.data(), 5, sizeof(wide), by_int);
    for (int i = 0; i < 5; i++) {
        EXPECT_EQ(w[i].key, i + 1);
        EXPECT_EQ(w[i].pad[299], static_cast<char>('a' + 4 - i));
    }
}
