// Decal editing: the Decals mode's press, stamping along a stroke with the
// group that follows the current decal, the drawing-order choice for a new
// decal, the group's scale and turn, selection and deletion. Every change
// takes the decal out of the decal grid under its old place and puts it back
// under its new one, so only the ground under changed decals is redrawn.
#include "editor/ed_decal.h"

#include "editor/ed_panel.h"
#include "editor/ed_state.h"
#include "track/decal_grid.h"
#include "track/terrain.h"
#include "track/terrain_query.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

const float PI_F = 3.1415927f;

terrain* decal_terrain()
{
    terrain* t = ed_state.terr;
    return t && t->decal_list.data ? t : nullptr;
}

int decal_count(const terrain* t)
{
    return t->decal_list.count;
}

decal* decal_at(const terrain* t, int i)
{
    return static_cast<decal*>(truv_array_at(&t->decal_list, i));
}

bool valid_decal(const terrain* t, int i)
{
    return i >= 0 && i < decal_count(t);
}

bool alike(const decal& a, const decal& b)
{
    return a.texture == b.texture && a.image == b.image;
}

bool hide_different()
{
    return ed_hide_different_choice.value == 1;
}

// With "Hide different" the tools see only decals alike to the reference
// (none without one).
bool seen(const decal& d, const decal* reference)
{
    if (!hide_different())
        return true;
    return reference && alike(d, *reference);
}

// The handle that turns a decal: 4u from its centre, against its direction.
void marker_head(const decal& d, float* x, float* z)
{
    float u = ed_handle_unit();
    *x = d.x - 4.0f * u * d.sin_angle;
    *z = d.z - 4.0f * u * d.cos_angle;
}

float distance2(float ax, float az, float bx, float bz)
{
    return (ax - bx) * (ax - bx) + (az - bz) * (az - bz);
}

void set_angle(decal* d, float angle)
{
    d->angle = angle;
    d->sin_angle = std::sin(angle);
    d->cos_angle = std::cos(angle);
}

float random_angle()
{
    return float(ed_rand15()) * 3.0518509e-05f * 6.2831855f - 3.1415927f;
}

float wrap_angle(float a)
{
    if (a >= -PI_F && a <= PI_F)
        return a;
    float f = (a + PI_F) / (2.0f * PI_F);
    return (f - std::floor(f)) * (2.0f * PI_F) - PI_F;
}

int* selection_data()
{
    return static_cast<int*>(ed_state.decal_selection.data);
}

int selection_find(int index)
{
    for (int k = 0; k < ed_state.decal_selection.count; k++)
        if (selection_data()[k] == index)
            return k;
    return -1;
}

void selection_clear()
{
    ed_state.decal_selection.count = 0;
}

// Puts a copy of the decal at index i of the list, later ones moving up a
// place, and keeps the current decal, the selection and the grid in step.
bool insert_decal(terrain* t, int i, const decal& d)
{
    growable_array* list = &t->decal_list;
    if (!truv_array_append(list, &d))
        return false;
    decal* base = decal_at(t, 0);
    std::memmove(base + i + 1, base + i, size_t(list->count - 1 - i) * sizeof(decal));
    base[i] = d;
    if (i <= ed_state.selected_decal)
        ed_state.selected_decal++;
    for (int k = 0; k < ed_state.decal_selection.count; k++)
        if (selection_data()[k] >= i)
            selection_data()[k]++;
    ground_decal_renumber(t, i, +1);
    ground_decal_insert(t, i);
    return true;
}

// Takes decal i out of the selection, the grid and the list.
void delete_decal(terrain* t, int i)
{
    for (int k = ed_state.decal_selection.count - 1; k >= 0; k--)
        if (selection_data()[k] == i)
            truv_array_remove(&ed_state.decal_selection, k);
    ground_decal_remove(t, i);
    truv_array_remove(&t->decal_list, i);
    for (int k = 0; k < ed_state.decal_selection.count; k++)
        if (selection_data()[k] > i)
            selection_data()[k]--;
    ground_decal_renumber(t, i, -1);
    if (ed_state.selected_decal > i)
        ed_state.selected_decal--;
    else if (ed_state.selected_decal == i)
        ed_state.selected_decal = -1;
}

