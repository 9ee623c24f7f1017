// Allocation that never comes back empty-handed, and the process working set.
#pragma once

// New uninitialised memory of the given size. Never null: when memory runs out
// (or the size is negative) the program closes audio and the window, shows
// "Error" / "Out of virtual memory" and exits with status 1. A size of 0 gives
// a valid, unique pointer.
void* mem_alloc(int size);

// The fatal out-of-memory path on its own, for the few owners that allocate
// through other means but cannot go on without the memory.
[[noreturn]] void mem_fatal_out_of_memory();

// Logs and sets the process working-set range from the physical memory size.
// Linux has no working-set call, so after logging the range it reports the
// update as failed: nothing was changed.
void mem_tune_working_set();

// The range mem_tune_working_set asks for: 0 when the machine has less than
// 64 MB (left alone), else 1 with the minimum and maximum in bytes.
int mem_working_set_range(unsigned long long physical_bytes, unsigned* min_bytes, unsigned* max_bytes);
