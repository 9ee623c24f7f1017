// Sphere-set shapes: the input is "shapes/f.shp" in the data folder, taken
// as a statue or a bike part takes its shape (a private copy of the cached
// set). A set that loads then meets the physics as the race step makes it:
// one copy as a rider's body part on the flat terrain, the other as a statue
// where he stands, for a few world steps. The physics library aborts the
// program on what it cannot step, so whatever the loader lets through must
// be a shape it can take.
#include "bike/contact_rider.h"
#include "bike/contact_set.h"
#include "core/shape.h"
#include "fuzz_rider.h"

#include <cstdlib>

// seed: archive:*.shp
// seed: text:"2\n0 1 0 0.5 1 100 10\n1e30 -1e30 0 1e38 0 0 0\n"
// seed: text:"1\n0 0 0 1e30 1 2500 250\n"
// seed: text:"3\n0 0 0 0.5 0.8 10000 100\n0 0.5 -1 0.25 1 5000 50\n10000 -10000 0 10000 1 2500 250\n"
// seed: text:"1048577\n"
// seed: text:"2\n0 0 0 0.5 1 0 1e-20\n0 1 -1 0.5 1 0 1e-20\n"
// seed: text:"1\n0 0 0 0.5 1 1.28e32 -1e30\n"

namespace {

const int STEPS = 4;
// The rider's part meets the ground through at most this many spheres: a
// sphere as wide as the terrain searches a whole contact window of cells in
// every step, and more of them only take longer.
const int PART_SPHERES = 2;

void meet_a_rider(sphere_set* part, sphere_set* statue)
{
    rider* r = fuzz_rider::the_rider();
    rider_reset(r);
    rider_enable(r);
    if (part->count > PART_SPHERES)
        part->count = PART_SPHERES;
    r->rider_shape = part;
    float position[3], rotation[9];
    contact_body_pose(r->body[RIDER_BODY_RIDER], position, rotation);
    const float upright[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    for (int step = 0; step < STEPS; step++) {
        contact_rider_terrain(r);
        contact_rider_object(r, statue, nullptr, position, upright);
        dWorldStep(physics_world, g_settings.step_length);
        dJointGroupEmpty(contact_joint_group);
    }
    r->rider_shape = nullptr;
    rider_disable(r);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz_rider::the_rider();
    fuzz_files({{"shapes/f.shp", std::string(reinterpret_cast<const char*>(data), size)}});
    sphere_set* part = shape_instance_create("@shapes/f.shp");
    sphere_set* statue = shape_instance_create("@shapes/f.shp");
    if (part && statue) {
        shape_get_bound(part);
        meet_a_rider(part, statue);
    }
    std::free(part);
    std::free(statue);
    shape_free_all();
    return 0;
}
