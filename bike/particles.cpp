/*
 * Throws dirt off the wheels and flies it, each node being on either the free or the active list.
 * particle_roost_emit draws a cap for the step and hands both wheels to particle_roost_wheel,
 * which looks up the roost kinds of the ground and throws through side_splash or roost. Both end
 * in particle_spawn, which takes a node off the free list; particle_update_all puts it back once
 * it lands. The random numbers come from rand_next, so the number and order of draws here shift
 * whatever draws next.
 */
#include "bike/particles.h"

#include "bike/contact_wheel.h"
#include "bike/race_session.h"
#include "bike/rider.h"
#include "core/game_globals.h"
#include "core/rand.h"
#include "track/terrain_query.h"
#include "track/track_globals.h"
#include "track/track_hooks.h"
#include "track/track_objects.h"

#include <cmath>

particle particle_pool[PARTICLE_COUNT];
particle* particle_active = nullptr;
particle* particle_free = nullptr;

namespace {

const float GRAVITY = 32.0f;
const float ROOST_SPREAD_ROLLING = float(M_PI / 64);  // a wheel that rolls with its contact
const int SIDE_SPLASH = 2;

// The negated test sends a NaN to lo, so a 0/0 in roost's blend gives 0 instead of spreading on.
float clamp_to(float x, float lo, float hi)
{
    return !(x > lo) ? lo : (x > hi ? hi : x);
}

float dot3(const float a[3], const float b[3])
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

// out must not be a or b: it is written while they are still being read.
void cross3(const float a[3], const float b[3], float out[3])
{
    out[0] = a[1] * b[2] - a[2] * b[1];
    out[1] = a[2] * b[0] - a[0] * b[2];
    out[2] = a[0] * b[1] - a[1] * b[0];
}

// From 0 up to but not including 1: a float holds 24 bits exactly.
float u24()
{
    return float(rand_next() & 0xFFFFFF) / 16777216.0f;
}

// From 0 to 1 inclusive: the largest 31-bit values round up to 2^31 when they become a float.
float u31()
{
    return float(rand_next() & 0x7FFFFFFF) / 2147483648.0f;
}

const terrain* loaded_terrain()
{
    return track_terrain && track_terrain->heights ? track_terrain : nullptr;
}

// Null for a node with no billboard or an index past the array; such a particle still flies,
// unseen.
billboard* drawable_of(const particle* p)
{
    if (p->drawable < 0 || p->drawable >= track_billboards.count)
        return nullptr;
    return static_cast<billboard*>(truv_array_at(&track_billboards, p->drawable));
}

void point_velocity(dBodyID body, const float p[3], float out[3])
{
    dVector3 v;
    dBodyGetPointVel(body, p[0], p[1], p[2], v);
    for (int k = 0; k < 3; k++)
        out[k] = float(v[k]);
}

// Random jitter of up to half of `randomize` either way on each axis.
void jitter(float randomize, float out[3])
{
    for (int k = 0; k < 3; k++)
        out[k] = randomize * (u24() - 0.5f);
}

// Of a kind's fractional count per step, the fraction is a chance.
int particles_this_step(const roost_kind& kind, int n)
{
    // A count of 2.25 gives 2, and 3 about one time in four, never more than n. The draw is taken
    // even for a whole count.
    float whole = std::floor(kind.count);
    float m = whole + (u31() < kind.count - whole ? 1.0f : 0.0f);
    if (m > float(n))
        m = float(n);
    return m > 0.0f ? int(m) : 0;
}

// To both sides of the wheel's travel, 45 degrees up, as fast as the wheel
// moves along the ground.
void side_splash(const wheel_contact* c, const roost_kind& kind, int m)
{
    const dReal* lv = dBodyGetLinearVel(c->body);
    float v[3] = {float(lv[0]), float(lv[1]), float(lv[2])};
    float vn = dot3(v, c->normal);
    float vt[3];
    // Takes out the part of the velocity along the normal, leaving the motion along the ground.
    for (int k = 0; k < 3; k++)
        vt[k] = v[k] - c->normal[k] * vn;
    float speed = std::sqrt(dot3(vt, vt));
    // A wheel that does not move along the ground has no side to splash to.
    if (!(speed > 0.0f) || !std::isfinite(speed))
        return;
    float u[3] = {vt[0] / speed, vt[1] / speed, vt[2] / speed};
    float w[3];
    cross3(c->normal, u, w);
    // w and the normal are perpendicular unit vectors, so their sum is sqrt(2) long; this factor
    // brings d0 and d1 back to the wheel's speed.
    float s = speed * 0.70710677f;
    float d0[3], d1[3];
    for (int k = 0; k < 3; k++) {
        d0[k] = (w[k] + c->normal[k]) * s;
        d1[k] = (c->normal[k] - w[k]) * s;
    }
    const float dt = float(g_settings.step_length);
    for (int i = 0; i < m; i++) {
        // Sides alternate within a step, and the tick flips the first one, so a single particle
        // per step does not always go the same way.
        const float* d = ((g_race.tick ^ i) & 1) == 0 ? d0 : d1;
        // Spaces the particles over the step: with m = 4 they start 0, 1/4, 1/2 and 3/4 of a step
        // along their path, not in one clump.
        float t = float(i) * dt / float(m);
        float position[3], velocity[3];
        jitter(kind.randomize, velocity);
        for (int k = 0; k < 3; k++) {
            position[k] = c->point[k] + d[k] * t;
            velocity[k] += d[k];
        }
        // One factor for all three axes, so it changes the speed and keeps the direction.
        float scale = kind.vscale * u31();
        for (float& x : velocity)
            x *= scale;
        particle_spawn(position, velocity, &kind);
    }
}

// The random numbers a roost particle takes: its angle and its jitter.
const int ROOST_DRAWS = 4;

// Thrown off the tyre behind the contact: a wheel spinning against its
// contact throws over a wider arc the slower it spins.
void roost(const wheel_contact* c, const roost_kind& kind, int m, float max_angle)
{
    const dReal* lv = dBodyGetLinearVel(c->body);
    float v[3] = {float(lv[0]), float(lv[1]), float(lv[2])};
    float spread = ROOST_SPREAD_ROLLING;
    if (dot3(v, c->point_velocity) < 0.0f) {
        const dReal* av = dBodyGetAngularVel(c->body);
        float spin2 = float(av[0] * av[0] + av[1] * av[1] + av[2] * av[2]);
        float slow2 = kind.slow_speed * kind.slow_speed, fast2 = kind.fast_speed * kind.fast_speed;
        // Blends on squared speeds, which needs no root: with slow 10 and fast 20, a spin of 15
        // gives (225 - 100) / 300, about 0.42 of the way to fast_angle.
        float q = clamp_to((spin2 - slow2) / (fast2 - slow2), 0, 1);
        spread = std::fmin(kind.slow_angle + (kind.fast_angle - kind.slow_angle) * q, max_angle);
    }
    dVector3 axle;
    dBodyVectorToWorld(c->body, 1, 0, 0, axle);
    const dReal* centre = dBodyGetPosition(c->body);
    const float dt = float(g_settings.step_length);
    for (int i = 0; i < m; i++) {
        // With the pool used up (and nothing frees a particle before the
        // next update) the rest would only be thrown away: their draws are
        // taken all the same, so the sequence goes on as if they were made.
        if (!particle_free) {
            for (int draws = ROOST_DRAWS * (m - i); draws > 0; draws--)
                rand_next();
            return;
        }
        // The contact point turned back and up along the tyre by -theta.
        float theta = u24() * spread;
        // dMatrix3 pads its rows to four values, hence the 4 * k below.
        dMatrix3 R;
        dRFromAxisAndAngle(R, axle[0], axle[1], axle[2], -theta);
        float arm[3], p[3];
        for (int k = 0; k < 3; k++)
            arm[k] = c->point[k] - float(centre[k]);
        for (int k = 0; k < 3; k++)
            p[k] = float(centre[k]) + float(R[4 * k + 0]) * arm[0] + float(R[4 * k + 1]) * arm[1] +
                   float(R[4 * k + 2]) * arm[2];
        float pv[3];
        // Velocity of the tyre at the turned point, so the wheel's travel and its spin both go
        // into the throw.
        point_velocity(c->body, p, pv);
        float t = float(i) * dt / float(m);
        float position[3], velocity[3];
        jitter(kind.randomize, velocity);
        for (int k = 0; k < 3; k++) {
            position[k] = p[k] + pv[k] * t;
            velocity[k] = (pv[k] + velocity[k]) * kind.vscale;
        }
        particle_spawn(position, velocity, &kind);
    }
}

void bind_billboard(int node, int billboard)
{
    particle_set_billboard(node, billboard);
}

// No node has a billboard before a track is loaded, and the pool is usable
// before the first race start links it.
int link_pool()
{
    // Must come before the reset: a zeroed node would claim billboard 0, while -1 keeps
    // drawable_of from touching the billboard array this early.
    for (particle& p : particle_pool)
        p.drawable = -1;
    particle_reset_all();
    return 1;
}

// Exists only for its initializer, which runs link_pool during static initialization.
[[maybe_unused]] const int pool_linked = link_pool();

}  // namespace

