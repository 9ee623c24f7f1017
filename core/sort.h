// The in-place heap sort used for running orders, results, the rider
// collision order and the file index.
#pragma once

// compare(a, b) > 0 when a sorts after b. Not stable: equal elements end in
// the order this exact procedure gives, which results and replays rely on.
void sort_heap(void* base, int count, int element_size, int (*compare)(const void*, const void*));
