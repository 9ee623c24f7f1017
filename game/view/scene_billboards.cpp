#include "game/view/scene_billboards.h"

#include "core/gl_caps.h"
#include "game/view/scene_math.h"
#include "track/track_globals.h"
#include "track/track_objects.h"

#include <GL/gl.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <utility>

int scene_billboards_drawn = 0;

namespace {

// The billboard depth key: an offset keeps keys of a track's size positive.
const double KEY_SCALE = 1024.0;
const double KEY_OFFSET = 16777216.0;

// The size of sprite i on screen. A placed billboard shows the width and
// height its file gives. A dirt particle keeps its size in `width`, which
// it grows, and its `height` (1 as reserved) is a width factor, so it
// shows size x factor wide and size tall.
void sprite_size(int i, const billboard* b, float* width, float* height)
{
    if (i < PARTICLE_BILLBOARD_COUNT) {
        *width = b->width * b->height;
        *height = b->width;
    } else {
        *width = b->width;
        *height = b->height;
    }
}

// The sprite's base segment across the view, ends relative to the eye, in
// the ground plane.
void sprite_ends(int i, const float eye[3], const float right[3], float left_end[2], float right_end[2])
{
    const billboard* b = track_billboard_at(i);
    float w, h;
    sprite_size(i, b, &w, &h);
    float half = w * 0.5f;
    left_end[0] = b->x - half * right[0] - eye[0];
    left_end[1] = b->z - half * right[2] - eye[2];
    right_end[0] = b->x + half * right[0] - eye[0];
    right_end[1] = b->z + half * right[2] - eye[2];
}

float cross_xz(const float u[2], const float v[2])
{
    return u[0] * v[1] - u[1] * v[0];
}

// Seen from the eye, the two sprites' angular extents do not overlap, so
// either may be drawn first.
bool separable(int g, int s, const float eye[3], const float right[3])
{
    float gl[2], gr[2], sl[2], sr[2];
    sprite_ends(g, eye, right, gl, gr);
    sprite_ends(s, eye, right, sl, sr);
    return cross_xz(sr, gl) >= 0.0f || cross_xz(gr, sl) >= 0.0f;
}

// The horizontal right vector of the view (zero when looking straight up
// or down).
void view_right(const float m[9], float r[3])
{
    r[0] = m[8];
    r[1] = 0.0f;
    r[2] = -m[2];
    float n = std::sqrt(r[0] * r[0] + r[2] * r[2]);
    if (n > 0.0f) {
        r[0] /= n;
        r[2] /= n;
    }
}

// Pulls same-texture sprites within the lookahead next to each other where
// no sprite between overlaps them on screen.
void regroup(int* list, int count, const float eye[3], const float right[3], int lookahead)
{
    for (int i = 0; i < count; i++) {
        texture_id t = track_billboard_at(list[i])->texture;
        int k = 1;
        while (k < lookahead && i + k < count && track_billboard_at(list[i + k])->texture != t)
            k++;
        if (k >= lookahead || i + k >= count || k == 1)
            continue;
        bool free_path = true;
        for (int j = i + 1; j < i + k && free_path; j++)
            free_path = separable(list[i + k], list[j], eye, right);
        if (!free_path)
            continue;
        int moved = list[i + k];
        std::memmove(list + i + 2, list + i + 1, sizeof(int) * (k - 1));
        list[i + 1] = moved;
    }
}

}  // namespace

void scene_radix_sort(int* list, int* scratch, int count)
{
    int* from = list;
    int* to = scratch;
    for (int shift = 0; shift < 32; shift += 8) {
        int buckets[257] = {0};
        for (int i = 0; i < count; i++)
            buckets[((uint32_t(track_billboard_at(from[i])->sort_key) >> shift) & 255) + 1]++;
        for (int b = 0; b < 256; b++)
            buckets[b + 1] += buckets[b];
        for (int i = 0; i < count; i++)
            to[buckets[(uint32_t(track_billboard_at(from[i])->sort_key) >> shift) & 255]++] = from[i];
        std::swap(from, to);
    }
    // Four passes end where they began, in `list`.
}

int scene_order_billboards(const float eye[3], const float orientation[9], int lookahead)
{
    int n = track_billboards.count;
    // Two entries per billboard: the list (with its -1) and the sort's room.
    int zero = 0;
    while (billboard_order.count < 2 * n + 1)
        if (!truv_array_append(&billboard_order, &zero))
            return 0;
    int* order = static_cast<int*>(billboard_order.data);
    const float back[3] = {orientation[2], orientation[5], orientation[8]};
    long long camera_key = (long long)std::floor(double(scene_dot3(back, eye)) * KEY_SCALE + KEY_OFFSET);
    int count = 0;
    for (int i = 0; i < n; i++) {
        billboard* b = track_billboard_at(i);
        if (!b->texture || !b->a)
            continue;
        const float p[3] = {b->x, b->y, b->z};
        // A particle's key moves it by its width toward the eye, so dirt
        // in front of a board it hits is drawn after it.
        float w, h;
        sprite_size(i, b, &w, &h);
        double e = i < PARTICLE_BILLBOARD_COUNT ? w : 0.0;
        long long key = (long long)std::floor((double(scene_dot3(back, p)) + e) * KEY_SCALE + KEY_OFFSET);
        b->sort_key = int(key);
        if (key < camera_key)
            order[count++] = i;
    }
    scene_radix_sort(order, order + n + 1, count);
    order[count] = -1;
    float right[3];
    view_right(orientation, right);
    if (lookahead > 1 && (right[0] != 0.0f || right[2] != 0.0f))
        regroup(order, count, eye, right, lookahead);
    return count;
}

void scene_draw_billboards(const float m[9])
{
    float r[3];
    view_right(m, r);
    glDisable(GL_CULL_FACE);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glEnable(GL_TEXTURE_2D);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glDepthMask(GL_FALSE);
    const int* order = static_cast<const int*>(billboard_order.data);
    texture_id bound = 0;
    bool open = false;
    for (int k = 0; order[k] != -1; k++) {
        const billboard* b = track_billboard_at(order[k]);
        if (!open || b->texture != bound) {
            if (open)
                glEnd();
            glBindTexture(GL_TEXTURE_2D, b->texture);
            bound = b->texture;
            g_gl_caps.texture_changes++;
            glBegin(GL_QUADS);
            open = true;
        }
        glColor4ub(b->r, b->g, b->b, b->a);
        float width, height;
        sprite_size(order[k], b, &width, &height);
        float w[3] = {r[0] * width * 0.5f, 0.0f, r[2] * width * 0.5f};
        glTexCoord2f(0, 1);
        glVertex3f(b->x - w[0], b->y, b->z - w[2]);
        glTexCoord2f(1, 1);
        glVertex3f(b->x + w[0], b->y, b->z + w[2]);
        glTexCoord2f(1, 0);
        glVertex3f(b->x + w[0], b->y + height, b->z + w[2]);
        glTexCoord2f(0, 0);
        glVertex3f(b->x - w[0], b->y + height, b->z - w[2]);
        scene_billboards_drawn++;
    }
    if (open)
        glEnd();
    glDepthMask(GL_TRUE);
    glEnable(GL_CULL_FACE);
}
