/*
 * Turns text model files into chains of meshes and keeps them in a cache keyed by name. A request
 * through model_get first searches g_models; on a miss model_load parses the stream,
 * model_read_body fills one block per mesh and derives tangents, bounding sphere and display list,
 * and model_attach_lods hangs the distance levels on the new entry. Two links result: next joins
 * the meshes of one model, next_lod joins the first meshes of its levels. The cache owns all of
 * it, and callers borrow pointers. To drop stale models, change model_generation, fetch again what
 * is still needed, then call model_purge.
 */
#include "core/model.h"

#include "core/fs_index.h"
#include "core/fs_stream.h"
#include "core/game_globals.h"
#include "core/gl_caps.h"
#include "core/mem.h"
#include "core/model_draw.h"
#include "core/msg.h"
#include "core/shader.h"
#include "platform/truv_array.h"

#include <GL/gl.h>
#include <strings.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

// The stamp model_get puts on each model it hands out. A model stamped 0 is exempt from
// model_purge until it is fetched again under another number.
int model_generation = 0;

namespace {

growable_array g_models;  // of model*, the first mesh of each cached model

// Far beyond any mesh the game draws; a larger count in a file is damage, and
// must not turn into a huge allocation or an overflowing size.
const int MODEL_MAX_VERTICES = 1 << 20;
const int MODEL_MAX_TRIANGLES = 1 << 20;

// Mirrors the order of the seven values in front of each mesh of a "ZM" file; files without that
// mark supply just the two counts.
struct mesh_header {
    float shininess, alpha, r, g, b;
    int vertex_count, triangle_count;
};

// Allocates one mesh block for the header's counts and points its arrays into
// it; null for counts out of range.
model* model_alloc(const mesh_header& h, int bone_count, const char* path)
{
    // Must come before the size arithmetic: a negative count would become a huge size_t, and
    // mem_alloc ends the program on a bad size, whereas a damaged file should merely fail to load.
    if (h.vertex_count < 0 || h.vertex_count > MODEL_MAX_VERTICES || h.triangle_count < 0 ||
        h.triangle_count > MODEL_MAX_TRIANGLES || bone_count < 0 || bone_count > SHADER_MAX_BONES)
        return nullptr;
    size_t v = (size_t)h.vertex_count, t = (size_t)h.triangle_count;
    // Skinned meshes hold positions, normals and tangents twice, the second half starting at index
    // vertex_count. For 100 vertices and 50 triangles that makes 1800 + 200 + 400 = 2400 floats
    // and 400 + 150 = 550 ints; without bones it is 1100 and 150.
    size_t halves = bone_count > 0 ? 2 : 1;
    size_t floats = v * 3 * halves * 3 + v * 2 + (bone_count > 0 ? v * 4 : 0);
    size_t ints = (bone_count > 0 ? v * 4 : 0) + t * 3;
    size_t name_length = std::strlen(path);
    size_t size = sizeof(model) + floats * sizeof(float) + ints * sizeof(int) + name_length + 1;
    // The cast to int holds because of the limits above: a skinned mesh at both maxima takes 31 *
    // 4 * 2^20 bytes, 124 MiB, plus the struct and the name.
    model* m = static_cast<model*>(mem_alloc((int)size));
    // Clears the struct alone, which leaves the links, display_list and, for meshes without bones,
    // weights and bone_indices at null or 0. The arrays stay uninitialised until model_read_body
    // fills them.
    std::memset(m, 0, sizeof(model));
    // Floats come first, then ints, then the name's bytes, so no section needs padding for
    // alignment. Everything lives in this block, and a single free() releases it.
    float* f = reinterpret_cast<float*>(m + 1);
    m->positions = f;
    f += v * 3 * halves;
    m->normals = f;
    f += v * 3 * halves;
    m->tangents = f;
    f += v * 3 * halves;
    m->texcoords = f;
    f += v * 2;
    if (bone_count > 0) {
        m->weights = f;
        f += v * 4;
    }
    int* n = reinterpret_cast<int*>(f);
    if (bone_count > 0) {
        m->bone_indices = n;
        n += v * 4;
    }
    m->triangles = n;
    n += t * 3;
    m->name = reinterpret_cast<char*>(n);
    std::memcpy(m->name, path, name_length + 1);

    m->vertex_count = h.vertex_count;
    m->triangle_count = h.triangle_count;
    m->bone_count = bone_count;
    m->shininess = h.shininess;
    m->color[0] = h.r;
    m->color[1] = h.g;
    m->color[2] = h.b;
    // The file's alpha counts only with a negative shininess: 32 with alpha 0.5 comes out opaque.
    m->color[3] = h.shininess >= 0.0f ? 1.0f : h.alpha;
    m->env_pass = h.shininess == MODEL_SHININESS_ENV ? 1 : 0;
    return m;
}

// Keeps the four strongest influences: each new bone takes the weakest slot.
void model_add_weights(model* m, int vertex, const float* bone_weights, int* warned)
{
    float* w = &m->weights[vertex * 4];
    int* idx = &m->bone_indices[vertex * 4];
    for (int k = 0; k < 4; k++) {
        w[k] = 0.0f;
        idx[k] = 0;
    }
    for (int l = 0; l < m->bone_count; l++) {
        // Written as a negated test so that a NaN is skipped along with zero and negative weights.
        if (!(bone_weights[l] > 0.0f))
            continue;
        int slot = 0;
        for (int k = 1; k < 4; k++)
            if (w[k] < w[slot])
                slot = k;
        // If even the weakest slot is taken, all four are. The flag belongs to the caller and
        // spans the whole mesh, so a bad rig gives one message, not one per vertex.
        if (w[slot] != 0.0f && !*warned) {
            msg_printf("Warning: vertex with more than 4 bone influences in '%.900s'", m->name);
            *warned = 1;
        }
        w[slot] = bone_weights[l];
        idx[slot] = l;
    }
    // Scales the kept weights to a sum of 1: 0.6 and 0.2 become 0.75 and 0.25. A vertex without
    // any weight gets four quarters, all on index 0, and so follows bone 0 entirely.
    float sum = w[0] + w[1] + w[2] + w[3];
    if (sum == 0.0f) {
        for (int k = 0; k < 4; k++)
            w[k] = 0.25f;
    } else {
        for (int k = 0; k < 4; k++)
            w[k] /= sum;
    }
}

// The vertices and triangles after a header; null (block released) when any
// value is missing or a triangle names a vertex the mesh does not have.
model* model_read_body(stream* s, const char* path, int bone_count, const mesh_header& h)
{
    model* m = model_alloc(h, bone_count, path);
    if (!m)
        return nullptr;
    int v_count = m->vertex_count;
    int warned = 0;
    float bone_weights[SHADER_MAX_BONES];
    for (int i = 0; i < v_count; i++) {
        float* p = &m->positions[i * 3];
        float* n = &m->normals[i * 3];
        float* t = &m->texcoords[i * 2];
        if (fs_scanf(s, "%f %f %f %f %f %f %f %f", &p[0], &p[1], &p[2], &n[0], &n[1], &n[2], &t[0], &t[1]) != 8) {
            std::free(m);
            return nullptr;
        }
        // Flips the vertical texture coordinate, so 0.25 in the file is stored as 0.75.
        t[1] = 1.0f - t[1];
        if (bone_count > 0) {
            // The file lists one weight for every bone after each vertex, zeros included, so all
            // must be read to stay in step with the stream.
            for (int l = 0; l < bone_count; l++) {
                if (fs_scanf(s, "%f", &bone_weights[l]) != 1) {
                    std::free(m);
                    return nullptr;
                }
            }
            model_add_weights(m, i, bone_weights, &warned);
            // Starts the second half as a copy of the values just read; the tangents get theirs at
            // the end of model_compute_tangents.
            std::memcpy(&m->positions[(v_count + i) * 3], p, 3 * sizeof(float));
            std::memcpy(&m->normals[(v_count + i) * 3], n, 3 * sizeof(float));
        }
    }
    for (int i = 0; i < m->triangle_count; i++) {
        int* tri = &m->triangles[i * 3];
        // The tangent code indexes the vertex arrays with these numbers unchecked, so a bad index
        // has to be refused here. A mesh with no vertices can therefore have no triangles.
        if (fs_scanf(s, "%d %d %d", &tri[0], &tri[1], &tri[2]) != 3 || tri[0] < 0 || tri[0] >= v_count || tri[1] < 0 ||
            tri[1] >= v_count || tri[2] < 0 || tri[2] >= v_count) {
            std::free(m);
            return nullptr;
        }
    }
    // The derived data must be ready before the list is compiled: OpenGL reads vertex arrays at
    // compile time, and later changes to them do not reach the list.
    model_compute_tangents(m);
    model_compute_bound(m);
    // With shaders off, skinned meshes and those with negative shininess get no list.
    if (g_settings.shaders_on || (m->bone_count == 0 && m->shininess >= 0.0f)) {
        // Before the GL context exists (tools, tests) there is no list to
        // fill; such a mesh is drawn directly.
        GLuint list = g_gl_caps.major_version > 0 ? glGenLists(1) : 0;
        if (list) {
            glNewList(list, GL_COMPILE);
            model_draw_arrays(m);
            glEndList();
            m->display_list = list;
        }
    }
    return m;
}

// Looks for an exact match through the whole cache before accepting one that differs in case, so
// two cached names differing only in case each find their own entry. Levels of detail are not
// entries here.
model* model_find_cached(const char* name)
{
    for (int i = 0; i < g_models.count; i++) {
        model* m = *static_cast<model**>(truv_array_at(&g_models, i));
        if (std::strcmp(m->name, name) == 0)
            return m;
    }
    for (int i = 0; i < g_models.count; i++) {
        model* m = *static_cast<model**>(truv_array_at(&g_models, i));
        if (strcasecmp(m->name, name) == 0) {
            msg_printf("Warning: case mismatch on '%.900s'", name);
            return m;
        }
    }
    return nullptr;
}

// The "_lod<n>" siblings of an "@" name, loaded and placed by distance.
void model_attach_lods(model* base, const char* name)
{
    if (name[0] != '@')
        return;
    // "@models/tree.txt" gives the stem "models/tree_lod", which is compared with listed names
    // that carry no "@".
    std::string stem(name + 1);
    size_t dot = stem.rfind('.');
    if (dot == std::string::npos)
        return;
    stem = stem.substr(0, dot) + "_lod";
    const char* const* names = fs_list_names();
    for (int i = 0; names && names[i]; i++) {
        const char* candidate = names[i];
        if (std::strncmp(candidate, stem.c_str(), stem.size()) != 0)
            continue;
        const char* number = candidate + stem.size();
        char* end = nullptr;
        // Reads the level number behind the stem and ignores what follows it; names with no finite
        // number there are passed over.
        double n = std::strtod(number, &end);
        if (end == number || !std::isfinite(n))
            continue;
        std::string path = std::string("@") + candidate;
        if (path.size() > 3 && path.compare(path.size() - 3, 3, ".gz") == 0)
            path.resize(path.size() - 3);
        // Uses model_load, not model_get, so a level never becomes a cache entry nor searches for
        // levels of its own. It is reached and freed through the base model.
        model* level = model_load(path.c_str());
        if (!level)
            continue;
        // The number is an exponent: level 3 gets distance 8, level 4 gets 16.
        level->lod_distance = (float)std::pow(2.0, n);
        level->next_lod = nullptr;
        // Inserts in ascending distance, whatever order the names arrive in. The base stays at the
        // head because the comparison starts with its successor.
        model* prev = base;
        while (prev->next_lod && prev->next_lod->lod_distance < level->lod_distance)
            prev = prev->next_lod;
        level->next_lod = prev->next_lod;
        prev->next_lod = level;
    }
}

}  // namespace

