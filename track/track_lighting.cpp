/*
 * Reads a track's light, sky, fog, flare and clip-plane settings from keyword lines and sets up
 * the OpenGL fog. track_read_lighting starts from the defaults, feeds the lines to
 * read_lighting_line, then repairs the numbers, fills in missing sky textures and sets the fog.
 * Values go straight into the globals, while flare elements gather in a working flare that a
 * flare_point or flare_vector line appends to track_flares. An unknown keyword ends the reading,
 * but what was read before it stays.
 */
#include "track/track_lighting.h"

#include "core/fs_report.h"
#include "core/fs_stream.h"
#include "core/gl_caps.h"
#include "core/msg.h"
#include "core/tex_manager.h"

#include <GL/gl.h>

#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

const track_lighting_record LIGHTING_DEFAULTS = {
    {1.0f, 1.0f, 1.0f}, {1.0f, 1.0f, 1.0f}, {0.5f, 0.5f, 0.5f}, {0.2f, 0.2f, 0.2f}, 0.25f, 5000.0f, 0,
};

}  // namespace

// The defaults hold before the first track too (the projection reads them).
track_lighting_record track_lighting = LIGHTING_DEFAULTS;
unsigned sky_tex[5];
unsigned sky_env_tex;
float fog_color[4] = {1.0f, 1.0f, 1.0f, 1.0f};
float fog_density;
growable_array track_flares;

namespace {

const float NEAR_PLANE_MIN = 1.0f / 1024.0f;
const float NEAR_PLANE_MAX = 0.875f;
const float FAR_PLANE_MAX = 1048576.0f;

const char* const SKY_DEFAULTS[5] = {"@sky-n.ppm", "@sky-e.ppm", "@sky-s.ppm", "@sky-w.ppm", "@sky-u.ppm"};

void flare_start(flare* f)
{
    std::memset(f, 0, sizeof *f);
    f->kind = 1;
    for (int i = 0; i < FLARE_MAX_ELEMENTS; i++) {
        for (int k = 0; k < 3; k++)
            f->element_color[i][k] = 1.0f;
        f->element_scale[i] = 1.0f;
    }
}

// Scans up to `count` numbers with the format and stores each one that was
// read and is finite; a value that does not scan leaves its field alone.
// Returns the number of fields stored, all of them only when all scanned.
int scan_floats(const char* text, const char* format, float* const* fields, int count)
{
    // sscanf gets eight targets whatever the format; surplus ones are ignored, and an empty text
    // gives a negative n, so nothing is stored.
    float v[8] = {0};
    int n = std::sscanf(text, format, &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6], &v[7]);
    int stored = 0;
    // A non-finite value is skipped without stopping: "[ 0 nan 1 ]" stores the first and third
    // numbers and returns 2, leaving the second field as it was.
    for (int i = 0; i < n && i < count; i++) {
        if (std::isfinite(v[i])) {
            *fields[i] = v[i];
            stored++;
        }
    }
    return stored;
}

int scan_vector(const char* text, float* out)
{
    float* fields[3] = {&out[0], &out[1], &out[2]};
    return scan_floats(text, " [ %f %f %f ] ", fields, 3);
}

// A texture name argument: the rest of the line without trailing blanks
// (files written on other systems end their lines in "\r\n").
void argument_word(const char* arg, char* out, size_t size)
{
    // The line feed is already cut off by read_lighting_line, so only blanks, tabs and carriage
    // returns are trimmed here. Blanks inside the name stay.
    size_t n = std::strlen(arg);
    while (n > 0 && (arg[n - 1] == ' ' || arg[n - 1] == '\t' || arg[n - 1] == '\r'))
        n--;
    if (n >= size)
        n = size - 1;
    std::memcpy(out, arg, n);
    out[n] = 0;
}

// Places the working flare (position values that do not scan stay as they
// were) and starts the next one.
void place_flare(flare* working, const char* arg, int kind)
{
    // Elements must stand before this line, because the append takes the working flare as it is
    // now and the reset below starts an empty one.
    scan_vector(arg, working->position);
    working->kind = kind;
    truv_array_append(&track_flares, working);
    flare_start(working);
}

void add_flare_element(flare* working, const char* arg)
{
    if (working->element_count >= FLARE_MAX_ELEMENTS)
        return;
    // All seven items go through locals, so a faulty line adds no half-filled element and
    // element_count rises only for a usable one.
    float v[6];
    char name[1024];
    if (std::sscanf(arg, " [ %f %f ] [ %f %f %f ] %f %1023s", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], name) != 7)
        return;
    for (float f : v)
        if (!std::isfinite(f))
            return;
    int i = working->element_count++;
    working->element_shape[i][0] = v[0];
    working->element_shape[i][1] = v[1];
    working->element_color[i][0] = v[2];
    working->element_color[i][1] = v[3];
    working->element_color[i][2] = v[4];
    working->element_scale[i] = v[5];
    working->element_texture[i] = tex_load(name);
}

