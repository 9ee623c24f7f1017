/*
 * Each draw call picks one level of detail, derives the view planes from the current GL matrices
 * and walks that level's meshes: material, skinning when bones are given, sphere test, then the
 * drawing itself. The matrices must therefore be loaded before the call, for culling as well as
 * for drawing. The lit pass and the environment pass share one mesh chain and tell their meshes
 * apart by shininess. Skinning and environment coordinates are written into the mesh's own arrays,
 * so a mesh used by several objects holds the result of the last one drawn.
 */
#include "core/model_draw.h"

#include "core/core_hooks.h"
#include "core/fs_stream.h"
#include "core/game_globals.h"
#include "core/gl_caps.h"
#include "core/model.h"
#include "core/shader.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <cmath>

namespace {

const float DEFAULT_GLOBAL_AMBIENT[3] = {0.2f, 0.2f, 0.2f};
const float DEFAULT_AMBIENT[3] = {0.5f, 0.5f, 0.5f};

const float PI = 3.14159265358979323846f;

// A zero vector stays zero instead of being divided by its length.
void normalise(float* v)
{
    float l = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    if (l > 0.0f) {
        v[0] /= l;
        v[1] /= l;
        v[2] /= l;
    }
}

// d·M with M row-major: the row vector times the matrix.
void row_times(const float* d, const float* m, float* out)
{
    out[0] = d[0] * m[0] + d[1] * m[3] + d[2] * m[6];
    out[1] = d[0] * m[1] + d[1] * m[4] + d[2] * m[7];
    out[2] = d[0] * m[2] + d[1] * m[5] + d[2] * m[8];
}

// M·d with M row-major.
void matrix_times(const float* m, const float* d, float* out)
{
    out[0] = m[0] * d[0] + m[1] * d[1] + m[2] * d[2];
    out[1] = m[3] * d[0] + m[4] * d[1] + m[5] * d[2];
    out[2] = m[6] * d[0] + m[7] * d[1] + m[8] * d[2];
}

// A display list wins over the immediate mode setting. The counters grow here, so a mesh culled by
// its sphere is not counted.
void count_and_draw(model* mesh)
{
    model_vertices_drawn += mesh->vertex_count;
    model_triangles_drawn += mesh->triangle_count;
    if (mesh->display_list)
        glCallList(mesh->display_list);
    else if (g_settings.immediate_mode)
        model_draw_immediate(mesh);
    else
        model_draw_arrays(mesh);
}

// The six planes of the view volume in the current model's coordinates
// (rows of projection x model-view, taken as GL clips): a point p is inside
// where every plane gives a·p + d >= 0.
struct view_planes {
    double plane[6][4];
};

// A point is inside when its clip coordinates satisfy -w <= x <= w, and likewise for y and z. Each
// of these six conditions is the last row of the combined matrix plus or minus another row. With
// two identity matrices the first two planes are x + 1 >= 0 and 1 - x >= 0. One result serves a
// whole mesh chain, as the matrices do not change within it.
view_planes current_view_planes()
{
    float mv[16], pr[16];
    glGetFloatv(GL_MODELVIEW_MATRIX, mv);
    glGetFloatv(GL_PROJECTION_MATRIX, pr);
    double c[4][4];  // c[row][column] of pr·mv; GL matrices are column-major
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++) {
            double sum = 0.0;
            // Column-major storage puts row i, column k of the projection at k * 4 + i, and row k,
            // column j of the model-view at j * 4 + k.
            for (int k = 0; k < 4; k++)
                sum += double(pr[k * 4 + i]) * mv[j * 4 + k];
            c[i][j] = sum;
        }
    view_planes v;
    for (int axis = 0; axis < 3; axis++)
        for (int j = 0; j < 4; j++) {
            v.plane[axis * 2][j] = c[3][j] + c[axis][j];
            v.plane[axis * 2 + 1][j] = c[3][j] - c[axis][j];
        }
    return v;
}

