/*
 * Keeps a bucket grid of decal indexes and answers which decals may lie over a rectangle.
 * Inserting and removing turn a decal's rotated box into a range of buckets and also flag the
 * ground textures under it. Each bucket stays sorted, which lets a query join several buckets by
 * merging and drop the decals that sit in more than one. Query results live in the terrain's two
 * merge lists, or are the bucket itself, so the next query or grid change may overwrite them.
 */
#include "track/decal_grid.h"

#include "platform/truv_array.h"
#include "track/ground_dirty.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int GRID = 8;

// Grid column (or row) of a coordinate already scaled to grid units.
inline int grid_cell(float scaled)
{
    float f = std::floor(scaled);
    // Written as a negated test so that NaN also lands in bucket 0; the upper limit is tested
    // before the conversion, so a huge value never reaches int.
    if (!(f > 0.0f))
        return 0;
    return f >= float(GRID - 1) ? GRID - 1 : int(f);
}

// With a world_size of 1024 feet, 300 feet gives 300 / 1024 * 8 = 2.34, so bucket 2.
inline int grid_cell_of(const terrain* t, float feet)
{
    return grid_cell(feet / t->world_size * float(GRID));
}

// The query's far edges are scaled through the reciprocal, as the texture
// areas that ask are laid out; an edge exactly on a bucket border then
// counts the next bucket as touched.
inline int grid_cell_far(const terrain* t, float feet)
{
    float scaled = feet * (1.0f / t->world_size);
    return grid_cell(scaled * float(GRID));
}

struct grid_range {
    int gx0, gz0, gx1, gz1;
};

inline const decal* decal_at(const terrain* t, int index)
{
    return static_cast<const decal*>(truv_array_at(&t->decal_list, index));
}

// Half extents of the turned rectangle: each side's projection on an axis, halved and summed. Size
// 10 and aspect 2 at angle 0 reach 10 feet either way in x and 5 in z. The range comes from the
// record's present values, so removal finds the right buckets only while those are unchanged.
grid_range decal_range(const terrain* t, int index)
{
    const decal* d = decal_at(t, index);
    float s = d->sin_angle;
    float c = d->cos_angle;
    float ex = std::fabs(d->aspect * d->size * c * 0.5f) + std::fabs(d->size * s * 0.5f);
    float ez = std::fabs(d->size * c * 0.5f) + std::fabs(d->aspect * d->size * -s * 0.5f);
    return {grid_cell_of(t, d->x - ex), grid_cell_of(t, d->z - ez), grid_cell_of(t, d->x + ex),
            grid_cell_of(t, d->z + ez)};
}

// The rasteriser divides by both, and a decal with neither size nor aspect
// covers nothing.
inline bool decal_drawable(const decal* d)
{
    return d->size != 0.0f && d->aspect != 0.0f && std::isfinite(d->size) && std::isfinite(d->aspect);
}

inline int32_t* entries(const growable_array* a)
{
    return static_cast<int32_t*>(a->data);
}

// Doubles a full list; false when memory ran out (the list is unchanged).
bool make_room(growable_array* a)
{
    if (a->count < a->capacity)
        return true;
    // Doubling a larger capacity would overflow int.
    if (a->capacity > 0x3fffffff)
        return false;
    int capacity = a->capacity > 0 ? a->capacity * 2 : 16;
    // The result is held apart from a->data, so the old block is not lost when realloc fails.
    void* data = std::realloc(a->data, size_t(capacity) * sizeof(int32_t));
    if (!data)
        return false;
    a->data = data;
    a->capacity = capacity;
    a->element_size = int(sizeof(int32_t));
    return true;
}

// Goes in after all entries that are not greater, which keeps the bucket ascending. If the bucket
// can't grow, it stays as it was.
void bucket_insert(growable_array* bucket, int32_t index)
{
    int32_t* e = entries(bucket);
    int pos = 0;
    while (pos < bucket->count && e[pos] <= index)
        pos++;
    if (!make_room(bucket))
        return;
    // make_room may have moved the block, so the pointer is fetched again.
    e = entries(bucket);
    std::memmove(e + pos + 1, e + pos, size_t(bucket->count - pos) * sizeof(int32_t));
    e[pos] = index;
    bucket->count++;
}

