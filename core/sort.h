// The in-place heap sort used for running orders, results, the rider
// collision order and the file index.
#pragma once

// compare(a, b) > 0 when a sorts after b. Not stable: equal elements end in
// the order this exact procedure gives, which results and replays rely on.
void sort_heap(void* base, int count, int element_size, int (*compare)(const void*, const void*));

// The heap sort's steps over the indices 0..count-1, for a caller that
// keeps its own elements: after(a, b) when element a sorts after element b,
// exchange(a, b) swaps them. sort_heap is these steps over bytes; a caller
// sorting a hot list of its own type takes them directly and ends in the
// very same order.
template <typename After, typename Exchange>
void sort_heap_steps(int count, After after, Exchange exchange)
{
    auto sift_down = [&](int p, int k) {
        for (int c = 2 * p + 1; c < k; c = 2 * p + 1) {
            if (c + 1 < k && after(c + 1, c))
                c++;
            if (!after(c, p))
                return;
            exchange(p, c);
            p = c;
        }
    };
    for (int a = count / 2 - 1; a >= 0; a--)
        sift_down(a, count);
    for (int m = count - 1; m > 0; m--) {
        exchange(0, m);
        sift_down(0, m);
    }
}
