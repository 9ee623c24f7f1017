/*
 * Runs the index-only heap sort steps over an untyped array, turning indices into byte addresses
 * to compare and swap elements in place.
 */
#include "core/sort.h"

#include <cstring>

namespace {

struct heap {
    char* base;
    int size;
    int (*compare)(const void*, const void*);

    char* at(int i) const { return base + static_cast<long>(i) * size; }
    bool greater(int a, int b) const { return compare(at(a), at(b)) > 0; }

    void exchange(int a, int b) const
    {
        char* x = at(a);
        char* y = at(b);
        // Elements of any size swap through this fixed buffer without allocating: 600 bytes go as
        // 256, 256 and 88.
        char tmp[256];
        for (int done = 0; done < size;) {
            int n = size - done < static_cast<int>(sizeof tmp) ? size - done : static_cast<int>(sizeof tmp);
            std::memcpy(tmp, x + done, n);
            std::memcpy(x + done, y + done, n);
            std::memcpy(y + done, tmp, n);
            done += n;
        }
    }
};

}  // namespace

void sort_heap(void* base, int count, int element_size, int (*compare)(const void*, const void*))
{
    heap h{static_cast<char*>(base), element_size, compare};
    // With fewer than two elements, neither callback runs.
    sort_heap_steps(
        count, [&](int a, int b) { return h.greater(a, b); }, [&](int a, int b) { h.exchange(a, b); });
}
