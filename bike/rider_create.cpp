// Building a rider from a bike name, and the whole-rider operations that
// race set-up uses to put it on the grid.
#include "bike/physics_world.h"
#include "bike/rider.h"
#include "bike/rider_body.h"
#include "bike/rider_controls.h"
#include "core/font.h"
#include "core/image_mip.h"
#include "core/mem.h"
#include "core/model.h"
#include "core/msg.h"
#include "core/rider_assets.h"
#include "core/shape.h"
#include "core/tex_manager.h"
#include "track/line_store.h"

#include <GL/gl.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

const int PLATE_SIDE = 128;

// Where an unknown bike name looks for a stand-in.
const char* fallback_pattern(const char* name)
{
    return std::strstr(name, "125") ? "125" : "250f";
}

const bike_info* find_bike(const char* name)
{
    if (const bike_info* b = bike_info_find(name))
        return b;
    const char* pattern = fallback_pattern(name);
    const bike_info* chosen = bike_info_table[0];
    for (int i = 0; bike_info_table[i]; i++)
        if (std::strstr(bike_info_table[i]->name, pattern)) {
            chosen = bike_info_table[i];
            break;
        }
    msg_printf("bike info for '%.20s' not found using '%.20s' instead", name, chosen->name);
    return chosen;
}

sphere_set* load_shape(const char* name)
{
    if (!name)
        return nullptr;
    sphere_set* s = shape_instance_create(name);
    if (!s)
        msg_printf("Warning: missing shape file %.900s", name);
    return s;
}

texture_id load_texture(const char* name)
{
    return name ? tex_load(name) : 0;
}

// The texture names a rider is dressed in: the caller's choice, replaced by
// the bike's default where the choice does not load.
struct look {
    const char* bike;
    const char* wheels;
    const char* body;
    const char* helmet;
};

void load_bike_models(rider* r, const char* tex)
{
    const bike_info& b = r->bike;
    r->frame_model = model_load_variant(b.frame_model_file, tex, 1);
    r->side_plates_model = model_load_variant(b.side_plates_model_file, tex, 1);
    r->fork_upper_model = model_load_variant(b.fork_upper_model_file, tex, 1);
    r->front_plate_model = model_load_variant(b.front_plate_model_file, tex, 1);
    r->fork_lower_model = model_load_variant(b.fork_lower_model_file, tex, 1);
    r->swingarm_model = model_load_variant(b.swingarm_model_file, tex, 1);
}

void load_wheel_models(rider* r, const char* tex)
{
    r->front_wheel_model = model_load_variant(r->bike.front_wheel_model_file, tex, 1);
    r->rear_wheel_model = model_load_variant(r->bike.rear_wheel_model_file, tex, 1);
}

void load_body_models(rider* r, const char* tex)
{
    r->plate_model = model_load_variant(r->bike.plate_model_file, tex, 0);
    r->body_model = model_load_variant(r->bike.body_model_file, tex, 1);
    r->body_fp_model = model_load_variant(r->bike.body_fp_model_file, tex, 0);
}

void load_head_model(rider* r, const char* tex)
{
    r->head_model = model_load_variant(r->bike.head_model_file, tex, 1);
}

// Textures and models, falling back to the bike's defaults as a whole so a
// rider never wears a variant's texture on the default models or the other
// way round.
void load_look(rider* r, look* names)
{
    const bike_info& b = r->bike;
    r->bike_texture = load_texture(names->bike);
    r->wheels_texture = load_texture(names->wheels);
    r->body_texture = load_texture(names->body);
    r->helmet_texture = load_texture(names->helmet);

    load_bike_models(r, names->bike);
    load_wheel_models(r, names->wheels);
    load_body_models(r, names->body);
    load_head_model(r, names->helmet);

    if (!r->bike_texture || !r->frame_model) {
        names->bike = b.bike_texture_file;
        r->bike_texture = load_texture(names->bike);
        load_bike_models(r, names->bike);
    }
    if (!r->wheels_texture || !r->front_wheel_model || !r->rear_wheel_model) {
        names->wheels = b.wheels_texture_file;
        r->wheels_texture = load_texture(names->wheels);
        load_wheel_models(r, names->wheels);
    }
    if (!r->body_texture || !r->body_model) {
        names->body = b.body_texture_file;
        r->body_texture = load_texture(names->body);
        load_body_models(r, names->body);
    }
    if (!r->helmet_texture || !r->head_model) {
        names->helmet = b.helmet_texture_file;
        r->helmet_texture = load_texture(names->helmet);
        load_head_model(r, names->helmet);
    }
}