// Returns null at the end of the stream as well as for a malformed mesh; model_load ends the chain
// on either and keeps the meshes already read.
model* model_read_mesh(stream* s, const char* path, int bone_count)
{
    mesh_header h;
    if (fs_scanf(s, "%f %f %f %f %f %d %d", &h.shininess, &h.alpha, &h.r, &h.g, &h.b, &h.vertex_count,
                 &h.triangle_count) != 7)
        return nullptr;
    return model_read_body(s, path, bone_count, h);
}

// Accepts files marked "ZM1" or "ZM2", the latter with a bone count and skeleton name, and
// unmarked files holding a single mesh. The caller owns the returned chain, which is not yet in
// the cache.
model* model_load(const char* path)
{
    stream* s = fs_open(path, "rb");
    if (!s)
        return nullptr;
    model* first = nullptr;
    int version = 0;
    // The unmarked branch relies on a failed match leaving the leading count unread.
    if (fs_scanf(s, "ZM%d", &version) == 1) {
        int bone_count = 0;
        char skeleton[1024];
        bool ok = version == 1 || version == 2;
        // More bones than the skinning shaders hold is a broken rig, not one
        // to draw with some bones missing.
        if (version == 2)
            ok = fs_scanf(s, "%d %1023s", &bone_count, skeleton) == 2 && bone_count >= 0 &&
                 bone_count <= SHADER_MAX_BONES;
        if (ok) {
            model* last = nullptr;
            while (model* mesh = model_read_mesh(s, path, bone_count)) {
                if (last)
                    last->next = mesh;
                else
                    first = mesh;
                last = mesh;
                // Collects the flag on the first mesh, which lets model_has_env_pass answer for
                // the whole model without walking the chain.
                first->env_pass |= mesh->env_pass;
            }
        }
    } else {
        // Unmarked files carry no material, so the mesh gets shininess 32 and opaque white.
        mesh_header h = {32.0f, 1.0f, 1.0f, 1.0f, 1.0f, 0, 0};
        if (fs_scanf(s, "%d %d", &h.vertex_count, &h.triangle_count) == 2)
            first = model_read_body(s, path, 0, h);
    }
    fs_close(s);
    return first;
}