// Where the new decal stands and which way it points.
void place_stamp(const terrain* t, const decal& c, int step, float px, float pz, decal* out)
{
    float spacing = float(ed_decal_spacing_slider.value);
    float x = px, z = pz;
    if (step) {
        float len = std::sqrt(distance2(px, pz, c.x, c.z));
        x = c.x + (px - c.x) / len * spacing * c.size;
        z = c.z + (pz - c.z) / len * spacing * c.size;
    }
    float angle = c.angle;
    switch (ed_orientation_choice.value) {
    case ED_ORIENT_RANDOM: angle = random_angle(); break;
    case ED_ORIENT_FLOW: angle = std::atan2(c.x - px, c.z - pz); break;
    case ED_ORIENT_FLOW2: {
        // Each decal spans from the previous one's front joint toward the
        // mouse, so a chain of them bends smoothly.
        float half = 0.5f * spacing * c.size;
        float jx = c.x - half * c.sin_angle, jz = c.z - half * c.cos_angle;
        angle = std::atan2(jx - px, jz - pz);
        float s = std::sin(angle), co = std::cos(angle);
        if (step) {
            x = jx - half * s;
            z = jz - half * co;
        } else {
            x = px + half * s;
            z = pz + half * co;
        }
        break;
    }
    case ED_ORIENT_UPHILL: {
        float n[3];
        terrain_normal_at(t, x, z, n);
        float len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        float nx = len > 0 ? n[0] / len : 0.0f, nz = len > 0 ? n[2] / len : 0.0f;
        if (nx * nx + nz * nz < 0.0009765625f)
            angle = random_angle();  // nearly level: no downhill to follow
        else
            angle = std::atan2(nx, nz);
        break;
    }
    default: break;
    }
    *out = c;
    out->x = x;
    out->z = z;
    set_angle(out, angle);
}

}  // namespace

void ed_decal_press()
{
    terrain* t = decal_terrain();
    if (!t)
        return;
    float px, pz;
    ed_mouse_world(&px, &pz);
    float r = ed_pick_radius();
    int current = ed_state.selected_decal;
    decal reference{};
    const decal* ref = nullptr;
    if (valid_decal(t, current)) {
        reference = *decal_at(t, current);
        ref = &reference;
    }
    for (int pass = 0; pass < 2; pass++)
        for (int i = 0; i < decal_count(t); i++) {
            const decal& d = *decal_at(t, i);
            if (!seen(d, ref))
                continue;
            float x = d.x, z = d.z;
            if (pass == 1)
                marker_head(d, &x, &z);
            if (distance2(x, z, px, pz) >= r * r)
                continue;
            if (i != current)
                selection_clear();
            ed_state.selected_decal = i;
            ed_state.drag_part = pass == 0 ? 1 : 2;
            return;
        }
    ed_state.drag_part = 0;
    ed_decal_stamp(0);
}

void ed_decal_stamp(int step)
{
    terrain* t = decal_terrain();
    if (!t || !valid_decal(t, ed_state.selected_decal))
        return;
    const decal old = *decal_at(t, ed_state.selected_decal);
    float px, pz;
    ed_mouse_world(&px, &pz);
    // A step toward the mouse needs a direction: with the mouse on the
    // current decal there is none, and nothing is placed.
    if (step && !(distance2(px, pz, old.x, old.z) > 0.0f))
        return;
    decal fresh;
    place_stamp(t, old, step, px, pz, &fresh);
    int i = ed_decal_level_index(ed_state.selected_decal);
    if (!insert_decal(t, i, fresh))
        return;
    ed_state.selected_decal = i;

    // The group follows: a copy of each selected decal, which the selection
    // then holds instead of the original.
    for (int k = 0; k < ed_state.decal_selection.count; k++) {
        int e = selection_data()[k];
        if (!valid_decal(t, e))
            continue;
        decal copy = *decal_at(t, e);
        int j = ed_decal_level_index(e);
        if (insert_decal(t, j, copy))
            selection_data()[k] = j;
    }
    const decal now = *decal_at(t, ed_state.selected_decal);
    ed_decal_group_transform(&old, &now, 1.0f);
}