// A colour key of the bike texture's info text, "[key:r,g,b]" with each
// channel 0..1; the default stays unless all three are numbers.
void read_plate_colour(const char* info, const char* key, unsigned char colour[3])
{
    const char* at = info ? std::strstr(info, key) : nullptr;
    if (!at)
        return;
    float v[3];
    if (std::sscanf(at + std::strlen(key), "%f,%f,%f", &v[0], &v[1], &v[2]) != 3)
        return;
    for (float f : v)
        if (!std::isfinite(f))
            return;
    for (int k = 0; k < 3; k++) {
        const float c = v[k] < 0 ? 0 : v[k] > 1 ? 1 : v[k];
        colour[k] = (unsigned char)(int)(c * 255);
    }
}

void make_plate(rider* r, const char* text)
{
    unsigned char background[3] = {255, 255, 255};
    unsigned char foreground[3] = {0, 0, 0};
    const char* info = tex_info(r->bike_texture);
    read_plate_colour(info, "[numberbackground:", background);
    read_plate_colour(info, "[numberforeground:", foreground);

    std::snprintf(r->plate_text, sizeof r->plate_text, "%s", text ? text : "");
    r->plate_texture = (texture_id)tex_make_plate(r->plate_text, PLATE_SIDE, PLATE_SIDE, foreground, background);
}

// Normal and specular maps of a chosen texture: those of its variant when
// it names one, else its own or the default's.
void load_maps(const char* default_name, const char* chosen, texture_id* normal_map, texture_id* spec_map)
{
    if (!default_name || !chosen)
        return;
    char* variant = str_variant_path(default_name, chosen, ".foo");
    const char* second = variant ? variant : default_name;
    *normal_map = (texture_id)tex_load_normal_map(chosen, second);
    *spec_map = (texture_id)tex_load_spec_map(chosen, second);
    std::free(variant);
}

// Rest positions by body index.
const float* rest_position(const rider* r, int body)
{
    const bike_info& b = r->bike;
    switch (body) {
    case RIDER_BODY_FRAME: return b.frame_centre;
    case RIDER_BODY_FRONT_WHEEL: return b.front_wheel.centre;
    case RIDER_BODY_REAR_WHEEL: return b.rear_wheel.centre;
    case RIDER_BODY_FORK_UPPER: return b.fork_upper_centre;
    case RIDER_BODY_FORK_LOWER: return b.fork_lower_centre;
    case RIDER_BODY_SWINGARM: return b.swingarm_centre;
    default: return b.rider_rest;
    }
}

void place_at_rest(rider* r, int body)
{
    static const dQuaternion identity = {1, 0, 0, 0};
    dBodyID id = r->body[body];
    const float* p = rest_position(r, body);
    dBodySetPosition(id, p[0], p[1], p[2]);
    dBodySetQuaternion(id, identity);
    dBodySetLinearVel(id, 0, 0, 0);
    dBodySetAngularVel(id, 0, 0, 0);
    dBodySetForce(id, 0, 0, 0);
    dBodySetTorque(id, 0, 0, 0);
}

// The order the bodies are put down in, at creation and at every reset.
const int PLACEMENT_ORDER[RIDER_BODIES] = {
    RIDER_BODY_FORK_UPPER,  RIDER_BODY_FORK_LOWER, RIDER_BODY_SWINGARM, RIDER_BODY_FRAME,
    RIDER_BODY_FRONT_WHEEL, RIDER_BODY_REAR_WHEEL, RIDER_BODY_RIDER,
};

void place_all_at_rest(rider* r)
{
    for (int body : PLACEMENT_ORDER)
        place_at_rest(r, body);
}