// Centres the sphere on the middle of the bounding box and takes the farthest vertex as radius.
// Vertices at (0,0,0) and (2,0,0) give centre (1,0,0) and radius 1.002. Only the first half of a
// skinned mesh's positions is measured; a mesh without vertices gets all zeros.
void model_compute_bound(model* m)
{
    m->bound[0] = m->bound[1] = m->bound[2] = m->bound[3] = 0.0f;
    if (m->vertex_count < 1)
        return;
    const float* p = m->positions;
    float lo[3] = {p[0], p[1], p[2]}, hi[3] = {p[0], p[1], p[2]};
    for (int i = 1; i < m->vertex_count; i++) {
        for (int k = 0; k < 3; k++) {
            lo[k] = std::min(lo[k], p[i * 3 + k]);
            hi[k] = std::max(hi[k], p[i * 3 + k]);
        }
    }
    double c[3], r2 = 0.0;
    for (int k = 0; k < 3; k++)
        c[k] = 0.5 * (double(lo[k]) + double(hi[k]));
    for (int i = 0; i < m->vertex_count; i++) {
        double d2 = 0.0;
        for (int k = 0; k < 3; k++)
            d2 += (p[i * 3 + k] - c[k]) * (p[i * 3 + k] - c[k]);
        r2 = std::max(r2, d2);
    }
    for (int k = 0; k < 3; k++)
        m->bound[k] = float(c[k]);
    // A little over, so that rounding never leaves a vertex outside; a
    // mesh of one point still gets a sphere.
    m->bound[3] = float(std::sqrt(r2) * 1.001 + 1e-3);
}

