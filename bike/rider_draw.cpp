#include "bike/rider_draw.h"

#include "bike/rider.h"
#include "bike/rider_math.h"
#include "bike/rider_pose.h"
#include "core/game_globals.h"
#include "core/gl_caps.h"
#include "core/model.h"
#include "core/model_draw.h"
#include "core/shader.h"
#include "core/tex_manager.h"
#include "track/line_store.h"
#include "track/track_lighting.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <cmath>

using namespace rider_math;

float rider_draw_alpha = 1.0f;

namespace {

const int BONES = 9;

// The skinned body's bones for one drawing: translations, rotations (columns
// one after the other) and the rest centres they move from.
struct bone_set {
    float translations[BONES][3];
    float rotations[BONES][9];
    const float* centres;
};

// A pose of the rider body used only while drawing. The limb and head poses
// read the rider body through the physics library, so a drawing that leans
// the rider back hands them a stand-in body in a world of its own: the real
// body is never written, and its position, rotation and quaternion stay bit
// for bit what the physics left (setting a rotation through the library
// would recompute the quaternion, and the other way round).
dWorldID stand_in_world = nullptr;
dBodyID stand_in_body = nullptr;

dBodyID stand_in()
{
    if (!stand_in_body) {
        stand_in_world = dWorldCreate();
        stand_in_body = dBodyCreate(stand_in_world);
        dBodyDisable(stand_in_body);
    }
    return stand_in_body;
}

void body_pose(dBodyID body, float position[3], float rotation[9])
{
    copy(dBodyGetPosition(body), position);
    const dReal* R = dBodyGetRotation(body);
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++)
            rotation[i * 3 + j] = float(R[i * 4 + j]);
}

void active_unit(GLenum unit)
{
    if (g_gl_caps.multitexture && gl_ext.glActiveTextureARB)
        gl_ext.glActiveTextureARB(unit);
}

// A texture on a unit above 0, or the unit emptied and switched off.
void bind_unit(GLenum unit, texture_id texture)
{
    active_unit(unit);
    glBindTexture(GL_TEXTURE_2D, GLuint(texture));
    if (texture)
        glEnable(GL_TEXTURE_2D);
    else
        glDisable(GL_TEXTURE_2D);
}

// The chest closer than 1.25 ft to the bar leans the rider back about his
// left hip, up to 0.375 of his back axis added to his up axis. Returns the
// stand-in body carrying that pose, or the rider body itself when he sits
// clear of the bar.
dBodyID lean_back(const rider* r)
{
    dBodyID body = r->body[RIDER_BODY_RIDER];
    const bike_info& b = r->bike;
    float A[3], B[3], H[3];
    const float shoulder[3] = {0.0f, b.shoulder[0][1], b.shoulder[0][2]};
    const float grip[3] = {0.0f, b.grip[0][1], b.grip[0][2]};
    world_point(body, shoulder, A);
    world_point(r->body[RIDER_BODY_FORK_UPPER], grip, B);
    const float d[3] = {A[0] - B[0], A[1] - B[1], A[2] - B[2]};
    const float k = clampf(1.25f - std::sqrt(dot(d, d)), 0.0f, 1.0f);
    if (!(k > 0.0f))
        return body;

    world_point(body, b.hip[0], H);
    float X[3], Y[3], Z[3];
    world_vector(body, 1, 0, 0, X);
    world_vector(body, 0, 1, 0, Y);
    world_vector(body, 0, 0, 1, Z);
    float Y1[3] = {Y[0] + Z[0] * 0.375f * k, Y[1] + Z[1] * 0.375f * k, Y[2] + Z[2] * 0.375f * k};
    normalize(Y1);
    float Z1[3], Y2[3];
    cross(X, Y1, Z1);
    cross(Z1, X, Y2);

    dBodyID s = stand_in();
    dMatrix3 R;
    for (int i = 0; i < 3; i++) {
        R[i * 4 + 0] = X[i];
        R[i * 4 + 1] = Y2[i];
        R[i * 4 + 2] = Z1[i];
        R[i * 4 + 3] = 0;
    }
    dBodySetRotation(s, R);
    dBodySetPosition(s, 0, 0, 0);
    // The hip keeps its place: move the turned body so its hip lands on H.
    float h[3];
    world_point(s, b.hip[0], h);
    dBodySetPosition(s, H[0] - h[0], H[1] - h[1], H[2] - h[2]);
    const dReal* v = dBodyGetLinearVel(body);
    const dReal* w = dBodyGetAngularVel(body);
    dBodySetLinearVel(s, v[0], v[1], v[2]);
    dBodySetAngularVel(s, w[0], w[1], w[2]);
    return s;
}

