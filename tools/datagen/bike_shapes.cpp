// The seven sphere sets every bike and rider collides with: frame, fork
// upper, fork lower, swingarm, both wheels and the rider. All bikes share
// them, and online races check their digest, so they depend on nothing but
// the shared rest geometry of the bike table and stay byte for byte the same
// from build to build.
//
// Spheres are placed in bike coordinates of the rest pose and written
// relative to the centre of the body they belong to. At rest none reaches
// below the line through the two tyres' contacts, so a bike standing on
// flat ground touches it with its tyres only.
#include "bike/bike_info.h"
#include "datagen.h"

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

struct ball {
    float x, y, z, radius;
};

struct surface {
    float friction, stiffness, damping;
};

// Plastic and metal slide; the rider grips a little more and gives more.
const surface BIKE_PART = {0.5f, 20000, 500};
const surface RIDER_PART = {0.8f, 10000, 400};
// The same feel as the stand-in sphere of a tyre against other shapes.
const surface TYRE = {1.0f, 25000, 2500};

std::string shape_text(const std::vector<ball>& balls, const float centre[3], const surface& s)
{
    std::string out = std::to_string(balls.size()) + "\n";
    for (const ball& b : balls) {
        char line[200];
        std::snprintf(line, sizeof line, "%.5g %.5g %.5g %.5g %g %g %g\n", b.x - centre[0], b.y - centre[1],
                      b.z - centre[2], b.radius, s.friction, s.stiffness, s.damping);
        out += line;
    }
    return out;
}

// "@name.shp" → "name.shp", the member name in the base archive.
std::string member(const char* name)
{
    return name[0] == '@' ? name + 1 : name;
}

// Spheres of radius r strung from a to b, `count` of them, ends included.
void string_of(std::vector<ball>* out, const float a[3], const float b[3], float x, float r, int count)
{
    for (int i = 0; i < count; i++) {
        const float t = count > 1 ? static_cast<float>(i) / static_cast<float>(count - 1) : 0.5f;
        out->push_back({x, a[1] + (b[1] - a[1]) * t, a[2] + (b[2] - a[2]) * t, r});
    }
}

// The tyre as spheres of its tube on its centre ring. They sit half a step
// off the bottom so that none pokes below the contact the torus makes.
std::vector<ball> wheel_balls(const bike_wheel& w)
{
    std::vector<ball> out;
    const int n = 12;
    for (int i = 0; i < n; i++) {
        const float a = 2.0f * 3.14159265f * (static_cast<float>(i) + 0.5f) / n;
        out.push_back({w.centre[0], w.centre[1] - w.ring_radius * std::cos(a),
                       w.centre[2] + w.ring_radius * std::sin(a), w.tube_radius * 0.98f});
    }
    return out;
}

}  // namespace