// Removes the first match only; an index that is not in the bucket changes nothing.
void bucket_remove(growable_array* bucket, int32_t index)
{
    int32_t* e = entries(bucket);
    for (int pos = 0; pos < bucket->count; pos++) {
        if (e[pos] != index)
            continue;
        truv_array_remove(bucket, pos);
        return;
    }
}

inline void push(growable_array* out, int32_t value)
{
    if (make_room(out))
        entries(out)[out->count++] = value;
}

// Both inputs ascending; equal heads go out once.
void merge_into(growable_array* out, const growable_array* a, const growable_array* b)
{
    // The output is emptied before the inputs are read, so it must not be one of them. Merging 1,
    // 4 with 4, 9 gives 1, 4, 9.
    out->count = 0;
    const int32_t* ea = entries(a);
    const int32_t* eb = entries(b);
    int ia = 0, ib = 0;
    while (ia < a->count && ib < b->count) {
        if (ea[ia] == eb[ib]) {
            push(out, ea[ia]);
            ia++;
            ib++;
        } else if (ea[ia] < eb[ib]) {
            push(out, ea[ia++]);
        } else {
            push(out, eb[ib++]);
        }
    }
    while (ia < a->count)
        push(out, ea[ia++]);
    while (ib < b->count)
        push(out, eb[ib++]);
}

}  // namespace

void ground_decal_insert(terrain* t, int index)
{
    // Left out before anything is flagged, since such a decal changes no picture.
    if (!decal_drawable(decal_at(t, index)))
        return;
    ground_mark_decal_dirty(t, index);
    grid_range r = decal_range(t, index);
    for (int gz = r.gz0; gz <= r.gz1; gz++)
        for (int gx = r.gx0; gx <= r.gx1; gx++)
            bucket_insert(&t->decal_grid[gz][gx], index);
}

void ground_decal_remove(terrain* t, int index)
{
    ground_mark_decal_dirty(t, index);
    grid_range r = decal_range(t, index);
    for (int gz = r.gz0; gz <= r.gz1; gz++)
        for (int gx = r.gx0; gx <= r.gx1; gx++)
            bucket_remove(&t->decal_grid[gz][gx], index);
}

// Order survives because everything from `first` up moves by the same amount: with first 3 and
// delta 1, a bucket of 1, 3, 5 becomes 1, 4, 6 and index 3 is free for the new decal.
void ground_decal_renumber(terrain* t, int first, int delta)
{
    for (auto& row : t->decal_grid)
        for (growable_array& bucket : row) {
            int32_t* e = entries(&bucket);
            for (int k = 0; k < bucket.count; k++)
                if (e[k] >= first)
                    e[k] += delta;
        }
}

void ground_decal_rebuild(terrain* t)
{
    for (auto& row : t->decal_grid)
        for (growable_array& bucket : row)
            bucket.count = 0;
    if (!t->decal_list.data)
        return;
    for (int i = 0; i < t->decal_list.count; i++)
        ground_decal_insert(t, i);
}

const growable_array* ground_decal_query(terrain* t, float x0, float z0, float x1, float z1)
{
    int gx0 = grid_cell_of(t, x0);
    int gz0 = grid_cell_of(t, z0);
    int gx1 = grid_cell_far(t, x1);
    int gz1 = grid_cell_far(t, z1);
    // One bucket is already sorted, so it is returned directly without a copy.
    if (gx0 == gx1 && gz0 == gz1)
        return &t->decal_grid[gz0][gx0];
    growable_array* merge = t->decal_merge;
    merge[0].count = 0;
    merge[1].count = 0;
    int current = 0;
    for (int gz = gz0; gz <= gz1; gz++)
        for (int gx = gx0; gx <= gx1; gx++) {
            // The two lists swap roles at each step: the result so far and the next bucket are
            // merged into the other list, which then becomes the current one.
            merge_into(&merge[1 - current], &merge[current], &t->decal_grid[gz][gx]);
            current = 1 - current;
        }
    return &merge[current];
}