// A mesh whose bounding sphere lies wholly beyond one plane of the view
// would be clipped away whole: sending it would only cost the driver its
// vertices.
bool outside_view(const model* mesh, const view_planes& v)
{
    const float* b = mesh->bound;
    // Without a bound nothing can be ruled out, so the mesh is drawn.
    if (!(b[3] > 0.0f))
        return false;
    for (const double* p : v.plane) {
        // The planes are not of unit length, so the radius is scaled by the normal's length
        // instead. For the plane 2x + 4 >= 0 and a centre at x = -4, radius 1 gives -8 + 4 + 2 =
        // -2, outside, and radius 3 gives 2, kept. A sphere near a corner can pass all six tests
        // and still be out of sight; it is then merely drawn.
        double n = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
        if (p[0] * b[0] + p[1] * b[1] + p[2] * b[2] + p[3] + n * b[3] < 0.0)
            return true;
    }
    return false;
}

// Skins the mesh when bones are given; true when its vertices are where its
// bound says: rigid, or skinned here on the processor. (With the shader
// programs the skinning happens in the driver, away from the bound.)
bool skinned_or_rigid(model* mesh, const float* centres, const float* translations, const float* rotations,
                      int bone_count)
{
    // A skinned mesh drawn without bones gets false and is sent without the sphere test.
    if (bone_count <= 0)
        return mesh->bone_count == 0;
    return model_skin(mesh, centres, translations, rotations, bone_count) != 0;
}

// Called only when multitexture is present, as the entry point belongs to that extension.
void client_unit(GLenum unit)
{
    gl_ext.glClientActiveTextureARB(unit);
}

}  // namespace

int model_vertices_drawn = 0;
int model_triangles_drawn = 0;

// Distances are compared squared, which needs no root. With scale 1, bias 0 and levels at 2, 4 and
// 8, a model 5 away has d2 = 25: it passes 4 and 16, stops at 64 and gets the level at 4. The walk
// may stop at the first level too far because the chain ascends. The distance is taken from
// scene_eye, not from the eye given to the draw calls.
model* model_choose_lod(model* m, const float* position)
{
    float dx = position[0] - scene_eye[0], dy = position[1] - scene_eye[1], dz = position[2] - scene_eye[2];
    float scale = g_settings.lod_scale;
    float d2 = (dx * dx + dy * dy + dz * dz) * scale * scale;
    model* chosen = m;
    for (model* level = m->next_lod; level; level = level->next_lod) {
        // A bias as large as the level's distance makes that level eligible however near the model
        // is.
        float e = level->lod_distance - g_settings.lod_bias;
        if (e > 0.0f && e * e > d2)
            break;
        chosen = level;
    }
    return chosen;
}

void model_draw_skinned(model* m, const float* eye, const float* position, const float* rotation,
                        const float* bone_centres, const float* bone_translations, const float* bone_rotations,
                        int bone_count)
{
    model* level = model_choose_lod(m, position);
    shader_set_bones(bone_count, bone_centres, bone_translations, bone_rotations);
    const view_planes view = current_view_planes();
    for (model* mesh = level; mesh; mesh = mesh->next) {
        // Environment meshes must come last in the chain: the first one ends the lit pass.
        if (mesh->shininess == MODEL_SHININESS_ENV)
            break;
        bool self_lit = mesh->shininess == MODEL_SHININESS_SELF_LIT;
        if (self_lit) {
            // With global ambient, diffuse and specular black, light 0 contributes only its
            // ambient term, which carries the mesh's colour whatever the direction of the light.
            const float black[4] = {0.0f, 0.0f, 0.0f, 1.0f};
            glLightModelfv(GL_LIGHT_MODEL_AMBIENT, black);
            glLightfv(GL_LIGHT0, GL_AMBIENT, mesh->color);
            glMaterialfv(GL_FRONT, GL_DIFFUSE, black);
            glMaterialfv(GL_FRONT, GL_SPECULAR, black);
            glMaterialf(GL_FRONT, GL_SHININESS, 1.0f);
        } else {
            glMaterialfv(GL_FRONT, GL_SPECULAR, mesh->color);
            // The exponent has a floor: 0 becomes 0.125, while 32 stays 32. GL does not accept a
            // negative one.
            glMaterialf(GL_FRONT, GL_SHININESS, mesh->shininess > 0.125f ? mesh->shininess : 0.125f);
        }
        // The material is set all the same: what follows finds the state
        // as the drawn mesh would have left it.
        if (!skinned_or_rigid(mesh, bone_centres, bone_translations, bone_rotations, bone_count) ||
            !outside_view(mesh, view))
            count_and_draw(mesh);
        // This light state is shared, so it must be put back before the next mesh or model is
        // drawn. Specular and shininess need no reset here, since each mesh of this pass sets its
        // own.
        if (self_lit) {
            // Lit meshes get their ambient light back from the track.
            float global_ambient[4] = {DEFAULT_GLOBAL_AMBIENT[0], DEFAULT_GLOBAL_AMBIENT[1], DEFAULT_GLOBAL_AMBIENT[2],
                                       1.0f};
            float ambient[4] = {DEFAULT_AMBIENT[0], DEFAULT_AMBIENT[1], DEFAULT_AMBIENT[2], 1.0f};
            // Without a hook the default values stand.
            if (g_core_hooks.model_ambient)
                g_core_hooks.model_ambient(global_ambient, ambient);
            const float white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
            glLightModelfv(GL_LIGHT_MODEL_AMBIENT, global_ambient);
            glLightfv(GL_LIGHT0, GL_AMBIENT, ambient);
            glMaterialfv(GL_FRONT, GL_DIFFUSE, white);
        }
    }
}