// Both fork legs as cylinders along y, turned about x to lie along the fork.
void set_fork_mass(rider* r)
{
    const bike_info& b = r->bike;
    const double spacing = b.fork_leg_spacing;
    dMass legs, leg;
    dMassSetZero(&legs);
    for (int side = -1; side <= 1; side += 2) {
        dMassSetCylinderTotal(&leg, b.fork_mass / 2.0, 2, spacing / 8, 2.0 / 3.0 * b.fork_length);
        dMassTranslate(&leg, side * spacing / 2, 0, 0);
        dMassAdd(&legs, &leg);
    }
    const double dy = (double)b.fork_lower_centre[1] - b.fork_upper_centre[1];
    const double dz = (double)b.fork_lower_centre[2] - b.fork_upper_centre[2];
    dMatrix3 rot;
    dRFromAxisAndAngle(rot, 1, 0, 0, std::atan(dz / dy));
    dMassRotate(&legs, rot);
    dBodySetMass(r->body[RIDER_BODY_FORK_UPPER], &legs);
    dBodySetMass(r->body[RIDER_BODY_FORK_LOWER], &legs);
}

// Two side boxes from the pivot to the rear axle, each of the bike's
// swingarm mass.
void set_swingarm_mass(rider* r)
{
    const bike_info& b = r->bike;
    const double w = b.frame_box[0];
    const double d[3] = {(double)b.rear_wheel.centre[0] - b.swingarm_pivot[0],
                         (double)b.rear_wheel.centre[1] - b.swingarm_pivot[1],
                         (double)b.rear_wheel.centre[2] - b.swingarm_pivot[2]};
    const double length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    dMass arm, side_box;
    dMassSetZero(&arm);
    for (int side = -1; side <= 1; side += 2) {
        dMassSetBoxTotal(&side_box, b.swingarm_mass, w / 4, w / 4, length);
        dMassTranslate(&side_box, side * w / 2, 0, 0);
        dMassAdd(&arm, &side_box);
    }
    dMatrix3 rot;
    dRFromAxisAndAngle(rot, 1, 0, 0, -std::atan(d[1] / d[2]));
    dMassRotate(&arm, rot);
    dBodySetMass(r->body[RIDER_BODY_SWINGARM], &arm);
}

void set_wheel_contact(wheel_contact* c, dBodyID body, const bike_wheel& wheel)
{
    std::memset(c, 0, sizeof *c);
    c->body = body;
    c->axle[0] = 1;
    c->ring_radius = wheel.ring_radius;
    c->tube_radius = wheel.tube_radius;
}

// The fork and the shock top out a hair beyond their rest position. Sitting
// exactly on a stop with exactly no motion (the rest pose, and every jump,
// until something compresses them) the stop's row is degenerate: the
// physics library's solver then stops short ("LCP internal error, s <= 0")
// and drops every row it had not reached, wheel contacts among them, so a
// landing bike fell through the ground.
const double TOP_OUT_CLEARANCE = 1e-9;

dJointID make_hinge(rider* r, int body1, int body2, const float anchor[3], const dReal axis[3])
{
    dJointID j = dJointCreateHinge(physics_world, nullptr);
    dJointAttach(j, r->body[body1], r->body[body2]);
    dJointSetHingeAnchor(j, anchor[0], anchor[1], anchor[2]);
    dJointSetHingeAxis(j, axis[0], axis[1], axis[2]);
    return j;
}

