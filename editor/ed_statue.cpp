// Statue editing: the press that picks a statue to move or turn, delete,
// duplicate and spreading a row evenly between its first and last statue.
#include "editor/ed_statue.h"

#include "editor/ed_state.h"
#include "track/objgrid.h"
#include "track/terrain.h"
#include "track/track_objects.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

float squared_distance(float ax, float az, float bx, float bz)
{
    float dx = ax - bx, dz = az - bz;
    return dx * dx + dz * dz;
}

// The terrain the editor works on; statues, like heights, are held as the
// server expects while it is frozen for a network race.
bool frozen()
{
    return ed_state.terr && ed_state.terr->frozen;
}

void mark_modified()
{
    if (ed_state.terr)
        ed_state.terr->modified = 1;
}

// A name the savers would write, back as track_add_statue takes it.
std::string loadable_name(const char* saved)
{
    return std::strcmp(saved, "null") == 0 ? std::string() : std::string(saved);
}

const char* or_null(const std::string& name)
{
    return name.empty() ? nullptr : name.c_str();
}

}  // namespace

void ed_statue_press()
{
    float px, pz;
    ed_mouse_world(&px, &pz);
    float u = ed_handle_unit();
    float r = ed_pick_radius();
    float r2 = r * r;
    int n = track_statues.count;
    for (int i = 0; i < n; i++) {
        const statue* s = track_statue_at(i);
        if (squared_distance(s->x, s->z, px, pz) < r2) {
            ed_state.selected_statue = i;
            ed_state.drag_part = 1;
            return;
        }
    }
    // The marker's head, four handle units out along the heading, turns it.
    for (int i = 0; i < n; i++) {
        const statue* s = track_statue_at(i);
        float hx = s->x - 4 * u * std::sin(s->heading);
        float hz = s->z - 4 * u * std::cos(s->heading);
        if (squared_distance(hx, hz, px, pz) < r2) {
            ed_state.selected_statue = i;
            ed_state.drag_part = 2;
            return;
        }
    }
    ed_state.drag_part = 0;
    ed_state.selected_statue = -1;
}

void ed_statue_delete()
{
    if (frozen())
        return;
    float px, pz;
    ed_mouse_world(&px, &pz);
    float r = ed_pick_radius();
    // The starting-gate pieces come first and are never deleted.
    int first = first_editable_statue > 0 ? first_editable_statue : 0;
    for (int i = first; i < track_statues.count; i++) {
        statue* s = track_statue_at(i);
        if (squared_distance(s->x, s->z, px, pz) < r * r) {
            std::free(s->shape);
            truv_array_remove(&track_statues, i);
            objgrid_rebuild();
            mark_modified();
            return;
        }
    }
}

void ed_statue_duplicate()
{
    int i = ed_state.selected_statue;
    if (frozen() || i < 0 || i >= track_statues.count)
        return;
    const statue* s = track_statue_at(i);
    // Copied out first: the list may move when the copy is appended.
    const char* saved[3];
    track_statue_names(s, saved);
    std::string model = loadable_name(saved[0]), texture = loadable_name(saved[1]), shape = loadable_name(saved[2]);
    float height = s->height_above_ground, heading = s->heading;
    float px, pz;
    ed_mouse_world(&px, &pz);
    // Loaded again by name, as a statue of the "statues" file would be.
    track_add_statue(px, height, pz, heading, or_null(model), or_null(texture), or_null(shape));
    objgrid_rebuild();
    mark_modified();
}

void ed_statue_interpolate()
{
    if (frozen())
        return;
    int s = ed_state.selected_statue;
    int n = track_statues.count;
    if (s < 0 || s > n - 3)
        return;
    const statue* first = track_statue_at(s);
    for (int i = s + 1; i < n; i++) {
        const statue* o = track_statue_at(i);
        if (o->model != first->model || o->texture != first->texture) {
            ed_state.status = "Bad match for interpolate!";
            return;
        }
    }
    float x0 = first->x, z0 = first->z;
    float x1 = track_statue_at(n - 1)->x, z1 = track_statue_at(n - 1)->z;
    for (int i = s + 1; i < n - 1; i++) {
        statue* o = track_statue_at(i);
        float f = float(i - s) / float(n - 1 - s);
        o->x = x0 + (x1 - x0) * f;
        o->z = z0 + (z1 - z0) * f;
        o->y = 0;
        track_reseat_statue(o);
        mark_modified();
    }
    objgrid_rebuild();
}
