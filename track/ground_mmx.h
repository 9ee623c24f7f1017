// The processor check of the software ground compositor: its MMX blends are
// used only where the processor has MMX (and the player did not turn them
// off with --nommx).
#pragma once

extern int ground_mmx;

// Sets ground_mmx from the processor.
void ground_detect_mmx();
