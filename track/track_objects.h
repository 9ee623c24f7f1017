// Objects placed on a track besides the terrain: billboards (camera-facing
// sprites: trackside boards, the flagger figures and the dirt particles),
// statues (placed models, optionally with a sphere-set collision shape) and
// the flagger figures. Objects keep their height above the ground and take
// their absolute height from the terrain whenever they are placed or
// re-seated.
#pragma once

#include "platform/truv_array.h"
#include "track/terrain.h"

#include <cstdint>

struct model;
struct sphere_set;

// The first billboards are the dirt-particle sprites.
constexpr int PARTICLE_BILLBOARD_COUNT = 2000;

struct billboard {
    float x;
    float y;  // ground height at (x, z) plus height_above_ground
    float z;
    float width;
    float height_above_ground;
    float height;
    int sort_key;        // written by the scene every frame
    texture_id texture;  // 0 = not drawn
    uint8_t r, g, b, a;  // tint; a = 0 is not drawn
    // The texture name it was added with (without a tint prefix), kept so
    // that a texture that failed to load is still saved; null without one.
    const char* texture_file;
};

struct statue {
    struct model* model;  // null = nothing drawn
    sphere_set* shape;    // own copy, null = no collisions
    texture_id texture;
    texture_id normal_texture;
    texture_id spec_texture;
    float x, y, z;  // y = ground height plus height_above_ground
    float height_above_ground;
    float heading;         // >= 3.25 spins to face the camera, <= -2 pi stands upright
    float orientation[9];  // row by row; columns are right, up, forward
    float spin;            // 2^heading when heading >= 3.25, else 0
    int contact_tick;      // race tick of the last rider contact
    // The names it was added with (null where none was given), kept so that
    // a model, texture or shape that failed to load is still saved. Code
    // that changes model, texture or shape changes these as well.
    const char* model_file;
    const char* texture_file;
    const char* shape_file;
};

// A course marshal: shows alert_texture while a gate it watches is flagged.
struct flagger {
    int billboard_index;
    texture_id normal_texture;
    texture_id alert_texture;
    int watched_gates[4];  // timing-gate indexes, -1 = none
};

struct starter {
    int billboard_index;  // -1 = none
    texture_id textures[5];
    float walk_from[3];  // y is the height above the ground
    float walk_to[3];
    float walk_time;  // seconds
};

struct lap_board {
    int billboard_index;  // -1 = none
    texture_id textures[4];
};

// The track lists, created by the track loader and released with the track.
extern growable_array track_billboards;  // of billboard
extern growable_array billboard_order;   // of int, two per billboard: the scene's sorting space
extern growable_array track_statues;     // of statue: starting-gate pieces first
extern growable_array track_flaggers;    // of flagger
extern starter track_starter;
extern lap_board track_lap_board;

// The list lengths after the flaggers were read: the savers write only the
// objects from here on (never particles, flagger sprites or gate pieces).
extern int first_editable_billboard;
extern int first_editable_statue;

// The billboard at an index of track_billboards (the caller keeps the index
// below the count).
billboard* track_billboard_at(int index);
// Likewise the statue at an index of track_statues.
statue* track_statue_at(int index);

// Creates the lists (and the statue grid's cells) empty.
void track_objects_create();

// Frees every statue's shape copy, the lists and the grid cells, leaving
// them empty, with neither starter nor lap board.
void track_objects_free();

// Frees every statue's shape copy alone (the statues then have none).
void track_free_statue_shapes();

// Appends a billboard; the texture name may start with "#rrggbb#" for a tint.
// Returns its index (when the lists cannot grow, the last index).
int track_add_billboard(float x, float height_above_ground, float z, float width, float height,
                        const char* texture_name);

// Appends a statue with its model, texture (and their normal and specular
// variants when shaders are on) and shape; any name may be null. Returns its
// index (when the list cannot grow, the last index). Not entered into the
// statue grid.
int track_add_statue(float x, float height_above_ground, float z, float heading, const char* model_name,
                     const char* texture_name, const char* shape_name);

// Recomputes y and the orientation after a move, a turn or a terrain change.
void track_reseat_statue(statue* s);

// When `name` ends with `tail`, loads the texture named with that tail
// replaced by `new_tail`; else 0.
texture_id track_load_texture_variant(const char* name, const char* tail, const char* new_tail);

// The orientation of an object standing at (x, z) with the heading: identity
// from 3.25 up, upright at -2 pi and below, else tilted to the ground. On
// flat ground heading h faces (sin h, 0, cos h).
void track_object_orient(float out[9], float x, float z, float heading);

// The model, texture and shape names the savers write for a statue: those of
// what it loaded, else those it was added with, else "null".
void track_statue_names(const statue* s, const char* names[3]);

// Readers of the track files (given by their full names); a missing file
// adds nothing, and reading stops silently at the first malformed entry.
void track_read_billboards(const char* path);
void track_read_statues(const char* path);
// The starter, the lap board and the course marshals; watched gates are held
// to -1 .. gate_count - 1.
void track_read_flaggers(const char* path, int gate_count);

// Write "billboards" and "statues" of the current track folder; 1, or 0
// after a message when the file could not be written (the old one stays).
int track_save_billboards();
int track_save_statues();