// A bone count of 0 leaves vertices as they are, and rigid meshes are still culled.
void model_draw(model* m, const float* eye, const float* position, const float* rotation)
{
    model_draw_skinned(m, eye, position, rotation, nullptr, nullptr, nullptr, 0);
}

// Reflects the line from the eye to each vertex at its normal, turns it to world space and maps it
// to a disc: the angle from straight up becomes the distance from the centre (0.5, 0.5), the
// compass direction stays. A reflection along +x has wy = 0, so a = 0.25 and the coordinates are
// (0.75, 0.5). The mesh's previous texcoords are overwritten. Normals must be of unit length for
// the reflection to hold.
void model_env_coords(model* mesh, const float* eye, const float* position, const float* rotation)
{
    const float* r = rotation;
    float rel[3] = {position[0] - eye[0], position[1] - eye[1], position[2] - eye[2]};
    // rel·R = Rᵀ·rel: the eye-to-model offset in model space.
    float o[3];
    // Moving the eye offset into model space once saves rotating every position and normal to
    // world space.
    row_times(rel, r, o);
    for (int i = 0; i < mesh->vertex_count; i++) {
        const float* p = &mesh->positions[i * 3];
        const float* n = &mesh->normals[i * 3];
        float v[3] = {p[0] + o[0], p[1] + o[1], p[2] + o[2]};
        float vn = v[0] * n[0] + v[1] * n[1] + v[2] * n[2];
        float refl[3] = {v[0] - 2.0f * vn * n[0], v[1] - 2.0f * vn * n[1], v[2] - 2.0f * vn * n[2]};
        float w[3];
        matrix_times(r, refl, w);
        normalise(w);
        // Rounding can leave a unit vector's component slightly above 1, for which acos gives no
        // number.
        float wy = w[1] < -1.0f ? -1.0f : (w[1] > 1.0f ? 1.0f : w[1]);
        // Runs from 0 for straight up to 0.5 for straight down.
        float a = std::acos(wy) / (2.0f * PI);
        float h = std::sqrt(w[0] * w[0] + w[2] * w[2]);
        float* t = &mesh->texcoords[i * 2];
        if (h > 0.0f) {
            t[0] = 0.5f + a * w[0] / h;
            t[1] = 0.5f + a * w[2] / h;
        } else {
            // Straight up or down has no compass direction: up is the centre
            // anyway, and down may take any point of the rim.
            t[0] = 0.5f + a;
            t[1] = 0.5f;
        }
    }
}

void model_draw_env_skinned(model* m, const float* eye, const float* position, const float* rotation,
                            const float* bone_centres, const float* bone_translations, const float* bone_rotations,
                            int bone_count)
{
    model* level = model_choose_lod(m, position);
    shader_set_bones(bone_count, bone_centres, bone_translations, bone_rotations);
    const view_planes view = current_view_planes();
    for (model* mesh = level; mesh; mesh = mesh->next) {
        // Skips rather than stops, because the lit meshes stand before the environment meshes.
        if (mesh->shininess != MODEL_SHININESS_ENV)
            continue;
        if (!g_settings.shaders_on)
            model_env_coords(mesh, eye, position, rotation);
        const float* c = mesh->color;
        // The alpha scales the colour and is itself sent as 1: (1, 0.5, 0) with alpha 0.5 goes out
        // as (0.5, 0.25, 0).
        glColor4f(c[0] * c[3], c[1] * c[3], c[2] * c[3], 1.0f);
        if (!skinned_or_rigid(mesh, bone_centres, bone_translations, bone_rotations, bone_count) ||
            !outside_view(mesh, view))
            count_and_draw(mesh);
    }
}

