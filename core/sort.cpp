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
        char tmp[256];
        for (int done = 0; done < size;) {
            int n = size - done < static_cast<int>(sizeof tmp) ? size - done : static_cast<int>(sizeof tmp);
            std::memcpy(tmp, x + done, n);
            std::memcpy(x + done, y + done, n);
            std::memcpy(y + done, tmp, n);
            done += n;
        }
    }

    void sift_down(int p, int k) const
    {
        for (int c = 2 * p + 1; c < k; c = 2 * p + 1) {
            if (c + 1 < k && greater(c + 1, c))
                c++;
            if (!greater(c, p))
                return;
            exchange(p, c);
            p = c;
        }
    }
};

}  // namespace

void sort_heap(void* base, int count, int element_size, int (*compare)(const void*, const void*))
{
    heap h{static_cast<char*>(base), element_size, compare};
    for (int a = count / 2 - 1; a >= 0; a--)
        h.sift_down(a, count);
    for (int m = count - 1; m > 0; m--) {
        h.exchange(0, m);
        h.sift_down(0, m);
    }
}
