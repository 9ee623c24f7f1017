// MT19937 against the standard library's reference generator.
#include "core/rand.h"

#include <gtest/gtest.h>

#include <random>

TEST(Rand, MatchesReferenceForAnySeed)
{
    for (uint32_t seed : {5489u, 0u, 1u, 0xffffffffu, 19650218u}) {
        std::mt19937 reference(seed);
        rand_seed(seed);
        // The generator's state is 624 words, so 2000 outputs force several refills.
        for (int i = 0; i < 2000; i++)
            ASSERT_EQ(rand_next(), reference()) << "seed " << seed << " output " << i;
    }
}

TEST(Rand, PublishedOutputs)
{
    rand_seed(5489);
    EXPECT_EQ(rand_next(), 3499211612u);
    rand_seed(5489);
    uint32_t v = 0;
    // The C++ standard names this value as the 10000th output of a default-seeded mt19937.
    for (int i = 0; i < 10000; i++)
        v = rand_next();
    EXPECT_EQ(v, 4123659995u);
}
