#include "bike/rider_erosion.h"

#include "bike/contact_wheel.h"
#include "bike/rider.h"
#include "core/game_globals.h"
#include "track/terrain_deform.h"
#include "track/terrain_query.h"
#include "track/track_globals.h"

#include <cmath>

namespace {

// A queued point erodes once the rider is this far away (squared, ft²), so
// the rider never rides over ground that moves under its own wheels.
const float RIPE_DISTANCE2 = 100.0f;
const int APPLIED_PER_STEP = 4;

float clamp_unit(float x)
{
    return !(x > 0.0f) ? 0.0f : (x > 1.0f ? 1.0f : x);
}

terrain* loaded_terrain()
{
    return track_terrain && track_terrain->heights ? track_terrain : nullptr;
}

int next_index(int i)
{
    return (i + 1) % RIDER_EROSION_RING;
}

const float* erode_values_at(const terrain* t, float x, float z)
{
    const float point[3] = {x, 0, z};
    return t->erode_values[contact_tile_type(t, point)];
}

}  // namespace

void rider_erosion_record(rider* r, const wheel_contact* c)
{
    terrain* t = loaded_terrain();
    if (!t || !(c->depth > 0.0f) || next_index(r->erosion_write) == r->erosion_read)
        return;
    const float* e = t->erode_values[contact_tile_type(t, c->point)];
    const dReal* v = dBodyGetLinearVel(c->body);
    float speed = float(std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]));
    float u = clamp_unit((speed - e[ERODE_OFF_SPEED]) / (e[ERODE_ON_SPEED] - e[ERODE_OFF_SPEED]));
    erosion_entry& entry = r->erosion_ring[r->erosion_write];
    entry.x = c->point[0];
    entry.z = c->point[2];
    entry.dx = u * float(c->feedback.f1[0]);
    entry.dz = u * float(c->feedback.f1[2]);
    float load2 = entry.dx * entry.dx + entry.dz * entry.dz;
    // A light load is written but not kept: the next record takes its slot.
    if (load2 > e[ERODE_LOWER] * e[ERODE_LOWER] && load2 > 1.0f / 1024)
        r->erosion_write = next_index(r->erosion_write);
}

void rider_erosion_apply(rider* r)
{
    rider_erosion_record(r, &r->front_contact);
    rider_erosion_record(r, &r->rear_contact);
    terrain* t = loaded_terrain();
    if (!t)
        return;
    const dReal* at = dBodyGetPosition(r->body[RIDER_BODY_FRAME]);
    for (int n = 0; n < APPLIED_PER_STEP && r->erosion_read != r->erosion_write; n++) {
        const erosion_entry& entry = r->erosion_ring[r->erosion_read];
        float ox = entry.x - float(at[0]), oz = entry.z - float(at[2]);
        if (ox * ox + oz * oz < RIPE_DISTANCE2)
            break;
        const float* e = erode_values_at(t, entry.x, entry.z);
        r->erosion_read = next_index(r->erosion_read);

        // Dug where the wheel pushed and piled a little further along,
        // against the force on the wheel, unless that means carrying dirt up
        // a slope steeper than the ground type allows.
        float F = std::sqrt(entry.dx * entry.dx + entry.dz * entry.dz);
        float D = clamp_unit((F - e[ERODE_LOWER]) / (e[ERODE_UPPER] - e[ERODE_LOWER])) * e[ERODE_DISPLACEMENT];
        float tx = entry.x - entry.dx / F * D;
        float tz = entry.z - entry.dz / F * D;
        float rise = terrain_height_at(t, tx, tz) - terrain_height_at(t, entry.x, entry.z);
        if (!(rise <= D * e[ERODE_MAX_SLOPE]))
            continue;
        float amount = g_settings.erosion_strength * (1.0f / 2048) * e[ERODE_DEPTH];
        terrain_deform(t, entry.x, entry.z, e[ERODE_RADIUS], -amount);
        terrain_deform(t, tx, tz, e[ERODE_RADIUS], amount);
    }
}