void particle_fill_track_hooks()
{
    g_track_hooks.particle_set_billboard = bind_billboard;
}

void particle_set_billboard(int node, int billboard)
{
    if (node >= 0 && node < PARTICLE_COUNT)
        particle_pool[node].drawable = billboard;
}

// Leaves each node's billboard binding alone; a texture of 0 is what hides it.
void particle_reset_all()
{
    particle_active = nullptr;
    for (int i = 0; i < PARTICLE_COUNT; i++) {
        particle_pool[i].next = i + 1 < PARTICLE_COUNT ? &particle_pool[i + 1] : nullptr;
        if (billboard* b = drawable_of(&particle_pool[i]))
            b->texture = 0;
    }
    particle_free = &particle_pool[0];
}

void particle_roost_emit(rider* r, int fresh)
{
    int f = g_settings.roost_frequency;
    // A frequency of 250 gives 2, or 3 half of the time. This is a cap for each kind and wheel,
    // not the number thrown.
    int n = f / 100 + ((rand_next() % 100u) < unsigned(f % 100) ? 1 : 0);
    if (n <= 0)
        return;
    particle_roost_wheel(&r->front_contact, fresh, n, float(M_PI / 8));
    particle_roost_wheel(&r->rear_contact, fresh, n, float(2 * M_PI));
}

