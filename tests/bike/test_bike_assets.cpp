// The generated bikes and rider, read back through the game's own loaders:
// every model, shape and texture any bike of the table names is there and
// of the right kind, with lower levels of detail that are coarser copies of
// it beyond the chase camera's reach, the shared sphere sets keep clear of
// the ground and of each other at rest, and one bike with its rider is
// drawn at its rest pose into pictures/bike_and_rider.png, and at each of
// its levels into pictures/bike_levels.png, for a person to look at.
#include "bike/bike_info.h"
#include "core/font.h"
#include "core/game_globals.h"
#include "core/gl_caps.h"
#include "core/image_png.h"
#include "core/model.h"
#include "core/model_draw.h"
#include "core/shape.h"
#include "core/tex_manager.h"
#include "platform/truv_window.h"
#include "qv_test.h"
#include "tests/core/generated_data.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

const int PIC_W = 1200, PIC_H = 480;

class BikeAssets : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        install_generated_data();
        w = truv_gl_window_open("Bike assets", PIC_W, PIC_H, 0, 0, 24, 0, 0);
        if (w) {
            gl_detect_caps();
            font_load_all();
        }
    }
    static void TearDownTestSuite()
    {
        model_free_all();
        shape_free_all();
        font_free_all();
        truv_gl_window_close(w);
        w = nullptr;
    }
    static window* w;
};
window* BikeAssets::w = nullptr;

