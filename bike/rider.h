// A rider: one bike with its rider on the track, seven rigid bodies joined
// by six joints, with a private copy of the bike's table record, the
// control inputs, engine and suspension state, setup values and option
// bits, the models, shapes and textures it is drawn and collided with, its
// crash state, gate ticks, the path buffers the robots learn from and a ring
// of wheel loads for erosion.
//
// The record is allocated once and never moves: the physics library writes
// into the feedback records inside it for the rider's whole life. It owns
// its bodies, joints, the storage of its four growable arrays, the plate
// texture and the seven shape copies; models and the other textures belong
// to their caches.
#pragma once

#include "bike/bike_info.h"
#include "core/tex_upload.h"
#include "platform/truv_array.h"

#include <ode/ode.h>

#include <cstdint>

struct model;
struct sphere_set;

// Bodies by index.
enum {
    RIDER_BODY_FRAME = 0,  // also carries the engine
    RIDER_BODY_FRONT_WHEEL = 1,
    RIDER_BODY_REAR_WHEEL = 2,
    RIDER_BODY_FORK_UPPER = 3,  // the steered part: clamps, bars, upper tubes
    RIDER_BODY_FORK_LOWER = 4,  // the legs that carry the front axle
    RIDER_BODY_SWINGARM = 5,
    RIDER_BODY_RIDER = 6,  // the rider's body as one mass
    RIDER_BODIES = 7,
};

// Joints by index.
enum {
    RIDER_JOINT_FRONT_AXLE = 0,  // hinge, fork lower - front wheel
    RIDER_JOINT_REAR_AXLE = 1,   // hinge, swingarm - rear wheel
    RIDER_JOINT_STEERING = 2,    // hinge, fork upper - frame
    RIDER_JOINT_FORK = 3,        // slider, fork upper - fork lower
    RIDER_JOINT_SWINGARM = 4,    // hinge, swingarm - frame
    RIDER_JOINT_RIDER = 5,       // hinge-2, rider - frame
    RIDER_JOINTS = 6,
};

// Bits of `options`.
const uint8_t RIDER_OPT_AIR_STEER = 1 << 0;      // read by the steering controller
const uint8_t RIDER_OPT_STOP_WHEELIES = 3 << 1;  // two-bit value: 0 none, 2 front only, 3 full
const int RIDER_OPT_STOP_WHEELIES_SHIFT = 1;
const uint8_t RIDER_OPT_FRONT_ANTILOCK = 1 << 3;
const uint8_t RIDER_OPT_REAR_ANTILOCK = 1 << 4;
const uint8_t RIDER_OPT_AUTO_SHIFT = 1 << 5;
const uint8_t RIDER_OPT_AUTO_DAB = 1 << 6;
const uint8_t RIDER_OPT_AUTO_ALIGN = 1 << 7;
// Bit of `options2`; its other bits stay 0.
const uint8_t RIDER_OPT_ARCADE = 1 << 0;

// Numbered setup values, the slots of `setup`. Slots 0-3 are the path ids
// (`picked_ids`) and slot 4 the total mass (`total_mass`).
enum {
    RIDER_SETUP_ROLL_DAMPING = 5,
    RIDER_SETUP_LEVELING = 6,
    RIDER_SETUP_ROLL_LIMIT_FACTOR = 7,
    RIDER_SETUP_ROLL_LIMIT_ANGLE = 8,
    RIDER_SETUP_STEERING_DAMPING = 9,
    RIDER_SETUP_STEERING_STRENGTH = 10,
    RIDER_SETUP_MAX_STEERING_FORCE = 11,
    RIDER_SETUP_DIRECT_STEERING = 12,
    RIDER_SETUP_SLOW_DAMPING_SPEED = 13,
    RIDER_SETUP_SLOW_DAMPING_FACTOR = 14,
    RIDER_SETUP_LAND_DAMPING_FALLOFF = 15,
    RIDER_SETUP_LAND_DAMPING_FACTOR = 16,
    RIDER_SETUP_AUTO_CLUTCH_RPMS = 17,
    RIDER_SETUP_BRAKE_TORQUE = 18,
    RIDER_SETUP_REAR_BRAKE_TORQUE = 19,
    RIDER_SETUP_MAX_DAB_SPEED = 20,
    RIDER_SETUP_FULL_LOCK_SPEED = 21,
    RIDER_SETUP_RESTRICTED_LOCK_SPEED = 22,
    RIDER_SETUP_RESTRICTED_LOCK = 23,
    RIDER_SETUP_SLOTS = 24,
};