void make_joints(rider* r)
{
    const bike_info& b = r->bike;
    const dReal across[3] = {1, 0, 0};
    const dReal fork_axis[3] = {(dReal)b.fork_upper_centre[0] - b.fork_lower_centre[0],
                                (dReal)b.fork_upper_centre[1] - b.fork_lower_centre[1],
                                (dReal)b.fork_upper_centre[2] - b.fork_lower_centre[2]};

    r->joint[RIDER_JOINT_FRONT_AXLE] =
        make_hinge(r, RIDER_BODY_FORK_LOWER, RIDER_BODY_FRONT_WHEEL, b.front_wheel.centre, across);
    r->joint[RIDER_JOINT_REAR_AXLE] =
        make_hinge(r, RIDER_BODY_SWINGARM, RIDER_BODY_REAR_WHEEL, b.rear_wheel.centre, across);

    dJointID steer = make_hinge(r, RIDER_BODY_FORK_UPPER, RIDER_BODY_FRAME, b.fork_upper_centre, fork_axis);
    dJointSetHingeParam(steer, dParamLoStop, -M_PI / 4);
    dJointSetHingeParam(steer, dParamHiStop, M_PI / 4);
    r->joint[RIDER_JOINT_STEERING] = steer;

    dJointID fork = dJointCreateSlider(physics_world, nullptr);
    dJointAttach(fork, r->body[RIDER_BODY_FORK_UPPER], r->body[RIDER_BODY_FORK_LOWER]);
    dJointSetSliderAxis(fork, fork_axis[0], fork_axis[1], fork_axis[2]);
    dJointSetSliderParam(fork, dParamBounce, 0);
    dJointSetSliderParam(fork, dParamLoStop, -b.fork_travel);
    dJointSetSliderParam(fork, dParamHiStop, TOP_OUT_CLEARANCE);
    r->joint[RIDER_JOINT_FORK] = fork;

    dJointID arm = make_hinge(r, RIDER_BODY_SWINGARM, RIDER_BODY_FRAME, b.swingarm_pivot, across);
    dJointSetHingeParam(arm, dParamBounce, 0);
    dJointSetHingeParam(arm, dParamLoStop, -b.swingarm_travel);
    dJointSetHingeParam(arm, dParamHiStop, TOP_OUT_CLEARANCE);
    r->joint[RIDER_JOINT_SWINGARM] = arm;

    // The anchor lies far ahead of the bike, so a small turn about axis 2
    // moves the rider body almost straight up and down: the seat's
    // suspension, which the physics step drives along axis 1.
    dJointID seat = dJointCreateHinge2(physics_world, nullptr);
    dJointAttach(seat, r->body[RIDER_BODY_RIDER], r->body[RIDER_BODY_FRAME]);
    dJointSetHinge2Anchor(seat, 0, b.rider_rest[1], -50);
    const dReal axis1[3] = {0, 1, 1}, axis2[3] = {1, 0, 0};
    dJointSetHinge2Axes(seat, axis1, axis2);
    dJointSetHinge2Param(seat, dParamLoStop, 0);
    dJointSetHinge2Param(seat, dParamHiStop, 0);
    r->joint[RIDER_JOINT_RIDER] = seat;

    for (int j = 0; j < RIDER_JOINTS; j++)
        dJointSetFeedback(r->joint[j], &r->joint_feedback[j]);
}

void make_arrays(rider* r)
{
    truv_array_init(&r->gate_ticks, sizeof(int32_t));
    truv_array_init(&r->path[0], sizeof(line_point));
    truv_array_init(&r->path[1], sizeof(line_point));
    truv_array_init(&r->robot_line, sizeof(line_point));
    if (!r->gate_ticks.data || !r->path[0].data || !r->path[1].data || !r->robot_line.data)
        mem_fatal_out_of_memory();
}

}  // namespace

