// The bike table: one static, read-only record per bike model, with
// everything that makes one bike differ from another (rest positions of the
// seven parts, masses, suspension ranges, gearing, engine torque, asset names
// and the rider's limb geometry). There is no bike file; a rider copies its
// record when it is created and reads only the copy afterwards.
//
// Units: feet, slugs, seconds, radians, torques in lbf·ft, spring rates in
// lbf/ft, rpm where named. Positions are bike coordinates of the rest pose:
// x to the rider's right, y up, the bike facing -z.
#pragma once

const int BIKE_GEARS = 6;
const int BIKE_TORQUE_POINTS = 50;  // point i belongs to 500·i rpm
const int BIKE_COUNT = 45;
const int RIDER_BONES = 9;

struct bike_wheel {
    float centre[3];    // at rest
    float ring_radius;  // the tyre's centre circle
    float tube_radius;  // the tyre's cross-section
    float tyre_mass;
    float hub_radius;
    float hub_mass;
};

struct bike_info {
    const char* name;        // unique in the table, e.g. "crf450(2013)"
    const char* bike_class;  // "50", "125", "250", "250f" or "450f"
    bike_wheel front_wheel;
    bike_wheel rear_wheel;
    float frame_centre[3];
    float frame_mass;  // engine included; the frame body also carries part of the rider
    float frame_box[3];
    float fork_upper_centre[3];  // also the steering hinge anchor
    float swingarm_centre[3];
    float swingarm_pivot[3];
    float fork_lower_centre[3];  // steering and slider axis run from here to the upper centre
    float fork_leg_spacing;
    float fork_length;
    float fork_mass;  // both legs together
    float fork_spring_range[2];
    float fork_preload_range[2];
    float fork_oil_range[2];
    float fork_compression_base;
    float fork_rebound_base;
    float fork_travel;
    float swingarm_mass;  // each of the two side boxes
    float shock_spring_range[2];
    float shock_preload_range[2];
    float shock_compression_base;
    float shock_rebound_base;
    float swingarm_travel;
    float shock_linkage[2];
    float primary_ratio;
    float front_sprocket;
    float rear_sprocket;
    float gear_ratio[BIKE_GEARS];  // 0 or less: the bike has no such gear
    float engine_inertia;
    float clutch_stiffness;
    float clutch_damping;
    float closed_throttle_torque[BIKE_TORQUE_POINTS];
    float full_throttle_torque[BIKE_TORQUE_POINTS];
    float shift_down_rpm;
    float shift_up_rpm;
    float max_rpm;
    float rider_slide_axis[3];
    float rider_rest[3];
    float rider_slide_range[2];
    float rider_mass;
    const char* frame_model_file;
    const char* frame_shape_file;
    const char* bike_texture_file;
    const char* fork_upper_model_file;
    const char* fork_upper_shape_file;
    const char* fork_lower_model_file;
    const char* fork_lower_shape_file;
    const char* swingarm_model_file;
    const char* swingarm_shape_file;
    const char* front_wheel_model_file;
    const char* front_wheel_shape_file;
    const char* rear_wheel_model_file;
    const char* rear_wheel_shape_file;
    const char* wheels_texture_file;
    const char* head_model_file;
    const char* helmet_texture_file;
    const char* body_model_file;
    const char* body_fp_model_file;
    const char* rider_shape_file;
    const char* body_texture_file;
    const char* side_plates_model_file;
    const char* front_plate_model_file;
    const char* plate_model_file;
    float head_point[3];   // rider body coordinates
    float shoulder[2][3];  // left, right; rider body coordinates
    float hip[2][3];       // left, right; rider body coordinates
    float grip[2][3];      // left, right; fork upper body coordinates
    float peg[2][3];       // left, right; frame body coordinates
    float upper_arm_length;
    float forearm_length;
    float thigh_length;
    float shin_length;
    const float (*bone_centres)[3];  // rider_bone_centres
};

// The rest centres of the rider body model's nine bones, shared by every bike.
extern const float rider_bone_centres[RIDER_BONES][3];

// The 45 records in table order, ended by a null entry.
extern const bike_info* const bike_info_table[BIKE_COUNT + 1];

// The first record whose name equals `name` byte for byte, or null. Falling
// back to a similar bike is the rider's business, not the table's.
const bike_info* bike_info_find(const char* name);

// Workshop units for the setup menu. The setting s is clamped to 0..1
// first; anything that is not at least 0 (NaN included) counts as 0.
float bike_fork_spring_rate_kgmm(const bike_info* bike, float s);  // one of the two springs
float bike_fork_preload_mm(const bike_info* bike, float s);
float bike_fork_oil_level_mm(const bike_info* bike, float s);
float bike_shock_spring_rate_kgmm(const bike_info* bike, float s);
float bike_shock_preload_mm(const bike_info* bike, float s);
float bike_front_sprocket_teeth(const bike_info* bike);
float bike_rear_sprocket_teeth(const bike_info* bike);
