// The program's random numbers: MT19937, shared by race set-up, robots and
// dirt spray, so a race's sequence follows from its seed.
#pragma once
#include <cstdint>

// The reference seeding (init_genrand).
void rand_seed(uint32_t seed);

// The next output; the same sequence as the reference generator. Before the
// first seeding the state is all zero and every output is 0.
uint32_t rand_next();