rider* rider_create(const char* bike_name, int tag, const char* plate_text, const char* body_texture_name,
                    const char* helmet_texture_name, const char* bike_texture_name, const char* wheels_texture_name)
{
    const bike_info* bike = find_bike(bike_name ? bike_name : "");
    rider* r = static_cast<rider*>(mem_alloc(sizeof(rider)));
    std::memset(r, 0, sizeof *r);
    r->bike = *bike;
    const bike_info& b = r->bike;

    r->frame_shape = load_shape(b.frame_shape_file);
    r->fork_upper_shape = load_shape(b.fork_upper_shape_file);
    r->fork_lower_shape = load_shape(b.fork_lower_shape_file);
    r->swingarm_shape = load_shape(b.swingarm_shape_file);
    r->rider_shape = load_shape(b.rider_shape_file);
    r->front_wheel_shape = load_shape(b.front_wheel_shape_file);
    r->rear_wheel_shape = load_shape(b.rear_wheel_shape_file);

    look names = {bike_texture_name, wheels_texture_name, body_texture_name, helmet_texture_name};
    load_look(r, &names);
    make_plate(r, plate_text);
    load_maps(b.bike_texture_file, names.bike, &r->bike_normal_map, &r->bike_spec_map);
    load_maps(b.wheels_texture_file, names.wheels, &r->wheels_normal_map, &r->wheels_spec_map);
    load_maps(b.body_texture_file, names.body, &r->body_normal_map, &r->body_spec_map);
    load_maps(b.helmet_texture_file, names.helmet, &r->helmet_normal_map, &r->helmet_spec_map);

    r->engine_inertia = b.engine_inertia;

    for (int i = 0; i < RIDER_BODIES; i++)
        r->body[i] = dBodyCreate(physics_world);
    dBodySetFiniteRotationMode(r->body[RIDER_BODY_FRONT_WHEEL], 1);
    dBodySetFiniteRotationMode(r->body[RIDER_BODY_REAR_WHEEL], 1);
    place_all_at_rest(r);

    rider_set_mass_distribution(r, 1.0f / 3.0f);
    rider_set_wheel_mass(r->body[RIDER_BODY_FRONT_WHEEL], &b.front_wheel);
    rider_set_wheel_mass(r->body[RIDER_BODY_REAR_WHEEL], &b.rear_wheel);
    set_fork_mass(r);
    set_swingarm_mass(r);

    set_wheel_contact(&r->front_contact, r->body[RIDER_BODY_FRONT_WHEEL], b.front_wheel);
    set_wheel_contact(&r->rear_contact, r->body[RIDER_BODY_REAR_WHEEL], b.rear_wheel);

    make_joints(r);
    make_arrays(r);
    rider_set_default_setup(r);

    double total = 0;
    for (int i = 0; i < RIDER_BODIES; i++) {
        dMass m;
        dBodyGetMass(r->body[i], &m);
        total += m.mass;
    }
    r->total_mass = (float)total;

    rider_reset(r);
    r->tag = tag;
    return r;
}

void rider_free(rider* r)
{
    if (!r)
        return;
    for (dBodyID body : r->body)
        if (body)
            dBodyDestroy(body);
    for (dJointID joint : r->joint)
        if (joint)
            dJointDestroy(joint);
    truv_array_free(&r->gate_ticks);
    truv_array_free(&r->path[0]);
    truv_array_free(&r->path[1]);
    truv_array_free(&r->robot_line);
    if (r->plate_texture) {
        GLuint id = (GLuint)r->plate_texture;
        glDeleteTextures(1, &id);
        // What the upload counted for the RGBA plate and its mip levels, so
        // the count comes back to where it was.
        tex_memory_bytes -= img_chain_bytes(PLATE_SIDE, PLATE_SIDE, 4);
    }
    sphere_set* shapes[] = {r->frame_shape, r->fork_upper_shape,  r->fork_lower_shape, r->swingarm_shape,
                            r->rider_shape, r->front_wheel_shape, r->rear_wheel_shape};
    for (sphere_set* s : shapes)
        std::free(s);
    std::free(r);
}

void rider_set_default_setup(rider* r)
{
    const bike_info& b = r->bike;
    auto teeth = [](float t) { return std::floor(t) < 3 ? 3.0f : std::floor(t); };
    r->final_drive = teeth(b.rear_sprocket) / teeth(b.front_sprocket);

    auto middle = [](const float range[2]) { return range[0] + (range[1] - range[0]) * 0.5f; };
    r->fork_compression = b.fork_compression_base;
    r->fork_rebound = b.fork_rebound_base;
    r->fork_spring_rate = middle(b.fork_spring_range);
    r->fork_preload = middle(b.fork_preload_range);
    r->fork_oil_level = b.fork_oil_range[0];
    r->shock_compression = b.shock_compression_base;
    r->shock_rebound = b.shock_rebound_base;
    r->shock_spring_rate = middle(b.shock_spring_range);
    r->shock_preload = middle(b.shock_preload_range);

    r->yspring = r->zspring = r->ydamping = r->zdamping = 0.5f;

    static const float defaults[RIDER_SETUP_SLOTS] = {
        0,    0,   0,           0,
        0,                                          // path ids and total mass live elsewhere
        60,   20,  10,          (float)(M_PI / 4),  // roll damping, leveling, roll limit factor and angle
        45,   75,  400,         1,                  // steering damping, strength, max force, direct
        0,    1,   0.25f,       2,                  // slow damping speed and factor, landing falloff and factor
        5000, 250, 250,         30,                 // auto clutch rpm, brake torques, max dab speed
        10,   50,  0.08726646f,                     // full and restricted lock speeds, restricted lock
    };
    for (int slot = RIDER_SETUP_ROLL_DAMPING; slot < RIDER_SETUP_SLOTS; slot++)
        r->setup[slot] = defaults[slot];

    // Air steer, wheelie stop on the front only, front antilock, auto align.
    r->options = 141;
    r->options2 &= (uint8_t)~RIDER_OPT_ARCADE;
}

