// Sphere-set collision shapes (".shp"): statues and the bike and rider parts
// collide as sets of spheres. Each file is loaded once and cached for the
// run; every user takes a private copy whose sphere array it overwrites with
// world positions, while `source` keeps the body-space values.
#pragma once

// Seven 32-bit floats, in file order.
struct sphere {
    float x, y, z;    // centre in the shape's own coordinates (feet)
    float radius;     // feet
    float friction;   // a contact's mu
    float stiffness;  // spring constant
    float damping;    // damping constant
};

// One allocation: this record, then `count` spheres, then the name text.
struct sphere_set {
    char* name;
    int count;
    sphere* spheres;
    sphere_set* source;  // the cached set of a private copy; null in the cache
    float bound;         // largest |centre| + radius, 0 without spheres
};

// The cached set for the name (passed to fs_open unchanged), loaded on first
// request; null when the file cannot be opened or read (nothing is cached, so
// a later request tries again). A sphere whose centre or radius lies beyond
// 10000 ft, whose radius, friction or damping is negative or whose stiffness
// is below 1 refuses the whole file, with a message naming it and its
// folder.
sphere_set* shape_load(const char* name);

// A private copy of the named set in one allocation, released by its owner
// with free(); null when the set cannot be loaded.
sphere_set* shape_instance_create(const char* name);

const char* shape_get_name(const sphere_set* set);
float shape_get_bound(const sphere_set* set);

// Releases every cached set and empties the cache. A private copy keeps
// pointing at its source, so the copies go first (the statues' with the
// track, the riders' with the riders).
void shape_free_all();