void model_draw_env(model* m, const float* eye, const float* position, const float* rotation)
{
    model_draw_env_skinned(m, eye, position, rotation, nullptr, nullptr, nullptr, 0);
}

// Each vertex is the weighted mean of where its bones would carry it: taken relative to the bone's
// centre, rotated, then moved by the bone's translation. Weights 0.75 and 0.25 with results x = 2
// and x = 6 give x = 3. Reading from the second half of the arrays and writing to the first keeps
// repeated calls from adding up.
int model_skin(model* mesh, const float* centres, const float* translations, const float* rotations, int bone_count)
{
    // The test for 0 matters even when the counts agree: a rigid mesh has no bind pose or weights
    // to read.
    if (g_settings.shaders_on || bone_count != mesh->bone_count || bone_count <= 0)
        return 0;
    int v_count = mesh->vertex_count;
    for (int i = 0; i < v_count; i++) {
        const float* bp = &mesh->positions[(v_count + i) * 3];
        const float* bn = &mesh->normals[(v_count + i) * 3];
        const float* bt = &mesh->tangents[(v_count + i) * 3];
        float p[3] = {0, 0, 0}, n[3] = {0, 0, 0}, t[3] = {0, 0, 0};
        for (int k = 0; k < 4; k++) {
            float w = mesh->weights[i * 4 + k];
            // An unused influence is skipped before its bone index is looked at.
            if (!(w > 0.0f))
                continue;
            int b = mesh->bone_indices[i * 4 + k];
            const float* c = &centres[b * 3];
            const float* m = &rotations[b * 9];
            float d[3] = {bp[0] - c[0], bp[1] - c[1], bp[2] - c[2]};
            float out[3];
            row_times(d, m, out);
            for (int j = 0; j < 3; j++)
                p[j] += w * (out[j] + translations[b * 3 + j]);
            // Normals and tangents are directions, so they are rotated but take neither centre nor
            // translation.
            row_times(bn, m, out);
            for (int j = 0; j < 3; j++)
                n[j] += w * out[j];
            row_times(bt, m, out);
            for (int j = 0; j < 3; j++)
                t[j] += w * out[j];
        }
        // Blending differently rotated unit vectors shortens them: equal halves of two
        // perpendicular ones have length 0.71.
        normalise(n);
        normalise(t);
        for (int j = 0; j < 3; j++) {
            mesh->positions[i * 3 + j] = p[j];
            mesh->normals[i * 3 + j] = n[j];
            mesh->tangents[i * 3 + j] = t[j];
        }
    }
    // The caller tests this bound right after skinning, so it has to match the new vertices.
    model_compute_bound(mesh);
    return 1;
}

void model_draw_arrays(model* mesh)
{
    glVertexPointer(3, GL_FLOAT, 0, mesh->positions);
    glTexCoordPointer(2, GL_FLOAT, 0, mesh->texcoords);
    glNormalPointer(GL_FLOAT, 0, mesh->normals);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glEnableClientState(GL_NORMAL_ARRAY);
    // Tangents, weights and bone indexes travel as texture coordinates of units 1 to 3, for the
    // shader programs.
    bool extra = g_settings.shaders_on && g_gl_caps.multitexture;
    if (extra) {
        // The pointer and enable calls that follow apply to the client unit selected last.
        client_unit(GL_TEXTURE1_ARB);
        glTexCoordPointer(3, GL_FLOAT, 0, mesh->tangents);
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        if (mesh->weights) {
            client_unit(GL_TEXTURE2_ARB);
            glTexCoordPointer(4, GL_FLOAT, 0, mesh->weights);
            glEnableClientState(GL_TEXTURE_COORD_ARRAY);
            client_unit(GL_TEXTURE3_ARB);
            glTexCoordPointer(4, GL_INT, 0, mesh->bone_indices);
            glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        }
    }
    glDrawElements(GL_TRIANGLES, 3 * mesh->triangle_count, GL_UNSIGNED_INT, mesh->triangles);
    if (extra) {
        if (mesh->weights) {
            client_unit(GL_TEXTURE3_ARB);
            glDisableClientState(GL_TEXTURE_COORD_ARRAY);
            client_unit(GL_TEXTURE2_ARB);
            glDisableClientState(GL_TEXTURE_COORD_ARRAY);
        }
        client_unit(GL_TEXTURE1_ARB);
        glDisableClientState(GL_TEXTURE_COORD_ARRAY);
        // Unit 0 must be selected again, or the texture coordinate disable below would miss its
        // array and leave it enabled.
        client_unit(GL_TEXTURE0_ARB);
    }
    glDisableClientState(GL_VERTEX_ARRAY);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glDisableClientState(GL_NORMAL_ARRAY);
}

