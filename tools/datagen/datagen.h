// The game-data generator: every asset the game ships is made here, one
// place per kind of asset, and gathered into the base archive. Output is
// byte-identical from run to run: nothing depends on the time, the machine
// or the order of a hash.
#pragma once
#include "tools/lib/saf_writer.h"

#include <string>
#include <vector>

// Adds a member to the base archive; a name the archive refuses is a fault
// of this program, which then stops.
void datagen_add(saf_writer* archive, const std::string& name, const std::string& bytes);

// An RGBA picture, rows top to bottom.
struct datagen_picture {
    int width = 0, height = 0;
    std::vector<unsigned char> rgba;
    unsigned char* at(int x, int y) { return &rgba[((size_t)y * width + x) * 4]; }
};

datagen_picture datagen_picture_make(int width, int height, const unsigned char fill[4]);

// PNG file bytes (8-bit RGBA, or RGB when `rgb` is set).
std::string datagen_png(const datagen_picture& picture, bool rgb);

// 16-bit grey PNG file bytes, samples row by row from the top.
std::string datagen_png_gray16(const std::vector<unsigned short>& samples, int width, int height);

// One place per kind of asset.
void datagen_fonts(saf_writer* archive);
void datagen_textures(saf_writer* archive);
void datagen_models(saf_writer* archive);
void datagen_shapes(saf_writer* archive);
// The bike table's own assets: shared sphere sets, bikes and wheels, rider.
void datagen_bike_shapes(saf_writer* archive);
void datagen_bikes(saf_writer* archive);
void datagen_rider(saf_writer* archive);
void datagen_tracks(saf_writer* archive);
// Engine sounds: the class default ".braap" files, tables and samples.
void datagen_sounds(saf_writer* archive);
// The heads-up display's pictures and the points series on the tracks.
void datagen_hud(saf_writer* archive);

// What the racing lines of a generated track are made from: its centre line
// (closed, samples in riding order), the height field, the stretches over
// jumps, and its timing gates with the two lap lists as the track's file
// has them.
struct datagen_gate {
    double x, z;    // centre
    double dx, dz;  // direction of passage, unit
    double radius;
};
struct datagen_course {
    std::vector<double> x, z;
    std::vector<bool> jump;  // the sample is on a table top's face, table or landing
    const float* heights = nullptr;
    int verts = 0;  // per side
    double cell = 0.0;
    std::vector<datagen_gate> gates;
    std::vector<int> first_lap, normal_lap;  // lap-list entries
    double start = 0.0;                      // feet along the centre line where the lines start
    // The places at the starting gate, feet right of the centre line as the
    // riders face: the lines of the first segment start from each of them
    // and run into the lanes between funnel_from and funnel_to (feet along
    // the centre line).
    std::vector<double> grid;
    double funnel_from = 0.0, funnel_to = 0.0;
};

// The track's "lines_novice", "lines_amateur" and "lines_expert": laps
// ridden in code, one per lane and skill, cut into segments at the gates.
void datagen_track_lines(saf_writer* archive, const std::string& folder, const datagen_course& course);

// The starter track's ground dressing (track_decals.cpp): the transition
// ground type laid into the tile map (its tileinfo entry returned), and the
// decals with their pictures, placed along the course.
typedef void (*starter_course_point)(double t, double* x, double* z);
std::string datagen_starter_transitions(std::string* tilemap, int tiles, int dirt, int grass, int transition);
void datagen_starter_dressing(saf_writer* archive, const std::string& folder, const unsigned char dirt[3],
                              const unsigned char grass[3], starter_course_point course);

// The starter track's sand patch in the infield, far off the riding line:
// its centre and mean radius (feet). The editor's ground types, decals,
// statues and billboards gather round it.
constexpr double STARTER_SAND_X = 980.0, STARTER_SAND_Z = 1060.0, STARTER_SAND_RADIUS = 72.0;
// Lays the sand patch into the grass of the tile map (tiles of `tile` feet):
// plain sand (type 2) and its variant inside, the grass-sand transitions
// round its edge from type `first_type` on (the variant first). Adds their
// pictures and returns their tileinfo entries.
std::string datagen_starter_sand(saf_writer* archive, const std::string& folder, std::string* tilemap, int tiles,
                                 double tile, const datagen_picture& grass, const datagen_picture& sand,
                                 const datagen_picture& sand_variant, int first_type);

// A point of a course's centre line, once round for t in 0..1.
typedef void (*datagen_course_point)(double t, double* x, double* z);
// Feet along a course's centre line from t = 0 to t, and back.
double datagen_course_along(datagen_course_point course, double t);
double datagen_course_t(datagen_course_point course, double along);

// The starter track's start: a gate of 40 pieces in one line across the
// course, on a flat dirt pad that funnels back into the course's bed ahead
// of it (tracks.cpp). A bike's bars are 2.5 ft across: a piece every 4 ft
// leaves a foot and a half between neighbours' bars for the wobble of a
// launch, and at that pitch two robots' boxes for riders in the way (2 ft
// either side) meet without overlapping.
constexpr int STARTER_GATE_PIECES = 40;
constexpr double STARTER_GATE_PITCH = 4.0;
// Where piece k's rider waits across the course: feet right of the centre
// line as the riders face, piece 0 on the inside of the bend.
double datagen_starter_gate_offset(int k);
// Half-width of the riding surface, feet from the centre line, `along`
// feet along it past gate 0 (0 up to the lap): the 32 ft bed, widened to
// the pad at the start.
double datagen_starter_half_width(double along);
// The starter track's objects beyond its terrain (statues, billboards,
// flaggers, cameras, map and the art they use) around the course on a
// terrain `world_size` feet square with `gates` timing gates evenly along
// it, the front row's frames waiting `start` feet past gate 0; returns the "startinggate:"
// section of its "timing_gates".
std::string datagen_starter_objects(saf_writer* archive, datagen_course_point course, double world_size, int gates,
                                    double start);
// The sky box faces ("sky-n.ppm" .. "sky-u.ppm", the sun's disc where the
// sun vector points), the sky's reflection "sky-env.ppm" and the loading
// screen's "title.png".
void datagen_sky(saf_writer* archive, const float sun_vector[3]);
// The lens-flare element pictures in the track folder; returns the
// "lighting" lines of one flare toward the sun.
std::string datagen_flares(saf_writer* archive, const std::string& folder, const float sun_vector[3]);
// The paddock, a small track with none of the optional files.
void datagen_paddock(saf_writer* archive);