// Solves each triangle's edges against its texture coordinates for the direction in which the
// first coordinate grows, sums that over the triangles sharing a vertex, and normalises the sums.
// Positions, texcoords and checked triangle indices must already be in place.
void model_compute_tangents(model* m)
{
    const float tiny = 1.0f / 1048576.0f;  // 2^-20
    int v_count = m->vertex_count;
    std::memset(m->tangents, 0, sizeof(float) * 3 * (size_t)v_count);
    for (int i = 0; i < m->triangle_count; i++) {
        const int* tri = &m->triangles[i * 3];
        const float* p0 = &m->positions[tri[0] * 3];
        const float* p1 = &m->positions[tri[1] * 3];
        const float* p2 = &m->positions[tri[2] * 3];
        const float* t0 = &m->texcoords[tri[0] * 2];
        const float* t1 = &m->texcoords[tri[1] * 2];
        const float* t2 = &m->texcoords[tri[2] * 2];
        float e1[3] = {p1[0] - p0[0], p1[1] - p0[1], p1[2] - p0[2]};
        float e2[3] = {p2[0] - p0[0], p2[1] - p0[1], p2[2] - p0[2]};
        float ds1 = t1[0] - t0[0], dt1 = t1[1] - t0[1];
        float ds2 = t2[0] - t0[0], dt2 = t2[1] - t0[1];
        float det = ds1 * dt2 - ds2 * dt1;
        float tan[3];
        // Below this the texture mapping is close to degenerate and the division would blow up.
        if (std::fabs(det) >= tiny) {
            float b[3];
            for (int k = 0; k < 3; k++) {
                tan[k] = (e1[k] * dt2 - e2[k] * dt1) / det;
                b[k] = (e2[k] * ds1 - e1[k] * ds2) / det;
            }
            float txb[3] = {tan[1] * b[2] - tan[2] * b[1], tan[2] * b[0] - tan[0] * b[2],
                            tan[0] * b[1] - tan[1] * b[0]};
            float n[3] = {e2[1] * e1[2] - e2[2] * e1[1], e2[2] * e1[0] - e2[0] * e1[2], e2[0] * e1[1] - e2[1] * e1[0]};
            // Turns the tangent round where the mapping is mirrored. For corners (0,0,0), (1,0,0),
            // (0,1,0) with coordinates (0,0), (1,0), (0,1) the tangent is +x and stays; with
            // (-1,0) at the second corner it comes out as -x and is flipped to +x.
            if (txb[0] * n[0] + txb[1] * n[1] + txb[2] * n[2] >= 0.0f)
                for (int k = 0; k < 3; k++)
                    tan[k] = -tan[k];
        } else {
            // Falls back to the longer edge, shrunk to length 2^-20: enough to give a direction
            // when nothing else contributes, too little to noticeably tilt a sum of ordinary
            // tangents.
            float l1 = std::sqrt(e1[0] * e1[0] + e1[1] * e1[1] + e1[2] * e1[2]);
            float l2 = std::sqrt(e2[0] * e2[0] + e2[1] * e2[1] + e2[2] * e2[2]);
            const float* e = l1 > l2 ? e1 : e2;
            float l = l1 > l2 ? l1 : l2;
            if (l > 0.0f) {
                for (int k = 0; k < 3; k++)
                    tan[k] = e[k] / l * tiny;
            } else {
                tan[0] = tiny;
                tan[1] = tan[2] = 0.0f;
            }
        }
        for (int c = 0; c < 3; c++)
            for (int k = 0; k < 3; k++)
                m->tangents[tri[c] * 3 + k] += tan[k];
    }
    for (int i = 0; i < v_count; i++) {
        float* t = &m->tangents[i * 3];
        float l = std::sqrt(t[0] * t[0] + t[1] * t[1] + t[2] * t[2]);
        if (l > 0.0f) {
            t[0] /= l;
            t[1] /= l;
            t[2] /= l;
        } else {
            // A vertex no triangle uses: any unit vector serves.
            t[0] = 1.0f;
            t[1] = t[2] = 0.0f;
        }
    }
    if (m->bone_count > 0)
        std::memcpy(&m->tangents[v_count * 3], m->tangents, sizeof(float) * 3 * (size_t)v_count);
}