// Sends the same attributes on the same units as model_draw_arrays, one vertex at a time.
void model_draw_immediate(model* mesh)
{
    bool extra = g_settings.shaders_on && g_gl_caps.multitexture;
    glBegin(GL_TRIANGLES);
    for (int i = 0; i < mesh->triangle_count * 3; i++) {
        int v = mesh->triangles[i];
        if (extra) {
            gl_ext.glMultiTexCoord3fvARB(GL_TEXTURE1_ARB, &mesh->tangents[v * 3]);
            if (mesh->weights) {
                gl_ext.glMultiTexCoord4fvARB(GL_TEXTURE2_ARB, &mesh->weights[v * 4]);
                gl_ext.glMultiTexCoord4ivARB(GL_TEXTURE3_ARB, &mesh->bone_indices[v * 4]);
            }
        }
        glNormal3fv(&mesh->normals[v * 3]);
        glTexCoord2fv(&mesh->texcoords[v * 2]);
        // The position goes last because glVertex emits the vertex with the attributes current at
        // that moment.
        glVertex3fv(&mesh->positions[v * 3]);
    }
    glEnd();
}

// No sphere test is made here.
void model_draw_plain(model* mesh)
{
    count_and_draw(mesh);
}

// Each triangle needs its own glBegin and glEnd so that its loop closes. An edge shared by two
// triangles is drawn twice, and nothing is added to the counters.
void model_draw_outline(model* mesh)
{
    for (int i = 0; i < mesh->triangle_count; i++) {
        glBegin(GL_LINE_LOOP);
        for (int k = 0; k < 3; k++)
            glVertex3fv(&mesh->positions[mesh->triangles[i * 3 + k] * 3]);
        glEnd();
    }
}

// Normals and texture coordinates are listed one per vertex, in vertex order, so the face indices
// serve all three lists. Separators go between entries only, hence the test for the last one. A
// skinned mesh is written as last skinned.
void model_write_pov(model* mesh, stream* s)
{
    int v = mesh->vertex_count, t = mesh->triangle_count;
    fs_printf(s, "mesh2 {\n");
    fs_printf(s, "\tvertex_vectors {\n\t\t%d\n", v);
    for (int i = 0; i < v; i++) {
        const float* p = &mesh->positions[i * 3];
        fs_printf(s, "\t\t<%f,%f,%f>%s\n", p[0], p[1], p[2], i + 1 < v ? "," : "");
    }
    fs_printf(s, "\t}\n\tnormal_vectors {\n\t\t%d\n", v);
    for (int i = 0; i < v; i++) {
        const float* n = &mesh->normals[i * 3];
        fs_printf(s, "\t\t<%f,%f,%f>%s\n", n[0], n[1], n[2], i + 1 < v ? "," : "");
    }
    fs_printf(s, "\t}\n\tuv_vectors {\n\t\t%d\n", v);
    for (int i = 0; i < v; i++) {
        const float* uv = &mesh->texcoords[i * 2];
        fs_printf(s, "\t\t<%f,%f>%s\n", uv[0], uv[1], i + 1 < v ? "," : "");
    }
    fs_printf(s, "\t}\n\tface_indices {\n\t\t%d\n", t);
    for (int i = 0; i < t; i++) {
        const int* tri = &mesh->triangles[i * 3];
        fs_printf(s, "\t\t<%d,%d,%d>%s\n", tri[0], tri[1], tri[2], i + 1 < t ? "," : "");
    }
    fs_printf(s, "\t}\n}\n");
}
