// The physics world of the bike tests: made once per test program, as the
// main program makes it once per run.
#pragma once

#include "bike/physics_world.h"

#include <gtest/gtest.h>

class physics_environment : public ::testing::Environment {
public:
    void SetUp() override { physics_world_create(); }
    void TearDown() override { physics_world_destroy(); }
};

inline ::testing::Environment* const physics_environment_registered =
    ::testing::AddGlobalTestEnvironment(new physics_environment);