const int RIDER_PLATE_CHARS = 7;
const int RIDER_EROSION_RING = 1024;
// The robot race tick of a rider just reset: long before any race.
const int32_t RIDER_NO_TICK = -1000000;

// One wheel's tyre and its last ground contact. The contact code writes
// point, velocity, normal, depth and the feedback of this step's joint.
struct wheel_contact {
    dBodyID body;
    float axle[3];      // in the wheel body's coordinates, (1, 0, 0)
    float ring_radius;  // the tyre's centre circle
    float tube_radius;  // the tyre's cross-section
    float point[3];     // world point of the last ground contact
    float point_velocity[3];
    float normal[3];  // unit, from the ground toward the wheel
    float depth;      // 0 = no ground contact this step
    dJointFeedback feedback;
};

// A loose foot while crashed.
struct rider_foot {
    float position[3];
    float velocity[3];
};

// A wheel load waiting to erode the ground.
struct erosion_entry {
    float x, z, dx, dz;
};

struct rider {
    bike_info bike;  // private copy, read instead of the table
    dBodyID body[RIDER_BODIES];
    dJointID joint[RIDER_JOINTS];
    dJointFeedback joint_feedback[RIDER_JOINTS];  // joint j reports into record j
    wheel_contact front_contact;
    wheel_contact rear_contact;

    // Control inputs.
    float throttle;     // 0..1
    float clutch;       // 0..1, 1 = engaged (lever released)
    float front_brake;  // 0..1
    float rear_brake;   // 0..1
    float steer;        // -1..1, +1 = left
    float dab;          // 0..1, sit and put a foot down
    float foot_down;    // 0..1, how far the feet are down
    float back_up;      // 0..1, push backwards
    float lean;         // -1..1
    int32_t gear;       // 0..5, 0 = first
    float last_shift;   // the last shift input seen, -1, 0 or +1

    // Engine and drive.
    float drive_angle;     // engine side of the clutch, radians
    float engine_speed;    // rad/s
    float engine_inertia;  // from the bike at creation
    float final_drive;     // rear / front sprocket teeth after adjustment

    // Suspension in use.
    float fork_compression;
    float fork_rebound;
    float fork_spring_rate;
    float fork_preload;
    float fork_oil_level;
    float shock_compression;
    float shock_rebound;
    float shock_spring_rate;
    float shock_preload;
    // Seat spring and damping settings, 0..1: vertical (y) and fore-aft (z).
    float yspring;
    float zspring;
    float ydamping;
    float zdamping;

    // Timing and racing lines.
    int32_t gates_passed;
    growable_array gate_ticks;  // int32 race ticks, -1 = not passed
    growable_array path[2];     // line_point, the two alternating recording buffers
    int32_t path_cancel;        // cancel bit per buffer
    growable_array robot_line;  // line_point, the line a robot follows

    // Robot driver state.
    int32_t segment;
    int32_t point_index;
    int32_t advance_tick;
    int32_t recovery;
    int32_t personality;  // 0 = none, 1..4
    float launch_time;
    float robot_throttle;
    int32_t grip_limit_tick;  // RIDER_NO_TICK after a reset