int ed_decal_level_index(int reference)
{
    terrain* t = decal_terrain();
    if (!t)
        return 0;
    int count = decal_count(t);
    int level = ed_level_choice.value;
    if (level == ED_LEVEL_BOTTOM)
        return 0;
    if (level == ED_LEVEL_TOP || !valid_decal(t, reference))
        return count;
    const decal& c = *decal_at(t, reference);
    if (level == ED_LEVEL_UNDER_CURRENT) {
        int k = reference;
        while (k > 0 && alike(*decal_at(t, k - 1), c))
            k--;
        return k;
    }
    int k = reference + 1;
    while (k < count && alike(*decal_at(t, k), c))
        k++;
    return k;
}

void ed_decal_group_transform(const decal* old_ref, const decal* new_ref, float factor)
{
    terrain* t = decal_terrain();
    if (!t || !old_ref || !new_ref)
        return;
    const decal o = *old_ref, n = *new_ref;
    float turn = n.angle - o.angle;
    float co = std::cos(turn) * factor, sn = std::sin(turn) * factor;
    for (int k = 0; k < ed_state.decal_selection.count; k++) {
        int e = selection_data()[k];
        if (!valid_decal(t, e))
            continue;
        ground_decal_remove(t, e);
        decal* d = decal_at(t, e);
        float lx = d->x - o.x, lz = d->z - o.z, la = d->angle - o.angle;
        d->x = n.x + lx * co + lz * sn;
        d->z = n.z - lx * sn + lz * co;
        set_angle(d, wrap_angle(n.angle + la));
        ground_decal_insert(t, e);
    }
}

void ed_decal_select(int toggle, float radius)
{
    terrain* t = decal_terrain();
    if (!t)
        return;
    float px, pz;
    ed_mouse_world(&px, &pz);
    float p = std::fmax(ed_pick_radius(), radius);
    int current = ed_state.selected_decal;
    const decal* ref = valid_decal(t, current) ? decal_at(t, current) : nullptr;
    for (int i = 0; i < decal_count(t); i++) {
        if (i == current)
            continue;
        const decal& d = *decal_at(t, i);
        if (!seen(d, ref))
            continue;
        float hx, hz;
        marker_head(d, &hx, &hz);
        if (distance2(d.x, d.z, px, pz) >= p * p && distance2(hx, hz, px, pz) >= p * p)
            continue;
        int k = selection_find(i);
        if (k < 0)
            truv_array_append(&ed_state.decal_selection, &i);
        else if (toggle == 1)
            truv_array_remove(&ed_state.decal_selection, k);
    }
}

void ed_decal_delete(float radius)
{
    terrain* t = decal_terrain();
    if (!t)
        return;
    float px, pz;
    ed_mouse_world(&px, &pz);
    if (radius == 0.0f)
        radius = ed_pick_radius();
    decal kept{};
    const decal* ref = nullptr;
    if (valid_decal(t, ed_state.selected_decal)) {
        kept = *decal_at(t, ed_state.selected_decal);
        ref = &kept;
    }
    for (int i = 0; i < decal_count(t);) {
        const decal& d = *decal_at(t, i);
        if (seen(d, ref) && distance2(d.x, d.z, px, pz) < radius * radius)
            delete_decal(t, i);
        else
            i++;
    }
    if (ed_state.selected_decal != -1)
        return;
    selection_clear();
    for (int i = decal_count(t) - 1; i >= 0; i--)
        if (ref && alike(*decal_at(t, i), kept)) {
            ed_state.selected_decal = i;
            return;
        }
}

int ed_rand15()
{
    return std::rand() & 0x7fff;
}