void particle_roost_wheel(wheel_contact* c, int fresh, int n, float max_angle)
{
    const terrain* t = loaded_terrain();
    if (!t)
        return;
    // The search overwrites the contact's point, normal, depth and point velocity; a miss sets the
    // depth to 0.
    if (!fresh) {
        if (!contact_wheel_terrain_first(t, c, c->point, c->normal, &c->depth)) {
            c->depth = 0;
            return;
        }
        point_velocity(c->body, c->point, c->point_velocity);
    }
    if (!(c->depth > 0.0f))
        return;
    const roost_kind* kinds = t->roost_kinds[contact_tile_type(t, c->point)];
    // A splash of 0 ends the list of at most four kinds, so a 0 in the first means ground that
    // throws nothing.
    if (kinds[0].splash == 0)
        return;
    float slip2 = dot3(c->point_velocity, c->point_velocity);
    for (int k = 0; k < 4 && kinds[k].splash != 0; k++) {
        const roost_kind& kind = kinds[k];
        // Drawn before the slip test, so a kind below its threshold still takes its random number.
        int m = particles_this_step(kind, n);
        // Side splash ignores the slip threshold: a wheel rolling without slip splashes too.
        if (kind.splash == SIDE_SPLASH)
            side_splash(c, kind, m);
        else if (slip2 >= kind.slip_threshold * kind.slip_threshold)
            roost(c, kind, m, max_angle);
    }
}

// The node keeps the kind pointer and particle_update_all reads it every step, so the kind must
// outlive the particle.
int particle_spawn(const float position[3], const float velocity[3], const roost_kind* kind)
{
    particle* p = particle_free;
    if (!p)
        return 0;
    particle_free = p->next;
    p->kind = kind;
    for (int k = 0; k < 3; k++) {
        p->position[k] = position[k];
        p->velocity[k] = velocity[k];
    }
    if (billboard* b = drawable_of(p)) {
        b->width = kind->size;
        b->texture = kind->texture;
        b->x = position[0];
        b->y = position[1];
        b->z = position[2];
        b->r = kind->r;
        b->g = kind->g;
        b->b = kind->b;
        b->a = kind->a;
    }
    p->next = particle_active;
    particle_active = p;
    return 1;
}

void particle_update_all()
{
    const terrain* t = loaded_terrain();
    const float dt = float(g_settings.step_length);
    // Points at the pointer that leads to the current node, so the head of the list is unlinked
    // like any other node.
    particle** link = &particle_active;
    while (particle* p = *link) {
        const roost_kind& kind = *p->kind;
        // Moves with the velocity of the step before; drag and gravity count from the next step.
        for (int k = 0; k < 3; k++)
            p->position[k] += p->velocity[k] * dt;
        // The share of the velocity taken off in this step: a drag of 2 at 1/128 s takes 1/64.
        float keep = dt * kind.drag;
        for (int k = 0; k < 3; k++)
            p->velocity[k] -= p->velocity[k] * keep;
        p->velocity[1] -= GRAVITY * dt;
        billboard* b = drawable_of(p);
        if (b) {
            b->x = p->position[0];
            b->y = p->position[1];
            b->z = p->position[2];
            b->width += dt * kind.grow;
            uint8_t* colour[4] = {&b->r, &b->g, &b->b, &b->a};
            const int8_t fade[4] = {kind.fade_r, kind.fade_g, kind.fade_b, kind.fade_a};
            for (int c = 0; c < 4; c++) {
                // Summed as int and clamped before narrowing: 250 + 10 stops at 255, where a byte
                // would wrap to 4.
                int v = int(*colour[c]) + fade[c];
                *colour[c] = uint8_t(v < 0 ? 0 : (v > 255 ? 255 : v));
            }
        }
        // A particle still rising is never taken, even below the ground.
        bool landed =
            p->velocity[1] < 0.0f && (!t || terrain_height_at(t, p->position[0], p->position[2]) > p->position[1]);
        // With no terrain loaded, falling alone counts as landed, so the nodes still come back.
        if (landed) {
            if (b)
                b->texture = 0;
            *link = p->next;
            p->next = particle_free;
            particle_free = p;
        } else {
            // Only a node that stays moves the link on; after a removal it already leads to the
            // next one.
            link = &p->next;
        }
    }
}