void datagen_bike_shapes(saf_writer* archive)
{
    const bike_info& b = *bike_info_table[0];
    const float* fc = b.frame_centre;
    const float* fu = b.fork_upper_centre;
    const float half_box[3] = {b.frame_box[0] / 2, b.frame_box[1] / 2, b.frame_box[2] / 2};

    // Frame: engine cases low in the box, tank and radiators at its top
    // front, seat and rear fender running back over the rear wheel, and the
    // foot pegs, which scrape when the bike lies over.
    std::vector<ball> frame = {
        {0, fc[1] - half_box[1] + 0.35f, fc[2] - 0.3f, 0.35f},
        {0, fc[1] - half_box[1] + 0.35f, fc[2] + 0.35f, 0.35f},
        {0, fc[1] + 0.1f, fc[2] - 0.55f, 0.4f},
        {0, fc[1] + 0.9f, fc[2] - 0.55f, 0.4f},
        {-0.4f, fc[1] + 0.55f, fc[2] - 0.8f, 0.3f},
        {0.4f, fc[1] + 0.55f, fc[2] - 0.8f, 0.3f},
        {0, fc[1] + 1.05f, fc[2] + 0.3f, 0.3f},
        {0, fc[1] + 1.1f, fc[2] + 1.2f, 0.3f},
        {0, fc[1] + 1.25f, fc[2] + 2.1f, 0.28f},
        {0, fc[1] + 1.45f, fc[2] + 2.95f, 0.25f},
    };
    for (int side = 0; side < 2; side++)
        frame.push_back({fc[0] + b.peg[side][0], fc[1] + b.peg[side][1], fc[2] + b.peg[side][2], 0.15f});

    // Fork upper: the steering head and clamps, the bar with both grips,
    // the number plate in front and the high front fender.
    std::vector<ball> fork_upper = {
        {0, fu[1] + 0.1f, fu[2] + 0.05f, 0.3f},
        {0, fu[1] + 0.7f, fu[2] - 0.25f, 0.3f},
        {0, fu[1] + b.grip[0][1] - 0.05f, fu[2] + b.grip[0][2], 0.2f},
        {0, fu[1] - 0.45f, fu[2] - 0.7f, 0.25f},
        {0, fu[1] - 0.5f, fu[2] - 1.5f, 0.22f},
    };
    for (int side = 0; side < 2; side++) {
        const float g[3] = {fu[0] + b.grip[side][0], fu[1] + b.grip[side][1], fu[2] + b.grip[side][2]};
        fork_upper.push_back({g[0], g[1], g[2], 0.15f});
        fork_upper.push_back({g[0] * 0.5f, g[1] - 0.02f, g[2] - 0.02f, 0.15f});
    }

    // Fork lower: both legs from the axle up along the steering axis.
    std::vector<ball> fork_lower;
    const float* axle = b.front_wheel.centre;
    const float dy = b.fork_upper_centre[1] - b.fork_lower_centre[1];
    const float dz = b.fork_upper_centre[2] - b.fork_lower_centre[2];
    const float len = std::sqrt(dy * dy + dz * dz);
    const float leg_top[3] = {0, axle[1] + dy / len * 1.3f, axle[2] + dz / len * 1.3f};
    for (int side = 0; side < 2; side++)
        string_of(&fork_lower, axle, leg_top, (side ? 0.5f : -0.5f) * b.fork_leg_spacing, 0.14f, 4);

    // Swingarm: both arms from the pivot to the axle.
    std::vector<ball> swingarm;
    const float w = b.frame_box[0];
    for (int side = 0; side < 2; side++)
        string_of(&swingarm, b.swingarm_pivot, b.rear_wheel.centre, (side ? 0.5f : -0.5f) * w, w / 8 + 0.04f, 4);

    // Rider: seat, back and chest, shoulders and the helmet; arms and legs
    // are left out, they reach the bike at the grips and pegs.
    const float* rr = b.rider_rest;
    const float* hip = b.hip[0];
    const float* sh = b.shoulder[0];
    const float* head = b.head_point;
    std::vector<ball> rider = {
        {0, rr[1] + hip[1], rr[2] + hip[2] + 0.05f, 0.35f},
        {0, rr[1] + (hip[1] + sh[1]) * 0.5f, rr[2] + (hip[2] + sh[2]) * 0.5f + 0.1f, 0.45f},
        {0, rr[1] + sh[1] - 0.1f, rr[2] + sh[2] + 0.1f, 0.4f},
        {sh[0] + 0.1f, rr[1] + sh[1], rr[2] + sh[2], 0.25f},
        {-sh[0] - 0.1f, rr[1] + sh[1], rr[2] + sh[2], 0.25f},
        {0, rr[1] + head[1] + 0.35f, rr[2] + head[2] - 0.05f, 0.5f},
    };

    datagen_add(archive, member(b.frame_shape_file), shape_text(frame, b.frame_centre, BIKE_PART));
    datagen_add(archive, member(b.fork_upper_shape_file), shape_text(fork_upper, b.fork_upper_centre, BIKE_PART));
    datagen_add(archive, member(b.fork_lower_shape_file), shape_text(fork_lower, b.fork_lower_centre, BIKE_PART));
    datagen_add(archive, member(b.swingarm_shape_file), shape_text(swingarm, b.swingarm_centre, BIKE_PART));
    datagen_add(archive, member(b.front_wheel_shape_file),
                shape_text(wheel_balls(b.front_wheel), b.front_wheel.centre, TYRE));
    datagen_add(archive, member(b.rear_wheel_shape_file),
                shape_text(wheel_balls(b.rear_wheel), b.rear_wheel.centre, TYRE));
    datagen_add(archive, member(b.rider_shape_file), shape_text(rider, b.rider_rest, RIDER_PART));
}
