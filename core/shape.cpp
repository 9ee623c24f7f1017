#include "core/shape.h"

#include "core/fs_report.h"
#include "core/fs_stream.h"
#include "core/mem.h"
#include "core/msg.h"
#include "platform/truv_array.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

growable_array g_shapes;  // of sphere_set*, never purged

size_t shape_block_size(int count, size_t name_length)
{
    return sizeof(sphere_set) + sizeof(sphere) * (size_t)count + name_length + 1;
}

// Points the record's name and spheres into its own block.
void shape_fix_pointers(sphere_set* set)
{
    set->spheres = reinterpret_cast<sphere*>(set + 1);
    set->name = reinterpret_cast<char*>(set->spheres + set->count);
}

// More spheres than any shape file plausibly holds: a larger count is a
// damaged file, not a reason to ask for gigabytes.
const int SHAPE_MAX_SPHERES = 1 << 20;

// Far beyond any bike part or statue, and still a size the physics step
// can take: a sphere of 1e30 ft sinks that deep into whatever it touches,
// and the physics library aborts the program on the contact.
const float SHAPE_MAX_EXTENT = 10000.0f;

// The softest contact a sphere may make. Every pair of spheres meets with
// the smaller stiffness and damping of the two, so each must hold its own
// floor: below it (a damping of 1e-20 and no stiffness), or with a negative
// damping against a huge stiffness, the contact is one the physics library
// cannot solve, and it aborts the program. Real parts lie in the thousands.
const float SHAPE_MIN_STIFFNESS = 1.0f;

bool sphere_in_range(const sphere& sp)
{
    for (float c : {sp.x, sp.y, sp.z})
        if (!(std::fabs(c) <= SHAPE_MAX_EXTENT))
            return false;
    if (!(sp.radius >= 0.0f && sp.radius <= SHAPE_MAX_EXTENT))
        return false;
    return sp.friction >= 0.0f && sp.stiffness >= SHAPE_MIN_STIFFNESS && sp.damping >= 0.0f;
}

// The set's spheres and its bounding radius; false for a sphere that does
// not read, or one out of range (which is named, with the file's folder).
bool read_spheres(stream* s, sphere_set* set)
{
    for (int i = 0; i < set->count; i++) {
        sphere* sp = &set->spheres[i];
        if (fs_scanf(s, "%f %f %f %f %f %f %f", &sp->x, &sp->y, &sp->z, &sp->radius, &sp->friction, &sp->stiffness,
                     &sp->damping) != 7)
            return false;
        if (!sphere_in_range(*sp)) {
            msg_printf("Bad shape file '%.900s': sphere %d is out of range\n", set->name, i + 1);
            fs_report_source(s);
            return false;
        }
        long double x = sp->x, y = sp->y, z = sp->z;
        float reach = (float)(std::sqrt(x * x + y * y + z * z) + (long double)sp->radius);
        if (reach > set->bound)
            set->bound = reach;
    }
    return true;
}

}  // namespace

sphere_set* shape_load(const char* name)
{
    if (!g_shapes.data && !truv_array_init(&g_shapes, sizeof(sphere_set*)))
        return nullptr;
    for (int i = 0; i < g_shapes.count; i++) {
        sphere_set* set = *static_cast<sphere_set**>(truv_array_at(&g_shapes, i));
        if (std::strcmp(set->name, name) == 0)
            return set;
    }

    stream* s = fs_open(name, "rb");
    if (!s)
        return nullptr;
    int count = 0;
    if (fs_scanf(s, "%d", &count) != 1 || count < 0 || count > SHAPE_MAX_SPHERES) {
        fs_close(s);
        return nullptr;
    }
    size_t name_length = std::strlen(name);
    sphere_set* set = static_cast<sphere_set*>(mem_alloc((int)shape_block_size(count, name_length)));
    set->count = count;
    shape_fix_pointers(set);
    std::memcpy(set->name, name, name_length + 1);
    set->source = nullptr;
    set->bound = 0.0f;
    if (!read_spheres(s, set)) {
        std::free(set);
        fs_close(s);
        return nullptr;
    }
    fs_close(s);
    // A set the cache cannot take is still good for this caller.
    truv_array_append(&g_shapes, &set);
    return set;
}

sphere_set* shape_instance_create(const char* name)
{
    sphere_set* cached = shape_load(name);
    if (!cached)
        return nullptr;
    size_t size = shape_block_size(cached->count, std::strlen(cached->name));
    sphere_set* copy = static_cast<sphere_set*>(mem_alloc((int)size));
    std::memcpy(copy, cached, size);
    copy->source = cached;
    shape_fix_pointers(copy);
    return copy;
}

const char* shape_get_name(const sphere_set* set)
{
    return set->name;
}

float shape_get_bound(const sphere_set* set)
{
    return set->bound;
}

void shape_free_all()
{
    for (int i = 0; i < g_shapes.count; i++)
        std::free(*static_cast<sphere_set**>(truv_array_at(&g_shapes, i)));
    truv_array_free(&g_shapes);
    g_shapes = growable_array{};
}
