// The physics as the optimised build compiles it. GCC 12's straight-line
// vectoriser merged away the rounding of the tyres' contact softness to
// floats, so an optimised build rode differently from a debug one; these
// tests run in the optimised tree (the field tests' tree), where that shows.
#include "bike/contact_wheel.h"
#include "bike/rider.h"
#include "terrain_fixture.h"

#include <ode/ode.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

namespace {

// A double holds a float's value exactly when the 29 low bits of its
// fraction are clear (for the normal numbers the softness takes).
bool holds_a_float(double v)
{
    uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    return (bits & ((uint64_t(1) << 29) - 1)) == 0;
}

}  // namespace

TEST(OptimisedPhysics, TheTyresContactSoftnessIsRoundedToFloats)
{
    test_terrain g{3, 2.0f, 0.0f};
    g.t->friction_mu[0][0] = 1.0f;
    wheel_contact wc{};
    wc.ring_radius = 0.8333333f;
    wc.tube_radius = 0.3333333f;
    const float point[3] = {5.3f, 0.0f, 6.7f}, normal[3] = {0, 1, 0}, axle[3] = {1, 0, 0};
    std::memcpy(wc.point, point, sizeof point);
    std::memcpy(wc.normal, normal, sizeof normal);
    // Barely touching, half sunk, and sunk past the tube (full stiffness).
    dContact c;
    for (float depth : {0.01f, 0.17f, 0.45f}) {
        wc.depth = depth;
        float m;
        contact_wheel_joint_params(g.t.get(), &wc, axle, 1.0f, 1.0 / 128, &c, &m);
        EXPECT_TRUE(holds_a_float(c.surface.soft_cfm)) << "depth " << depth << ": cfm " << c.surface.soft_cfm;
        EXPECT_TRUE(holds_a_float(c.surface.soft_erp)) << "depth " << depth << ": erp " << c.surface.soft_erp;
    }
    // At full stiffness k = 25000 and c = 2500 exactly.
    EXPECT_EQ(c.surface.soft_cfm, dReal(float(1 / (25000.0 / 128 + 2500))));
}