// One line's keyword and argument; 0 when reading must stop.
int read_lighting_line(char* line, flare* working)
{
    char* p = line;
    while (*p == ' ' || *p == '\t')
        p++;
    char* key = p;
    while (*p && *p != ' ' && *p != '\t' && *p != '\n' && *p != '\r')
        p++;
    if (p == key)
        return 1;
    // Without an argument, arg and key_end are the same place, so ending the keyword there also
    // makes the argument an empty string.
    char* key_end = p;
    while (*p == ' ' || *p == '\t')
        p++;
    char* arg = p;
    if (char* lf = std::strchr(arg, '\n'))
        *lf = 0;
    *key_end = 0;

    track_lighting_record& l = track_lighting;
    static const char* const sky_keys[5] = {"sky_n", "sky_e", "sky_s", "sky_w", "sky_u"};
    char name[1024];
    if (std::strcmp(key, "sun_vector") == 0) {
        scan_vector(arg, l.sun_vector);
    } else if (std::strcmp(key, "sun_color") == 0) {
        scan_vector(arg, l.sun_color);
    } else if (std::strcmp(key, "ambient") == 0) {
        scan_vector(arg, l.ambient);
    } else if (std::strcmp(key, "global_ambient") == 0) {
        scan_vector(arg, l.global_ambient);
    } else if (std::strcmp(key, "sky_env") == 0) {
        argument_word(arg, name, sizeof name);
        sky_env_tex = tex_load(name);
    } else if (std::strcmp(key, "flare_element") == 0) {
        add_flare_element(working, arg);
    } else if (std::strcmp(key, "flare_point") == 0) {
        place_flare(working, arg, 0);
    } else if (std::strcmp(key, "flare_vector") == 0) {
        place_flare(working, arg, 1);
    } else if (std::strcmp(key, "fog") == 0) {
        // Unlike the vectors, fog is taken whole or not at all: with three numbers of four, colour
        // and density both stay.
        float v[4] = {0, 0, 0, 0};
        float* fields[4] = {&v[0], &v[1], &v[2], &v[3]};
        if (scan_floats(arg, " [ %f %f %f ] %f ", fields, 4) == 4) {
            std::memcpy(fog_color, v, 3 * sizeof(float));
            fog_density = v[3];
        }
    } else if (std::strcmp(key, "dynamic_lighting") == 0) {
        int v = 0;
        if (std::sscanf(arg, "%d", &v) == 1)
            l.dynamic_lighting = v > 0 ? 1 : 0;
    } else if (std::strcmp(key, "near_plane") == 0) {
        float* fields[1] = {&l.near_plane};
        scan_floats(arg, "%f", fields, 1);
    } else if (std::strcmp(key, "far_plane") == 0) {
        float* fields[1] = {&l.far_plane};
        scan_floats(arg, "%f", fields, 1);
    } else {
        // sky_keys, sky_tex and SKY_DEFAULTS must keep the same order, since an index means the
        // same side in all three.
        for (int i = 0; i < 5; i++) {
            if (std::strcmp(key, sky_keys[i]) == 0) {
                argument_word(arg, name, sizeof name);
                sky_tex[i] = tex_load(name);
                return 1;
            }
        }
        msg_printf("Error reading lighting: Unknown identifier '%.950s'\n", key);
        return 0;
    }
    return 1;
}

// The near plane is clamped first because the far plane is judged against the result: near 3 and
// far 2 end as 0.875 and 2, while near 0.25 and far 0.1 bring back the default far plane of 5000.
void finish_values()
{
    track_lighting_record& l = track_lighting;
    if (l.near_plane < NEAR_PLANE_MIN)
        l.near_plane = NEAR_PLANE_MIN;
    if (l.near_plane > NEAR_PLANE_MAX)
        l.near_plane = NEAR_PLANE_MAX;
    // A far plane on the near plane leaves no depth range to draw in.
    if (!(l.far_plane > l.near_plane))
        l.far_plane = LIGHTING_DEFAULTS.far_plane;
    if (l.far_plane > FAR_PLANE_MAX)
        l.far_plane = FAR_PLANE_MAX;
    // The direction is scaled to length 1. A zero vector is replaced by the default (1, 1, 1),
    // whose length 1.732 makes each component about 0.577.
    float* s = l.sun_vector;
    float len = std::sqrt(s[0] * s[0] + s[1] * s[1] + s[2] * s[2]);
    if (!(len > 0.0f)) {
        // No direction to light from: the default sun.
        std::memcpy(s, LIGHTING_DEFAULTS.sun_vector, sizeof l.sun_vector);
        len = std::sqrt(s[0] * s[0] + s[1] * s[1] + s[2] * s[2]);
    }
    for (int k = 0; k < 3; k++)
        s[k] /= len;
}

}  // namespace

void track_lighting_defaults()
{
    track_lighting = LIGHTING_DEFAULTS;
}

void track_lighting_free()
{
    truv_array_free(&track_flares);
}

void track_read_lighting(const char* path)
{
    track_lighting_defaults();
    truv_array_free(&track_flares);
    truv_array_init(&track_flares, sizeof(flare));
    std::memset(sky_tex, 0, sizeof sky_tex);
    sky_env_tex = 0;
    fog_density = 0.0f;

    stream* s = fs_open(path, "rb");
    if (!s)
        return;
    const unsigned mark = msg_print_count();
    flare working;
    flare_start(&working);
    char line[1024];
    while (fs_gets(s, line, sizeof line)) {
        if (!read_lighting_line(line, &working))
            break;
    }
    // Runs after the last line because the planes may come in either order.
    finish_values();
    fs_report_source_after(s, mark);
    fs_close(s);

    // Texture 0 means no line has set that side, so only then is the default loaded.
    for (int i = 0; i < 5; i++)
        if (!sky_tex[i])
            sky_tex[i] = tex_load(SKY_DEFAULTS[i]);
    if (!sky_env_tex)
        sky_env_tex = tex_load("@sky-env.ppm");

    // A density of 0 makes the exponential factor 1 at every distance, so a track without a fog
    // line shows no fog.
    if (g_gl_caps.major_version > 0) {  // no context yet, no fog to set
        glFogi(GL_FOG_MODE, GL_EXP);
        glFogf(GL_FOG_DENSITY, fog_density);
        glFogfv(GL_FOG_COLOR, fog_color);
    }
}