// Bones 0-7 from the limb poses; the pelvis at the hip centre, its y axis
// toward the shoulders.
void body_bones(const rider* r, bone_set* bones)
{
    rider_draw_arm_poses(r, bones->translations, bones->rotations);
    rider_draw_leg_poses(r, bones->translations, bones->rotations);
    dBodyID body = r->body[RIDER_BODY_RIDER];
    const bike_info& b = r->bike;
    const float hip[3] = {0.0f, b.hip[0][1], b.hip[0][2]};
    const float shoulder[3] = {0.0f, b.shoulder[0][1], b.shoulder[0][2]};
    float Hc[3], S[3], X[3];
    world_point(body, hip, Hc);
    world_point(body, shoulder, S);
    world_vector(body, 1, 0, 0, X);
    float s[3] = {S[0] - Hc[0], S[1] - Hc[1], S[2] - Hc[2]};
    normalize(s);
    float z[3];
    cross(X, s, z);
    float* t = bones->translations[8];
    float* m = bones->rotations[8];
    for (int k = 0; k < 3; k++) {
        t[k] = Hc[k];
        m[k] = X[k];
        m[3 + k] = s[k];
        m[6 + k] = z[k];
    }
    bones->centres = &b.bone_centres[0][0];
}

void draw_part(model* m, dBodyID body, const float* eye, bool env)
{
    if (!m)
        return;
    float position[3], rotation[9];
    rider_draw_push_body(body, position, rotation);
    if (env)
        model_draw_env(m, eye, position, rotation);
    else
        model_draw(m, eye, position, rotation);
    glPopMatrix();
}

void draw_skinned(model* m, dBodyID body, const float* eye, const bone_set& bones, bool env)
{
    if (!m)
        return;
    float position[3], rotation[9];
    body_pose(body, position, rotation);
    if (env)
        model_draw_env_skinned(m, eye, position, rotation, bones.centres, &bones.translations[0][0],
                               &bones.rotations[0][0], BONES);
    else
        model_draw_skinned(m, eye, position, rotation, bones.centres, &bones.translations[0][0], &bones.rotations[0][0],
                           BONES);
}

// The head model at its pose; the model drawing takes the rotation row by
// row, the pose gives it column by column.
void draw_head(model* m, const float* eye, const float position[3], const float columns[9], bool env)
{
    float rows[9];
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++)
            rows[i * 3 + j] = columns[j * 3 + i];
    const float gl[16] = {columns[0], columns[1], columns[2], 0, columns[3], columns[4], columns[5], 0,
                          columns[6], columns[7], columns[8], 0, 0,          0,          0,          1};
    glPushMatrix();
    glTranslatef(position[0], position[1], position[2]);
    glMultMatrixf(gl);
    if (env)
        model_draw_env(m, eye, position, rows);
    else
        model_draw(m, eye, position, rows);
    glPopMatrix();
}

// Environment parts of one group: the group's normal map goes on before the
// first part that has reflections.
struct env_group {
    texture_id normal_map;
    bool bound = false;

    bool wants(const model* m)
    {
        if (!m || !model_has_env_pass(m))
            return false;
        if (!bound)
            rider_draw_bind2(normal_map);
        bound = true;
        return true;
    }
};

void draw_markers(const rider* r)
{
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_BLEND);
    glBegin(GL_QUADS);
    const line_point* points = static_cast<const line_point*>(r->robot_line.data);
    for (int i = 0; i < r->robot_line.count; i++) {
        const line_point& q = points[i];
        const float p[3] = {q.x, q.y, q.z};
        static const float WHITE[3] = {1, 1, 1}, GREY[3] = {0.5f, 0.5f, 0.5f}, BLUE[3] = {0.5f, 0.5f, 1.0f};
        if (i == r->point_index)
            rider_draw_marker(p, WHITE, 0.25f);
        else
            rider_draw_marker(p, q.speed >= 0.0f ? GREY : BLUE, 0.125f);
    }
    glEnd();
}

}  // namespace

