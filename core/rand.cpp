#include "core/rand.h"

namespace {

const int MT_WORDS = 624;

struct mt_state {
    uint32_t words[MT_WORDS];
    int index;  // 624: used up, the next output starts a fresh pass
};

mt_state g_mt;

}  // namespace

void rand_seed(uint32_t seed)
{
    g_mt.words[0] = seed;
    for (int i = 1; i < MT_WORDS; i++) {
        uint32_t prev = g_mt.words[i - 1];
        g_mt.words[i] = 1812433253u * (prev ^ (prev >> 30)) + static_cast<uint32_t>(i);
    }
    g_mt.index = MT_WORDS;
}

uint32_t rand_next()
{
    if (g_mt.index > MT_WORDS - 1)
        g_mt.index = 0;
    int i = g_mt.index;
    // Twisting one word per call gives the reference output sequence: word
    // i + 1 is still from the previous pass, word i + 397 already new when it
    // wrapped, exactly as in the batch twist.
    uint32_t y = (g_mt.words[i] & 0x80000000u) | (g_mt.words[(i + 1) % MT_WORDS] & 0x7fffffffu);
    g_mt.words[i] = g_mt.words[(i + 397) % MT_WORDS] ^ (y >> 1) ^ ((y & 1u) ? 0x9908b0dfu : 0u);
    g_mt.index++;
    uint32_t z = g_mt.words[i];
    z ^= z >> 11;
    z ^= (z << 7) & 0x9d2c5680u;
    z ^= (z << 15) & 0xefc60000u;
    z ^= z >> 18;
    return z;
}