void rider_reset(rider* r)
{
    place_all_at_rest(r);

    r->gates_passed = 0;
    r->gear = 0;
    r->last_shift = 0;
    r->gate_ticks.count = 0;
    r->path[0].count = 0;
    r->path[1].count = 0;
    r->robot_line.count = 0;
    r->segment = r->point_index = r->advance_tick = r->recovery = r->personality = 0;
    r->launch_time = r->robot_throttle = 0;
    r->grip_limit_tick = RIDER_NO_TICK;
    r->throttle = r->clutch = r->front_brake = r->rear_brake = r->steer = 0;
    r->dab = r->foot_down = r->back_up = r->lean = 0;
    r->drive_angle = 0;
    r->engine_speed = 0;
    std::memset(r->picked_ids, 0, sizeof r->picked_ids);
    r->recover_timer = 0;
    r->rider_contact_tick = -1;
    r->down = 0;
    r->finished = 0;
    r->land_damping = 1.0f;
    r->path_cancel = 0;
    r->crash_counter = 0;
    r->crash_count = 0;
    r->steer_limit = 0;
    std::memset(r->velocity_history, 0, sizeof r->velocity_history);

    // Seat the rider where the frame carries it; a crash may have thrown it
    // off and detached its joint.
    const bike_info& b = r->bike;
    dBodyID frame = r->body[RIDER_BODY_FRAME];
    dBodyID seat = r->body[RIDER_BODY_RIDER];
    dVector3 p;
    dBodyGetRelPointPos(frame, (dReal)b.rider_rest[0] - b.frame_centre[0], (dReal)b.rider_rest[1] - b.frame_centre[1],
                        (dReal)b.rider_rest[2] - b.frame_centre[2], p);
    dBodySetPosition(seat, p[0], p[1], p[2]);
    dBodySetRotation(seat, dBodyGetRotation(frame));
    dJointAttach(r->joint[RIDER_JOINT_RIDER], seat, frame);

    for (int i = 0; i < RIDER_BODIES; i++) {
        const dReal* q = dBodyGetPosition(r->body[i]);
        for (int k = 0; k < 3; k++)
            r->prev_position[i][k] = (float)q[k];
    }
    for (dJointFeedback& f : r->joint_feedback)
        for (int k = 0; k < 3; k++)
            f.f1[k] = f.t1[k] = f.f2[k] = f.t2[k] = 0;

    std::memset(r->erosion_ring, 0, sizeof r->erosion_ring);
    r->erosion_read = r->erosion_write = 0;
}

void rider_translate(rider* r, float dx, float dy, float dz)
{
    for (dBodyID body : r->body) {
        const dReal* p = dBodyGetPosition(body);
        dBodySetPosition(body, p[0] + dx, p[1] + dy, p[2] + dz);
    }
}

void rider_rotate(rider* r, float ax, float ay, float az, float angle)
{
    dMatrix3 rot;
    dRFromAxisAndAngle(rot, ax, ay, az, angle);
    for (dBodyID body : r->body) {
        const dReal* p = dBodyGetPosition(body);
        dReal q[3];
        for (int k = 0; k < 3; k++)
            q[k] = rot[4 * k] * p[0] + rot[4 * k + 1] * p[1] + rot[4 * k + 2] * p[2];
        dBodySetRotation(body, rot);
        dBodySetPosition(body, q[0], q[1], q[2]);
    }
}

void rider_enable(rider* r)
{
    for (dBodyID body : r->body)
        dBodyEnable(body);
}

void rider_disable(rider* r)
{
    for (dBodyID body : r->body)
        dBodyDisable(body);
}