void rider_draw_push_body(dBodyID body, float position[3], float rotation[9])
{
    body_pose(body, position, rotation);
    const float* R = rotation;
    const float gl[16] = {R[0], R[3], R[6], 0, R[1], R[4], R[7], 0, R[2], R[5], R[8], 0, 0, 0, 0, 1};
    glPushMatrix();
    glTranslatef(position[0], position[1], position[2]);
    glMultMatrixf(gl);
}

void rider_draw_bind3(texture_id diffuse, texture_id normal_map, texture_id spec_map)
{
    if (g_settings.shaders_on) {
        const texture_id spec = normal_map ? spec_map : 0;
        bind_unit(GL_TEXTURE2_ARB, spec);
        bind_unit(GL_TEXTURE1_ARB, normal_map);
        active_unit(GL_TEXTURE0_ARB);
        shader_use(spec ? SHADER_NORM_SPEC_LIT : normal_map ? SHADER_NORM_LIT : SHADER_LIT);
    }
    glBindTexture(GL_TEXTURE_2D, GLuint(diffuse));
}

void rider_draw_bind2(texture_id normal_map)
{
    if (!g_settings.shaders_on)
        return;
    bind_unit(GL_TEXTURE1_ARB, normal_map);
    active_unit(GL_TEXTURE0_ARB);
    shader_use(normal_map ? SHADER_NORM_ENV : SHADER_ENV);
}

void rider_draw_marker(const float p[3], const float colour[3], float height)
{
    const float x = p[0], y = p[1], z = p[2];
    // Black, both windings, so it shows from above and below.
    glColor3f(0, 0, 0);
    const float b = 1.5f;
    glVertex3f(x - b, y, z - b);
    glVertex3f(x - b, y, z + b);
    glVertex3f(x + b, y, z + b);
    glVertex3f(x + b, y, z - b);
    glVertex3f(x - b, y, z - b);
    glVertex3f(x + b, y, z - b);
    glVertex3f(x + b, y, z + b);
    glVertex3f(x - b, y, z + b);
    glColor3f(colour[0], colour[1], colour[2]);
    const float c = 1.0f, up = y + height, down = y - height;
    glVertex3f(x - c, up, z - c);
    glVertex3f(x - c, up, z + c);
    glVertex3f(x + c, up, z + c);
    glVertex3f(x + c, up, z - c);
    glVertex3f(x - c, down, z - c);
    glVertex3f(x + c, down, z - c);
    glVertex3f(x + c, down, z + c);
    glVertex3f(x - c, down, z + c);
}