    // Setup slots 0-3: ids of the paths recorded over the last four
    // segments (by segment number mod 4); slot 4: the bodies' total mass,
    // set once at creation; slots 5-23 in `setup`.
    int32_t picked_ids[4];
    float total_mass;
    float setup[RIDER_SETUP_SLOTS];  // by RIDER_SETUP_*; slots 0-4 unused here

    // Look and shapes (models null and textures 0 when missing).
    model* frame_model;
    sphere_set* frame_shape;
    texture_id bike_texture;
    texture_id bike_normal_map;
    texture_id bike_spec_map;
    model* fork_upper_model;
    sphere_set* fork_upper_shape;
    model* fork_lower_model;
    sphere_set* fork_lower_shape;
    model* swingarm_model;
    sphere_set* swingarm_shape;
    model* front_wheel_model;
    sphere_set* front_wheel_shape;
    model* rear_wheel_model;
    sphere_set* rear_wheel_shape;
    texture_id wheels_texture;
    texture_id wheels_normal_map;
    texture_id wheels_spec_map;
    model* head_model;
    model* body_model;
    model* body_fp_model;
    sphere_set* rider_shape;
    texture_id helmet_texture;
    texture_id helmet_normal_map;
    texture_id helmet_spec_map;
    texture_id body_texture;
    texture_id body_normal_map;
    texture_id body_spec_map;
    model* side_plates_model;
    model* front_plate_model;
    model* plate_model;
    texture_id plate_texture;  // the rider's own, made from the plate text
    char plate_text[RIDER_PLATE_CHARS + 1];

    int32_t tag;                 // the caller's: race start passes the slot index
    int32_t rider_contact_tick;  // last rider-against-rider contact, -1 = none

    // Crash and physics state.
    int32_t down;           // 0, 1 went down since the last gate, 2 counted
    float land_damping;     // >= 1, 1 after a reset
    int32_t crash_counter;  // > 0 while crashed, counts down
    int32_t crash_count;
    rider_foot foot[2];            // 0 left, 1 right
    float velocity_history[4][3];  // rider body velocity at tick & 3
    int32_t finished;
    float recover_timer;  // collision timer, steps
    float steer_limit;    // left by the steering controller, 0..1

    // Where the bodies were after the last reset or unpacked frame (the base
    // of velocity estimates and extrapolation), and velocities kept across
    // a world step for remote riders.
    float prev_position[RIDER_BODIES][3];
    float saved_linear_vel[RIDER_BODIES][3];
    float saved_angular_vel[RIDER_BODIES][3];

    // Full when write + 1 == read (mod the ring size).
    erosion_entry erosion_ring[RIDER_EROSION_RING];
    int32_t erosion_read;
    int32_t erosion_write;

    uint8_t options;   // RIDER_OPT_*
    uint8_t options2;  // RIDER_OPT_ARCADE
};

// A new rider of the named bike (a similar one, with a message, when the
// table has no such name), in its rest pose, enabled, with the default
// setup. Null texture names take the bike's defaults; the tag is kept as
// given. Never null.
rider* rider_create(const char* bike_name, int tag, const char* plate_text, const char* body_texture_name,
                    const char* helmet_texture_name, const char* bike_texture_name, const char* wheels_texture_name);

// Destroys the bodies and joints, the arrays' storage, the plate texture and
// the shape copies, then the record. Any state; null does nothing.
void rider_free(rider* r);

// The default setup values, option bytes and suspension values.
void rider_set_default_setup(rider* r);

// The rest pose (every body at its rest position, identity rotations, no
// motion), the rider seated and its joint attached again, and the race state
// cleared. Setup, masses, assets, tag and plate stay.
void rider_reset(rider* r);

// Moves all seven bodies by (dx, dy, dz).
void rider_translate(rider* r, float dx, float dy, float dz);

// Gives every body the rotation about the axis by the angle (replacing its
// own) and turns its position about the world origin: meant for the rest
// pose, before rider_translate.
void rider_rotate(rider* r, float ax, float ay, float az, float angle);

void rider_enable(rider* r);
void rider_disable(rider* r);