// Returns a pointer the cache keeps owning, or null when loading fails. Failures are not
// remembered, so the next request tries the file again.
model* model_get(const char* name)
{
    // The array is set up on first use, and again after model_free_all has emptied it.
    if (!g_models.data && !truv_array_init(&g_models, sizeof(model*)))
        return nullptr;
    if (model* m = model_find_cached(name)) {
        // Renewing the stamp on a hit is what carries a model still in use through the next purge.
        m->generation = model_generation;
        return m;
    }
    model* m = model_load(name);
    if (!m)
        return nullptr;
    m->next_lod = nullptr;
    m->lod_distance = 0.0f;
    m->generation = model_generation;
    truv_array_append(&g_models, &m);
    model_attach_lods(m, name);
    return m;
}

// The string lies inside the mesh block and goes away with it.
const char* model_name(const model* m)
{
    return m->name;
}

// Expects the first mesh of a model, where model_load gathers the flag; with reflections switched
// off the answer is 0.
int model_has_env_pass(const model* m)
{
    return g_settings.reflections && m->env_pass ? 1 : 0;
}

void model_free_meshes(model* mesh)
{
    while (mesh) {
        model* next = mesh->next;
        // A mesh drawn directly has list 0, so no GL call is made for it.
        if (mesh->display_list)
            glDeleteLists(mesh->display_list, 1);
        std::free(mesh);
        mesh = next;
    }
}

void model_free_lods(model* m)
{
    while (m) {
        // The link sits in the first mesh of the level, so it must be read before that mesh is
        // freed.
        model* next = m->next_lod;
        model_free_meshes(m);
        m = next;
    }
}

// Frees the models not fetched in the current generation, levels included: at generation 5 a stamp
// of 4 goes, 5 and 0 stay. Pointers to the freed models become invalid.
void model_purge()
{
    // Runs backwards so that removing an entry cannot make the loop skip one it has yet to visit.
    for (int i = g_models.count - 1; i >= 0; i--) {
        model* m = *static_cast<model**>(truv_array_at(&g_models, i));
        if (m->generation == 0 || m->generation == model_generation)
            continue;
        if (g_settings.verbose)
            msg_printf("deleting model %.900s", m->name);
        model_free_lods(m);
        truv_array_remove(&g_models, i);
    }
}

// Releases every model whatever its stamp, so no pointer from model_get may be used afterwards.
// Display lists are deleted on the way, which needs the GL context still alive if any were made.
void model_free_all()
{
    for (int i = 0; i < g_models.count; i++)
        model_free_lods(*static_cast<model**>(truv_array_at(&g_models, i)));
    truv_array_free(&g_models);
    // Leaves data null, which model_get takes as the sign to initialise the array anew.
    g_models = growable_array{};
}