void rider_draw(rider* r, int view_mode, const float eye[3])
{
    const bool fp = view_mode != 0 && r->crash_counter == 0;
    const bool shaders = g_settings.shaders_on != 0;

    // The lean-back pose stands in for the rider body for the whole drawing.
    dBodyID const rider_body = r->body[RIDER_BODY_RIDER];
    r->body[RIDER_BODY_RIDER] = lean_back(r);
    dBodyID const body = r->body[RIDER_BODY_RIDER];
    dBodyID const* bodies = r->body;

    glEnable(GL_LIGHTING);
    const float material[4] = {1, 1, 1, rider_draw_alpha};
    glMaterialfv(GL_FRONT, GL_AMBIENT, material);
    glMaterialfv(GL_FRONT, GL_DIFFUSE, material);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glEnable(GL_TEXTURE_2D);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);

    rider_draw_bind3(r->bike_texture, r->bike_normal_map, r->bike_spec_map);
    draw_part(r->frame_model, bodies[RIDER_BODY_FRAME], eye, false);
    draw_part(r->fork_upper_model, bodies[RIDER_BODY_FORK_UPPER], eye, false);
    draw_part(r->fork_lower_model, bodies[RIDER_BODY_FORK_LOWER], eye, false);
    if (!fp)
        draw_part(r->swingarm_model, bodies[RIDER_BODY_SWINGARM], eye, false);
    rider_draw_bind3(r->wheels_texture, r->wheels_normal_map, r->wheels_spec_map);
    draw_part(r->front_wheel_model, bodies[RIDER_BODY_FRONT_WHEEL], eye, false);
    if (!fp)
        draw_part(r->rear_wheel_model, bodies[RIDER_BODY_REAR_WHEEL], eye, false);

    // The bones serve the body and the back plate in both passes.
    bone_set bones;
    const bool bones_wanted = (view_mode != 1 && r->body_model) || (view_mode == 0 && r->plate_model);
    if (bones_wanted)
        body_bones(r, &bones);
    model* const body_model = view_mode == 2 && r->body_fp_model ? r->body_fp_model : r->body_model;
    if (view_mode != 1 && r->body_model) {
        rider_draw_bind3(r->body_texture, r->body_normal_map, r->body_spec_map);
        draw_skinned(body_model, body, eye, bones, false);
    }

    float head_position[3], head_rotation[9];
    const bool head = view_mode == 0 && r->head_model;
    if (head) {
        rider_draw_bind3(r->helmet_texture, r->helmet_normal_map, r->helmet_spec_map);
        rider_draw_head_pose(r, head_position, head_rotation);
        draw_head(r->head_model, eye, head_position, head_rotation, false);
    }

    rider_draw_bind3(r->plate_texture, 0, 0);
    draw_part(r->front_plate_model, bodies[RIDER_BODY_FORK_UPPER], eye, false);
    draw_part(r->side_plates_model, bodies[RIDER_BODY_FRAME], eye, false);
    if (view_mode == 0 && r->plate_model)
        draw_skinned(r->plate_model, body, eye, bones, false);

    // Reflections add light on top of the lit parts.
    glDisable(GL_LIGHTING);
    glBlendFunc(GL_ONE, GL_ONE);
    if (shaders) {
        bind_unit(GL_TEXTURE2_ARB, 0);
        active_unit(GL_TEXTURE0_ARB);
    }
    glBindTexture(GL_TEXTURE_2D, GLuint(sky_env_tex));
    {
        env_group g{r->bike_normal_map};
        if (g.wants(r->frame_model))
            draw_part(r->frame_model, bodies[RIDER_BODY_FRAME], eye, true);
        if (g.wants(r->fork_upper_model))
            draw_part(r->fork_upper_model, bodies[RIDER_BODY_FORK_UPPER], eye, true);
        if (!fp && g.wants(r->fork_lower_model))
            draw_part(r->fork_lower_model, bodies[RIDER_BODY_FORK_LOWER], eye, true);
        if (!fp && g.wants(r->swingarm_model))
            draw_part(r->swingarm_model, bodies[RIDER_BODY_SWINGARM], eye, true);
    }
    if (!fp) {
        env_group g{r->wheels_normal_map};
        if (g.wants(r->front_wheel_model))
            draw_part(r->front_wheel_model, bodies[RIDER_BODY_FRONT_WHEEL], eye, true);
        if (g.wants(r->rear_wheel_model))
            draw_part(r->rear_wheel_model, bodies[RIDER_BODY_REAR_WHEEL], eye, true);
    }
    if (view_mode != 1 && r->body_model) {
        env_group g{r->body_normal_map};
        if (g.wants(body_model))
            draw_skinned(body_model, body, eye, bones, true);
    }
    if (head) {
        env_group g{r->helmet_normal_map};
        if (g.wants(r->head_model))
            draw_head(r->head_model, eye, head_position, head_rotation, true);
    }
    {
        env_group g{0};
        if (g.wants(r->front_plate_model))
            draw_part(r->front_plate_model, bodies[RIDER_BODY_FORK_UPPER], eye, true);
        if (g.wants(r->side_plates_model))
            draw_part(r->side_plates_model, bodies[RIDER_BODY_FRAME], eye, true);
        if (view_mode == 0 && g.wants(r->plate_model))
            draw_skinned(r->plate_model, body, eye, bones, true);
    }
    if (shaders) {
        bind_unit(GL_TEXTURE1_ARB, 0);
        active_unit(GL_TEXTURE0_ARB);
        shader_use(SHADER_FIXED);
    }
    r->body[RIDER_BODY_RIDER] = rider_body;

    // The markers draw plain; blending comes back on as the reflections
    // left it.
    if (g_settings.verbose == 2 && r->robot_line.count > 0) {
        draw_markers(r);
        glEnable(GL_BLEND);
    }
}

const char* rider_get_body_texture_name(const rider* r)
{
    return tex_name(r->body_texture);
}

const char* rider_get_helmet_texture_name(const rider* r)
{
    return tex_name(r->helmet_texture);
}

const char* rider_get_bike_texture_name(const rider* r)
{
    return tex_name(r->bike_texture);
}

const char* rider_get_wheels_texture_name(const rider* r)
{
    return tex_name(r->wheels_texture);
}