struct vec {
    float x, y, z;
};
vec operator+(vec a, vec b)
{
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
vec operator-(vec a, vec b)
{
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
vec operator*(vec a, float s)
{
    return {a.x * s, a.y * s, a.z * s};
}
float dot(vec a, vec b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
vec cross(vec a, vec b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
vec unit(vec a)
{
    return a * (1.0f / std::sqrt(dot(a, a)));
}
vec v3(const float* p)
{
    return {p[0], p[1], p[2]};
}

// The ground at rest: the line through both tyres' lowest points.
float ground_at(const bike_info& b, float z)
{
    const float fy = b.front_wheel.centre[1] - b.front_wheel.ring_radius - b.front_wheel.tube_radius;
    const float ry = b.rear_wheel.centre[1] - b.rear_wheel.ring_radius - b.rear_wheel.tube_radius;
    const float fz = b.front_wheel.centre[2], rz = b.rear_wheel.centre[2];
    return fy + (ry - fy) * (z - fz) / (rz - fz);
}

struct placed_shape {
    const char* name;
    const float* centre;  // the body's rest position
};

std::vector<placed_shape> shapes_of(const bike_info& b)
{
    return {{b.frame_shape_file, b.frame_centre},
            {b.fork_upper_shape_file, b.fork_upper_centre},
            {b.fork_lower_shape_file, b.fork_lower_centre},
            {b.swingarm_shape_file, b.swingarm_centre},
            {b.front_wheel_shape_file, b.front_wheel.centre},
            {b.rear_wheel_shape_file, b.rear_wheel.centre},
            {b.rider_shape_file, b.rider_rest}};
}

// Every model a bike names, with its bone count.
struct named_model {
    const char* name;
    int bones;
};

std::vector<named_model> models_of(const bike_info& b)
{
    return {
        {b.frame_model_file, 0},          {b.fork_upper_model_file, 0},        {b.fork_lower_model_file, 0},
        {b.swingarm_model_file, 0},       {b.front_wheel_model_file, 0},       {b.rear_wheel_model_file, 0},
        {b.head_model_file, 0},           {b.side_plates_model_file, 0},       {b.front_plate_model_file, 0},
        {b.body_model_file, RIDER_BONES}, {b.body_fp_model_file, RIDER_BONES}, {b.plate_model_file, RIDER_BONES},
    };
}

TEST_F(BikeAssets, EveryBikeFindsEveryAssetItNames)
{
    ASSERT_NE(w, nullptr) << "no OpenGL window (is DISPLAY set?)";
    for (int i = 0; i < BIKE_COUNT; i++) {
        const bike_info& b = *bike_info_table[i];
        SCOPED_TRACE(b.name);
        for (const placed_shape& s : shapes_of(b)) {
            const sphere_set* set = shape_load(s.name);
            ASSERT_NE(set, nullptr) << s.name;
            EXPECT_GE(set->count, 6) << s.name;
        }
        for (const named_model& m : models_of(b)) {
            const model* got = model_get(m.name);
            ASSERT_NE(got, nullptr) << m.name;
            for (const model* mesh = got; mesh; mesh = mesh->next) {
                EXPECT_EQ(mesh->bone_count, m.bones) << m.name;
                EXPECT_GT(mesh->triangle_count, 0) << m.name;
            }
        }
        const char* textures[] = {b.bike_texture_file, b.wheels_texture_file, b.helmet_texture_file,
                                  b.body_texture_file};
        for (const char* t : textures)
            EXPECT_NE(tex_load(t), 0u) << t;
        // The bike texture tells the plate colours.
        const char* info = tex_info(tex_load(b.bike_texture_file));
        ASSERT_NE(info, nullptr);
        float c[3];
        const char* bg = std::strstr(info, "[numberbackground:");
        ASSERT_NE(bg, nullptr);
        EXPECT_EQ(std::sscanf(bg + std::strlen("[numberbackground:"), "%f,%f,%f", &c[0], &c[1], &c[2]), 3);
        const char* fg = std::strstr(info, "[numberforeground:");
        ASSERT_NE(fg, nullptr);
        EXPECT_EQ(std::sscanf(fg + std::strlen("[numberforeground:"), "%f,%f,%f", &c[0], &c[1], &c[2]), 3);
    }
}

TEST_F(BikeAssets, SkinnedModelsUseTheNineBones)
{
    const bike_info& b = *bike_info_table[0];
    const char* names[] = {b.body_model_file, b.body_fp_model_file, b.plate_model_file};
    for (const char* name : names) {
        const model* m = model_get(name);
        ASSERT_NE(m, nullptr) << name;
        std::vector<int> used(RIDER_BONES, 0);
        for (const model* mesh = m; mesh; mesh = mesh->next)
            for (int v = 0; v < mesh->vertex_count * 4; v++)
                if (mesh->weights[v] > 0.0f)
                    used[mesh->bone_indices[v]] = 1;
        int count = 0;
        for (int u : used)
            count += u;
        if (std::strcmp(name, b.plate_model_file) == 0)
            EXPECT_EQ(used[8], 1) << "the back plate rides on the pelvis";
        else
            EXPECT_EQ(count, RIDER_BONES) << name;
    }
}

// The box around a level's vertices, and its counts over all its meshes.
struct level_summary {
    float lo[3] = {1e9f, 1e9f, 1e9f}, hi[3] = {-1e9f, -1e9f, -1e9f};
    int triangles = 0, meshes = 0;
};

level_summary summarise(const model* level)
{
    level_summary s;
    for (const model* mesh = level; mesh; mesh = mesh->next) {
        s.triangles += mesh->triangle_count;
        s.meshes++;
        for (int v = 0; v < mesh->vertex_count; v++)
            for (int k = 0; k < 3; k++) {
                const float p = mesh->positions[(mesh->bone_count > 0 ? mesh->vertex_count + v : v) * 3 + k];
                s.lo[k] = std::fmin(s.lo[k], p);
                s.hi[k] = std::fmax(s.hi[k], p);
            }
    }
    return s;
}

TEST_F(BikeAssets, LowerLevelsAreCoarserCopiesBeyondTheChaseCamera)
{
    // The chase camera rides about 11 ft from its own bike: the first level
    // starts at 32 ft.
    for (int i = 0; i < BIKE_COUNT; i++) {
        const bike_info& b = *bike_info_table[i];
        SCOPED_TRACE(b.name);
        // The plates and the first-person body go their own ways, below.
        const char* const own_ways[] = {b.front_plate_model_file, b.side_plates_model_file, b.plate_model_file,
                                        b.body_fp_model_file};
        for (const named_model& m : models_of(b)) {
            if (std::find(std::begin(own_ways), std::end(own_ways), m.name) != std::end(own_ways))
                continue;
            SCOPED_TRACE(m.name);
            const model* base = model_get(m.name);
            ASSERT_NE(base, nullptr);
            const level_summary whole = summarise(base);
            std::vector<float> distances;
            level_summary before = whole;
            for (const model* level = base->next_lod; level; level = level->next_lod) {
                distances.push_back(level->lod_distance);
                const level_summary s = summarise(level);
                EXPECT_LT(s.triangles, before.triangles) << "at " << level->lod_distance << " ft";
                EXPECT_LE(s.meshes, before.meshes) << "at " << level->lod_distance << " ft";
                // The same object: its box within two pixels of the base's at
                // the level's distance (at 1280 x 1024 a pixel spans about
                // 1/500 of the distance).
                const float near = level->lod_distance / 256.0f;
                for (int k = 0; k < 3; k++) {
                    EXPECT_NEAR(s.lo[k], whole.lo[k], near) << "axis " << k << " at " << level->lod_distance;
                    EXPECT_NEAR(s.hi[k], whole.hi[k], near) << "axis " << k << " at " << level->lod_distance;
                }
                for (const model* mesh = level; mesh; mesh = mesh->next)
                    EXPECT_EQ(mesh->bone_count, m.bones) << "at " << level->lod_distance << " ft";
                before = s;
            }
            EXPECT_EQ(distances, (std::vector<float>{32, 64, 128, 256}));
        }
        // A plate is one quad; from 128 ft it is not drawn at all.
        for (const char* name : {b.front_plate_model_file, b.side_plates_model_file, b.plate_model_file}) {
            SCOPED_TRACE(name);
            const model* base = model_get(name);
            ASSERT_NE(base, nullptr);
            ASSERT_NE(base->next_lod, nullptr);
            EXPECT_EQ(base->next_lod->lod_distance, 128.0f);
            EXPECT_EQ(summarise(base->next_lod).triangles, 0);
            EXPECT_EQ(base->next_lod->next_lod, nullptr);
        }
        // The first-person body is seen only from inside the helmet.
        EXPECT_EQ(model_get(b.body_fp_model_file)->next_lod, nullptr);
    }
    // The body's levels bend at the nine bones as the base does.
    const model* body = model_get(bike_info_table[0]->body_model_file);
    for (const model* level = body; level; level = level->next_lod) {
        std::vector<int> used(RIDER_BONES, 0);
        for (int v = 0; v < level->vertex_count * 4; v++)
            if (level->weights[v] > 0.0f)
                used[level->bone_indices[v]] = 1;
        EXPECT_EQ(used, std::vector<int>(RIDER_BONES, 1)) << "at " << level->lod_distance << " ft";
    }
}

TEST_F(BikeAssets, ShapesKeepClearOfTheGroundAndOfEachOtherAtRest)
{
    for (int i = 0; i < BIKE_COUNT; i++) {
        const bike_info& b = *bike_info_table[i];
        SCOPED_TRACE(b.name);
        for (const placed_shape& s : shapes_of(b)) {
            const sphere_set* set = shape_load(s.name);
            ASSERT_NE(set, nullptr) << s.name;
            for (int k = 0; k < set->count; k++) {
                const sphere& sp = set->spheres[k];
                const float y = s.centre[1] + sp.y, z = s.centre[2] + sp.z;
                EXPECT_GE(y - sp.radius, ground_at(b, z)) << s.name << " sphere " << k;
                EXPECT_GT(sp.radius, 0.0f);
                EXPECT_GT(sp.friction, 0.0f);
                EXPECT_GT(sp.stiffness, 0.0f);
                EXPECT_GT(sp.damping, 0.0f);
            }
        }
    }
    // While crashed the rider's set meets the frame's and the fork's as
    // contacts: in the rest pose they must not touch, or the rider would be
    // thrown off the seat the moment a crash begins.
    const bike_info& b = *bike_info_table[0];
    const sphere_set* rider = shape_load(b.rider_shape_file);
    const placed_shape others[] = {{b.frame_shape_file, b.frame_centre},
                                   {b.fork_upper_shape_file, b.fork_upper_centre}};
    for (const placed_shape& o : others) {
        const sphere_set* set = shape_load(o.name);
        for (int i = 0; i < rider->count; i++)
            for (int k = 0; k < set->count; k++) {
                const sphere& a = rider->spheres[i];
                const sphere& c = set->spheres[k];
                const vec pa = v3(b.rider_rest) + vec{a.x, a.y, a.z}, pc = v3(o.centre) + vec{c.x, c.y, c.z};
                const vec d = pa - pc;
                EXPECT_GT(std::sqrt(dot(d, d)), a.radius + c.radius) << o.name << " " << k << " rider " << i;
            }
    }
    // The wheels' sets stay within the tyres.
    const sphere_set* front = shape_load(b.front_wheel_shape_file);
    for (int k = 0; k < front->count; k++) {
        const sphere& s = front->spheres[k];
        EXPECT_LE(std::sqrt(s.y * s.y + s.z * s.z) + s.radius,
                  b.front_wheel.ring_radius + b.front_wheel.tube_radius + 1e-4f);
    }
}

// --- The picture ---------------------------------------------------------

// Bone rotations as the skinning reads them: the images of the model's x,
// y and z axes one after the other.
void put_axes(float* m, vec x, vec y, vec z)
{
    const vec a[3] = {x, y, z};
    for (int k = 0; k < 3; k++) {
        m[k * 3 + 0] = a[k].x;
        m[k * 3 + 1] = a[k].y;
        m[k * 3 + 2] = a[k].z;
    }
}

// The elbow or knee of a two-bone limb from root r to target t, bent
// toward the hint.
vec limb_joint(vec r, float a, vec t, float b, vec hint)
{
    vec d = t - r;
    float l = std::sqrt(dot(d, d));
    const vec u = d * (1.0f / l);
    l = std::fmin(l, 0.95f * (a + b));
    const float x = (l * l + a * a - b * b) / (2 * l);
    const float h = std::sqrt(std::fmax(a * a - x * x, 0.0f));
    vec p = hint - r;
    const vec across = unit(p - u * dot(p, u));
    return r + u * x + across * h;
}

// The rider seated at rest: hands on the grips, feet on the pegs.
void pose_rider(const bike_info& b, float* translations, float* rotations)
{
    const vec rider = v3(b.rider_rest), fork = v3(b.fork_upper_centre), frame = v3(b.frame_centre);
    const vec s0 = rider + v3(b.shoulder[0]), s1 = rider + v3(b.shoulder[1]);
    const vec g0 = fork + v3(b.grip[0]), g1 = fork + v3(b.grip[1]);
    const vec dg = g1 - g0;
    const vec spine = vec{0, b.shoulder[0][1] - b.hip[0][1], b.shoulder[0][2] - b.hip[0][2]};
    const vec e0 =
        limb_joint(s0, b.upper_arm_length, g0, b.forearm_length,
                   rider + vec{b.shoulder[0][0] - 0.5f, b.shoulder[0][1] - 1.0f, b.shoulder[0][2] + 2.0f} - dg);
    const vec e1 =
        limb_joint(s1, b.upper_arm_length, g1, b.forearm_length,
                   rider + vec{b.shoulder[1][0] + 0.5f, b.shoulder[1][1] - 0.9f, b.shoulder[1][2] + 2.0f} + dg);
    const vec at[4] = {e0, e1, s0, s1};
    for (int i = 0; i < 4; i++)
        std::memcpy(translations + i * 3, &at[i], sizeof(vec));
    vec x = unit(s0 - e0), z = unit(cross(x, spine));
    put_axes(rotations + 2 * 9, x, cross(z, x), z);
    x = unit(e1 - s1), z = unit(cross(x, spine));
    put_axes(rotations + 3 * 9, x, cross(z, x), z);
    x = unit(e0 - g0);
    vec y = unit(cross(dg * -1.0f, x));
    put_axes(rotations + 0 * 9, x, y, cross(x, y));
    x = unit(g1 - e1), y = unit(cross(dg, x));
    put_axes(rotations + 1 * 9, x, y, cross(x, y));

    const vec h[2] = {rider + v3(b.hip[0]), rider + v3(b.hip[1])};
    const vec e = h[1] - h[0];
    for (int side = 0; side < 2; side++) {
        const vec f = frame + v3(b.peg[side]);
        const float out = side ? 0.5f : -0.5f;
        const vec k = limb_joint(h[side], b.thigh_length, f, b.shin_length,
                                 rider + vec{b.hip[side][0] + out, b.hip[side][1], b.hip[side][2] - 2.0f});
        std::memcpy(translations + (4 + side) * 3, &k, sizeof(vec));
        std::memcpy(translations + (6 + side) * 3, &h[side], sizeof(vec));
        y = unit(h[side] - k), z = unit(cross(e, y));
        put_axes(rotations + (6 + side) * 9, cross(y, z), y, z);
        // A foot on its peg keeps the shin square to the hip line.
        y = unit(k - f), z = unit(cross(e, y));
        put_axes(rotations + (4 + side) * 9, cross(y, z), y, z);
    }
    const vec hc = rider + vec{0, b.hip[0][1], b.hip[0][2]};
    const vec sc = rider + vec{0, b.shoulder[0][1], b.shoulder[0][2]};
    const vec s = unit(sc - hc), X = {1, 0, 0};
    std::memcpy(translations + 8 * 3, &hc, sizeof(vec));
    put_axes(rotations + 8 * 9, X, s, cross(X, s));
}

void look_at(vec eye, vec centre, vec up)
{
    const vec f = unit(centre - eye), s = unit(cross(f, up)), u = cross(s, f);
    const float m[16] = {s.x, u.x, -f.x, 0, s.y, u.y, -f.y, 0, s.z, u.z, -f.z, 0, 0, 0, 0, 1};
    glMultMatrixf(m);
    glTranslatef(-eye.x, -eye.y, -eye.z);
}

void draw_at(const char* name, const float* position)
{
    model* m = model_get(name);
    ASSERT_NE(m, nullptr) << name;
    static const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    glPushMatrix();
    glTranslatef(position[0], position[1], position[2]);
    model_draw(m, scene_eye, position, identity);
    glPopMatrix();
}

// One view of the bike and rider at rest into the viewport, the camera at
// `eye` looking at the middle of the bike.
void draw_view(const bike_info& b, int x0, int width, vec eye, unsigned plate)
{
    glViewport(x0, 0, width, PIC_H);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    const float aspect = static_cast<float>(width) / PIC_H;
    glFrustum(-0.5f * aspect * 0.1f, 0.5f * aspect * 0.1f, -0.05f, 0.05f, 0.1f, 100.0f);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    look_at(eye, {0, 2.6f, 3.55f}, {0, 1, 0});
    std::memcpy(scene_eye, &eye, sizeof eye);

    glEnable(GL_DEPTH_TEST);
    glEnable(GL_LIGHTING);
    glEnable(GL_LIGHT0);
    const float light_dir[4] = {0.5f, 0.8f, -0.4f, 0.0f};
    const float ambient[4] = {0.45f, 0.45f, 0.45f, 1.0f}, diffuse[4] = {0.75f, 0.75f, 0.72f, 1.0f};
    const float white[4] = {1, 1, 1, 1};
    glLightfv(GL_LIGHT0, GL_POSITION, light_dir);
    glLightfv(GL_LIGHT0, GL_AMBIENT, ambient);
    glLightfv(GL_LIGHT0, GL_DIFFUSE, diffuse);
    glLightfv(GL_LIGHT0, GL_SPECULAR, white);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);

    // The ground the tyres stand on.
    glDisable(GL_TEXTURE_2D);
    glNormal3f(0, 1, 0);
    const float earth[4] = {0.45f, 0.36f, 0.25f, 1};
    glMaterialfv(GL_FRONT, GL_AMBIENT_AND_DIFFUSE, earth);
    glBegin(GL_QUADS);
    const float gy = ground_at(b, 3.5f);
    glVertex3f(-20, gy, -20);
    glVertex3f(-20, gy, 30);
    glVertex3f(20, gy, 30);
    glVertex3f(20, gy, -20);
    glEnd();
    glMaterialfv(GL_FRONT, GL_AMBIENT_AND_DIFFUSE, white);
    glEnable(GL_TEXTURE_2D);

    glBindTexture(GL_TEXTURE_2D, tex_load(b.bike_texture_file));
    draw_at(b.frame_model_file, b.frame_centre);
    draw_at(b.fork_upper_model_file, b.fork_upper_centre);
    draw_at(b.fork_lower_model_file, b.fork_lower_centre);
    draw_at(b.swingarm_model_file, b.swingarm_centre);
    glBindTexture(GL_TEXTURE_2D, tex_load(b.wheels_texture_file));
    draw_at(b.front_wheel_model_file, b.front_wheel.centre);
    draw_at(b.rear_wheel_model_file, b.rear_wheel.centre);

    float translations[RIDER_BONES * 3], rotations[RIDER_BONES * 9];
    pose_rider(b, translations, rotations);
    static const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    glBindTexture(GL_TEXTURE_2D, tex_load(b.body_texture_file));
    model_draw_skinned(model_get(b.body_model_file), scene_eye, b.rider_rest, identity, &b.bone_centres[0][0],
                       translations, rotations, RIDER_BONES);
    glBindTexture(GL_TEXTURE_2D, tex_load(b.helmet_texture_file));
    const float head[3] = {b.rider_rest[0] + b.head_point[0], b.rider_rest[1] + b.head_point[1],
                           b.rider_rest[2] + b.head_point[2]};
    draw_at(b.head_model_file, head);

    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glBindTexture(GL_TEXTURE_2D, plate);
    draw_at(b.front_plate_model_file, b.fork_upper_centre);
    draw_at(b.side_plates_model_file, b.frame_centre);
    model_draw_skinned(model_get(b.plate_model_file), scene_eye, b.rider_rest, identity, &b.bone_centres[0][0],
                       translations, rotations, RIDER_BONES);
    glDisable(GL_BLEND);
}

// A frame begun over a sky-blue clear, and the number plate "23" for it.
unsigned begin_picture(window* w)
{
    EXPECT_NE(truv_frame_begin(w), nullptr);
    glClearColor(0.55f, 0.7f, 0.9f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    const unsigned char bg[3] = {255, 255, 255}, fg[3] = {0, 0, 0};
    const unsigned plate = tex_make_plate("23", 128, 128, fg, bg);
    EXPECT_NE(plate, 0u);
    return plate;
}

// The frame's pixels, saved as pictures/<name>; the frame and the plate
// end.
std::vector<unsigned char> end_picture(window* w, unsigned plate, const char* name)
{
    glFinish();
    std::vector<unsigned char> rgb(static_cast<size_t>(PIC_W) * PIC_H * 3);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadBuffer(GL_BACK);
    glReadPixels(0, 0, PIC_W, PIC_H, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
    truv_frame_end(w);
    glDeleteTextures(1, &plate);
    const std::string dir = qv_test_pictures_dir();
    EXPECT_EQ(img_write_png_rgb((dir + "/" + name).c_str(), rgb.data(), PIC_W, PIC_H), 1);
    return rgb;
}

TEST_F(BikeAssets, PictureOfABikeWithItsRider)
{
    ASSERT_NE(w, nullptr) << "no OpenGL window (is DISPLAY set?)";
    const bike_info& b = *bike_info_find("crf450(2013)");
    const unsigned plate = begin_picture(w);
    // From the right side, and from behind on the left, a little above.
    draw_view(b, 0, PIC_W / 2, {8.5f, 4.2f, 0.8f}, plate);
    draw_view(b, PIC_W / 2, PIC_W / 2, {-6.0f, 6.5f, 11.0f}, plate);
    const std::vector<unsigned char> rgb = end_picture(w, plate, "bike_and_rider.png");

    // Something stands in the middle of the picture: neither sky nor
    // ground over most of the bike's rows.
    int bike_pixels = 0;
    for (int y = PIC_H / 4; y < PIC_H * 3 / 4; y++)
        for (int x = PIC_W / 8; x < PIC_W * 3 / 8; x++) {
            const unsigned char* p = &rgb[(static_cast<size_t>(y) * PIC_W + x) * 3];
            const bool sky = std::abs(p[0] - 140) < 4 && std::abs(p[1] - 178) < 4 && std::abs(p[2] - 229) < 4;
            bike_pixels += sky ? 0 : 1;
        }
    EXPECT_GT(bike_pixels, PIC_W * PIC_H / 32);
}

// The base and each lower level side by side, from behind on the left, near
// enough to see what each level leaves out.
TEST_F(BikeAssets, PictureOfTheLevelsOfDetail)
{
    ASSERT_NE(w, nullptr) << "no OpenGL window (is DISPLAY set?)";
    const bike_info& b = *bike_info_find("crf450(2013)");
    const unsigned plate = begin_picture(w);
    // With the distance scaled to nothing, the bias alone picks the level:
    // every level up to the bias's distance.
    const float scale = g_settings.lod_scale, bias = g_settings.lod_bias;
    g_settings.lod_scale = 0.0f;
    const float distances[] = {0, 32, 64, 128, 256};
    const int views = 5;
    for (int k = 0; k < views; k++) {
        g_settings.lod_bias = distances[k];
        draw_view(b, k * PIC_W / views, PIC_W / views, {-5.0f, 5.5f, 10.0f}, plate);
    }
    g_settings.lod_scale = scale;
    g_settings.lod_bias = bias;
    end_picture(w, plate, "bike_levels.png");
}

}  // namespace
