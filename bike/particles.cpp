#include "bike/particles.h"

particle particle_pool[PARTICLE_COUNT];
particle* particle_active = nullptr;
particle* particle_free = nullptr;

void particle_fill_track_hooks() {}

void particle_set_billboard(int node, int billboard) {}

void particle_reset_all() {}

void particle_roost_emit(rider* r, int fresh) {}

void particle_roost_wheel(wheel_contact* c, int fresh, int n, float max_angle) {}

int particle_spawn(const float position[3], const float velocity[3], const roost_kind* kind)
{
    return 0;
}

void particle_update_all() {}
