/*
 * Fills and saves the objects that stand on a track: billboards, statues, the starter, the lap
 * board and the flaggers. Each reader parses a text file entry by entry and passes the values to
 * the shared add functions, which load textures, models and shapes, set the object on the terrain
 * and append it to a global list. The lists must be created first, and the terrain must already be
 * loaded, because heights are sampled as objects are added. The savers write back the entries from
 * the first editable index on, in the form the readers accept.
 */
#include "track/track_objects.h"

#include "core/fs_report.h"
#include "core/fs_stream.h"
#include "core/game_globals.h"
#include "core/model.h"
#include "core/msg.h"
#include "core/shape.h"
#include "core/str_pool.h"
#include "core/tex_manager.h"
#include "track/objgrid.h"
#include "track/terrain_query.h"
#include "track/track_globals.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

growable_array track_billboards;
// Holds two ints for each billboard, appended before the billboard itself.
growable_array billboard_order;
growable_array track_statues;
growable_array track_flaggers;
// Refers to its billboard by index into track_billboards, as the lap board and the flaggers do, so
// it has to be reset when that list is released.
starter track_starter;
lap_board track_lap_board;
// Index at which saving starts. It is 0 after creation and release; the track loader raises it
// once the track's own billboards are in the list, so those are not written to the "billboards"
// file.
int first_editable_billboard = 0;
int first_editable_statue = 0;

namespace {

const char* intern_or_null(const char* name)
{
    return name ? str_intern(name) : nullptr;
}

bool ends_with(const std::string& name, const char* tail)
{
    // The length test comes first: without it the subtraction would wrap around for a name shorter
    // than the tail.
    size_t n = std::strlen(tail);
    return name.size() >= n && name.compare(name.size() - n, n, tail) == 0;
}

// The first variant of `name` that loads: its `tail` replaced by kind + mark
// + each picture ending in turn.
texture_id first_variant(const char* name, const std::string& tail, const char* kind, const char* mark)
{
    // The order is the preference: the first ending that gives a nonzero texture wins, so a ".seq"
    // hides a ".png" of the same name.
    static const char* const endings[] = {".seq", ".png", ".ppm"};
    for (const char* ending : endings) {
        std::string new_tail = std::string(kind) + mark + ending;
        if (texture_id id = track_load_texture_variant(name, tail.c_str(), new_tail.c_str()))
            return id;
    }
    return 0;
}

// The normal ("_norm") or specular ("_spec") variant of a statue texture:
// beside the texture itself first, then beside the model. A "-repeat"
// texture keeps that mark after the kind.
texture_id find_variant(const char* texture_name, const char* model_name, const char* kind)
{
    // For "bale-repeat.png" and "_norm" the names tried are "bale_norm-repeat.seq", then ".png"
    // and ".ppm". For "bale.png" they are "bale_norm.seq" and so on. If none loads, the model's
    // own name is used the same way, without the repeat mark. A texture name without a dot ends
    // the search at once, before the model is tried.
    std::string tex = texture_name;
    static const char* const repeat_tails[] = {"-repeat.png", "-repeat.ppm", "-repeat.seq"};
    size_t dot = tex.rfind('.');
    if (dot == std::string::npos)
        return 0;
    bool repeat = false;
    for (const char* tail : repeat_tails)
        repeat = repeat || ends_with(tex, tail);
    // The last '-' is the one that opens "-repeat", since nothing after it in the three tails
    // holds another, so the whole mark is cut off and put back behind the kind.
    texture_id id = repeat ? first_variant(texture_name, tex.substr(tex.rfind('-')), kind, "-repeat")
                           : first_variant(texture_name, tex.substr(dot), kind, "");
    if (id)
        return id;
    std::string mod = model_name;
    size_t model_dot = mod.rfind('.');
    if (model_dot == std::string::npos)
        return 0;
    return first_variant(model_name, mod.substr(model_dot), kind, "");
}

// "#rrggbb#name": the tint, and the name after the second '#'.
const char* split_tint(const char* name, uint8_t* r, uint8_t* g, uint8_t* b)
{
    // A name that does not fit the pattern comes back whole and leaves the colours untouched, so
    // the caller must set them beforehand. "#ff8000#banner.png" gives 255, 128, 0 and
    // "banner.png". The returned pointer lies inside the argument, not in a copy.
    if (std::strlen(name) < 8 || name[0] != '#' || name[7] != '#')
        return name;
    for (int k = 1; k < 7; k++)
        if (!std::isxdigit(static_cast<unsigned char>(name[k])))
            return name;
    unsigned v = unsigned(std::strtoul(std::string(name + 1, 6).c_str(), nullptr, 16));
    *r = uint8_t(v >> 16 & 255);
    *g = uint8_t(v >> 8 & 255);
    *b = uint8_t(v & 255);
    return name + 8;
}

// The name a saver writes: that of what was loaded, else the one the object
// was added with, else "null".
const char* saved_name(const char* loaded, const char* added)
{
    if (loaded)
        return loaded;
    // "null" keeps the column filled; track_read_statues turns it back into a null pointer.
    return added ? added : "null";
}

// The track's starter and lap board before a "flaggers" file gives them.
void flaggers_none()
{
    track_starter = starter{};
    // 0 would be a valid billboard index, so -1 marks that there is none.
    track_starter.billboard_index = -1;
    track_starter.walk_time = 1.0f;
    track_lap_board = lap_board{};
    track_lap_board.billboard_index = -1;
}

}  // namespace

billboard* track_billboard_at(int index)
{
    return static_cast<billboard*>(truv_array_at(&track_billboards, index));
}

statue* track_statue_at(int index)
{
    return static_cast<statue*>(truv_array_at(&track_statues, index));
}

void track_objects_create()
{
    // Sets up the lists without releasing what they held, so over filled lists track_objects_free
    // has to run first.
    truv_array_init(&billboard_order, sizeof(int));
    truv_array_init(&track_billboards, sizeof(billboard));
    truv_array_init(&track_statues, sizeof(statue));
    truv_array_init(&track_flaggers, sizeof(flagger));
    objgrid_create();
    first_editable_billboard = 0;
    first_editable_statue = 0;
}

void track_free_statue_shapes()
{
    for (int k = 0; k < track_statues.count; k++) {
        std::free(track_statue_at(k)->shape);
        // Clearing the pointer makes a second call harmless: the track release calls this directly
        // and then again through track_objects_free.
        track_statue_at(k)->shape = nullptr;
    }
}

void track_objects_free()
{
    objgrid_free();
    // Must come before the statue list is released, because the shapes are reached through its
    // entries.
    track_free_statue_shapes();
    truv_array_free(&track_statues);
    truv_array_free(&track_billboards);
    truv_array_free(&billboard_order);
    truv_array_free(&track_flaggers);
    // Their billboards are gone with the list.
    flaggers_none();
    first_editable_billboard = 0;
    first_editable_statue = 0;
}

int track_add_billboard(float x, float height_above_ground, float z, float width, float height,
                        const char* texture_name)
{
    billboard b;
    std::memset(&b, 0, sizeof b);
    // White stands for no tint; split_tint overwrites it when the name carries one, and the saver
    // leaves out the prefix when red, green and blue are all 255.
    b.r = b.g = b.b = b.a = 255;
    const char* name = texture_name ? split_tint(texture_name, &b.r, &b.g, &b.b) : nullptr;
    b.texture = name ? tex_load(name) : 0;
    // The name is kept without its tint even if the texture did not load, so the saver can still
    // write the entry. Interning matters because the readers pass a local buffer that the next
    // entry overwrites.
    b.texture_file = intern_or_null(name);
    b.x = x;
    b.z = z;
    b.width = width;
    b.height = height;
    b.height_above_ground = height_above_ground;
    b.y = height_above_ground + terrain_height_at(track_terrain, x, z);
    // The sorting space grows first, so that every billboard has its two entries.
    int zero = 0;
    if (truv_array_append(&billboard_order, &zero) && truv_array_append(&billboard_order, &zero))
        truv_array_append(&track_billboards, &b);
    return track_billboards.count - 1;
}

int track_add_statue(float x, float height_above_ground, float z, float heading, const char* model_name,
                     const char* texture_name, const char* shape_name)
{
    statue s;
    std::memset(&s, 0, sizeof s);
    // From 3.25 up the heading encodes a spin instead of a direction: 4 gives 2^4 = 16.
    // track_object_orient tests the same limit, so the two must change together.
    s.spin = heading >= 3.25f ? std::pow(2.0f, heading) : 0.0f;
    s.model = model_name ? model_get(model_name) : nullptr;
    // Without a model no texture is loaded, but the names are still stored below, so saving the
    // track keeps them.
    if (s.model && texture_name) {
        s.texture = tex_load(texture_name);
        if (g_settings.shaders_on) {
            s.normal_texture = find_variant(texture_name, model_name, "_norm");
            s.spec_texture = find_variant(texture_name, model_name, "_spec");
        }
    }
    if (shape_name) {
        // The statue owns this shape instance; it is released by track_free_statue_shapes.
        s.shape = shape_instance_create(shape_name);
        if (!s.shape)
            msg_printf("Warning: missing shape file %.900s", shape_name);
    }
    s.x = x;
    s.z = z;
    s.height_above_ground = height_above_ground;
    s.heading = heading;
    s.model_file = intern_or_null(model_name);
    s.texture_file = intern_or_null(texture_name);
    s.shape_file = intern_or_null(shape_name);
    track_reseat_statue(&s);
    s.contact_tick = 0;
    // If the list did not take the statue, nothing else holds the shape, so it is freed here.
    if (!truv_array_append(&track_statues, &s))
        std::free(s.shape);
    return track_statues.count - 1;
}

void track_reseat_statue(statue* s)
{
    // Derives the absolute height and the orientation from x, z, heading and height above ground.
    // It has to run again after a change to one of these or to the terrain below, or the statue
    // keeps its old place and tilt.
    s->y = terrain_height_at(track_terrain, s->x, s->z) + s->height_above_ground;
    track_object_orient(s->orientation, s->x, s->z, s->heading);
}

texture_id track_load_texture_variant(const char* name, const char* tail, const char* new_tail)
{
    std::string n = name;
    if (!ends_with(n, tail))
        return 0;
    // With tail ".png" and new tail "_norm.seq", "wall.png" becomes "wall_norm.seq".
    n.replace(n.size() - std::strlen(tail), std::string::npos, new_tail);
    return tex_load(n.c_str());
}

// Builds a rotation matrix stored row by row, with right, up and forward as its columns. The
// heading picks one of three cases: from 3.25 up the identity, above -2 pi a direction in radians
// tilted to the ground, and at or below -2 pi a direction that stays upright, so -7 ignores the
// slope.
void track_object_orient(float m[9], float x, float z, float heading)
{
    if (heading >= 3.25f) {
        static const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
        std::memcpy(m, identity, sizeof identity);
        return;
    }
    float right[3] = {std::cos(heading), 0.0f, -std::sin(heading)};
    float up[3] = {0.0f, 1.0f, 0.0f};
    if (heading > float(-2.0 * M_PI)) {
        float h0 = terrain_height_at(track_terrain, x, z);
        float h1 = terrain_height_at(track_terrain, x + 1.0f, z);
        float h2 = terrain_height_at(track_terrain, x, z + 1.0f);
        // The actual steps, which far from the origin are not exactly 1 ft.
        float dx = (x + 1.0f) - x;
        float dz = (z + 1.0f) - z;
        // The ground normal from the height differences one step along x and along z. Ground
        // rising 1 ft per foot along x gives (-1, 1, 0), which is about (-0.707, 0.707, 0) after
        // normalising.
        up[0] = -(h1 - h0) * dz;
        up[1] = dx * dz;
        up[2] = -(h2 - h0) * dx;
        float len = std::sqrt(up[0] * up[0] + up[1] * up[1] + up[2] * up[2]);
        for (float& c : up)
            c /= len;
    }
    // Forward is right cross up. On a slope the level right vector is not perpendicular to up, so
    // the product is shorter than 1 and must be normalised.
    float forward[3] = {right[1] * up[2] - right[2] * up[1], right[2] * up[0] - right[0] * up[2],
                        right[0] * up[1] - right[1] * up[0]};
    float flen = std::sqrt(forward[0] * forward[0] + forward[1] * forward[1] + forward[2] * forward[2]);
    for (float& c : forward)
        c /= flen;
    // Right is made anew as up cross forward, which tilts it into the ground plane. For the slope
    // above and heading 0 it turns from (1, 0, 0) into (0.707, 0.707, 0).
    right[0] = up[1] * forward[2] - up[2] * forward[1];
    right[1] = up[2] * forward[0] - up[0] * forward[2];
    right[2] = up[0] * forward[1] - up[1] * forward[0];
    float ulen = std::sqrt(up[0] * up[0] + up[1] * up[1] + up[2] * up[2]);
    for (float& c : up)
        c /= ulen;
    const float result[9] = {right[0], up[0], forward[0], right[1], up[1], forward[1], right[2], up[2], forward[2]};
    std::memcpy(m, result, sizeof result);
}

void track_statue_names(const statue* s, const char* names[3])
{
    // The order model, texture, shape is the column order of the "statues" file.
    names[0] = saved_name(s->model ? model_name(s->model) : nullptr, s->model_file);
    names[1] = saved_name(s->texture ? tex_name(s->texture) : nullptr, s->texture_file);
    names[2] = saved_name(s->shape ? shape_get_name(s->shape) : nullptr, s->shape_file);
}

void track_read_billboards(const char* path)
{
    stream* s = fs_open(path, "rb");
    if (!s)
        return;
    const unsigned mark = msg_print_count();
    float x, hag, z, width, height;
    char name[1024];
    // Reading ends at the first entry that does not give all six values; those before it stay. The
    // width 1023 leaves room for the terminating zero in the buffer.
    while (fs_scanf(s, "[ %f %f %f ] %f %f %1023s ", &x, &hag, &z, &width, &height, name) == 6)
        track_add_billboard(x, hag, z, width, height, name);
    fs_report_source_after(s, mark);
    fs_close(s);
}

void track_read_statues(const char* path)
{
    stream* s = fs_open(path, "rb");
    if (!s)
        return;
    const unsigned mark = msg_print_count();
    float x, hag, z, heading;
    char names[3][1024];
    while (fs_scanf(s, "[ %f %f %f ] %f %1023s %1023s %1023s ", &x, &hag, &z, &heading, names[0], names[1], names[2]) ==
           7) {
        const char* n[3];
        // Just the exact word "null" means no name; the pointers refer to buffers reused by the
        // next entry, which is why track_add_statue interns them.
        for (int k = 0; k < 3; k++)
            n[k] = std::strcmp(names[k], "null") == 0 ? nullptr : names[k];
        track_add_statue(x, hag, z, heading, n[0], n[1], n[2]);
    }
    fs_report_source_after(s, mark);
    fs_close(s);
}

namespace {

// Reads `count` names, each " %1023s "; false when one does not scan.
bool read_names(stream* s, char (*names)[1024], int count)
{
    for (int k = 0; k < count; k++)
        if (fs_scanf(s, " %1023s ", names[k]) != 1)
            return false;
    return true;
}

int clamp_gate(int gate, int gate_count)
{
    // The upper limit is applied first, so with no gates every number ends at -1. With 5 gates, 9
    // becomes 4 and -7 becomes -1.
    if (gate > gate_count - 1)
        gate = gate_count - 1;
    return gate < -1 ? -1 : gate;
}

// The starter, the lap board and the flaggers, as far as they read.
void read_flaggers(stream* s, int gate_count)
{
    char names[5][1024];
    float v[9];
    // Nine numbers: the start and end of the walk, its time, then the billboard's width and
    // height. Nothing is stored until the five names have also been read, so a broken starter
    // entry leaves the defaults and ends the reading.
    if (fs_scanf(s, " [ %f %f %f ] [ %f %f %f ] %f %f %f ", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6], &v[7],
                 &v[8]) != 9 ||
        !read_names(s, names, 5))
        return;
    std::memcpy(track_starter.walk_from, &v[0], sizeof track_starter.walk_from);
    std::memcpy(track_starter.walk_to, &v[3], sizeof track_starter.walk_to);
    track_starter.walk_time = v[6];
    // The starter's billboard stands at the start of the walk, with the second coordinate taken as
    // height above ground.
    track_starter.billboard_index = track_add_billboard(v[0], v[1], v[2], v[7], v[8], names[0]);
    for (int k = 0; k < 5; k++)
        track_starter.textures[k] = tex_load(names[k]);

    // If the lap board does not read, the starter above stays and the flaggers are not tried,
    // since the sections have no labels and are told apart by order alone.
    if (fs_scanf(s, " [ %f %f %f ] %f %f ", &v[0], &v[1], &v[2], &v[3], &v[4]) != 5 || !read_names(s, names, 4))
        return;
    track_lap_board.billboard_index = track_add_billboard(v[0], v[1], v[2], v[3], v[4], names[0]);
    for (int k = 0; k < 4; k++)
        track_lap_board.textures[k] = tex_load(names[k]);

    int gates[4];
    while (fs_scanf(s, " [ %f %f %f ] %f %f %d %d %d %d", &v[0], &v[1], &v[2], &v[3], &v[4], &gates[0], &gates[1],
                    &gates[2], &gates[3]) == 9 &&
           read_names(s, names, 2)) {
        flagger f;
        f.billboard_index = track_add_billboard(v[0], v[1], v[2], v[3], v[4], names[0]);
        f.normal_texture = tex_load(names[0]);
        f.alert_texture = tex_load(names[1]);
        for (int k = 0; k < 4; k++)
            f.watched_gates[k] = clamp_gate(gates[k], gate_count);
        truv_array_append(&track_flaggers, &f);  // a list that cannot grow drops it
    }
}

}  // namespace

void track_read_flaggers(const char* path, int gate_count)
{
    // Done before the file is opened, so a track without one does not keep the previous track's
    // starter and lap board.
    flaggers_none();

    stream* s = fs_open(path, "rb");
    if (!s)
        return;
    const unsigned mark = msg_print_count();
    read_flaggers(s, gate_count);
    fs_report_source_after(s, mark);
    fs_close(s);
}

int track_save_billboards()
{
    stream* s = track_save_open("billboards");
    if (!s)
        return 0;
    for (int k = first_editable_billboard; k < track_billboards.count; k++) {
        const billboard* b = static_cast<const billboard*>(truv_array_at(&track_billboards, k));
        const char* name = b->texture ? tex_name(b->texture) : nullptr;
        if (!name)
            name = b->texture_file;
        // An entry with no texture name cannot be written in a form the reader accepts, so it is
        // left out.
        if (!name)
            continue;
        // The height above ground is written, not y, so after a terrain change the billboard is
        // seated on the new ground at the next load.
        fs_printf(s, "[%f %f %f] %f %f ", b->x, b->height_above_ground, b->z, b->width, b->height);
        if (b->r == 255 && b->g == 255 && b->b == 255)
            fs_printf(s, "%s\n", name);
        else
            fs_printf(s, "#%02x%02x%02x#%s\n", b->r, b->g, b->b, name);
    }
    return track_save_close(s, "billboards");
}

int track_save_statues()
{
    stream* s = track_save_open("statues");
    if (!s)
        return 0;
    for (int k = first_editable_statue; k < track_statues.count; k++) {
        const statue* st = track_statue_at(k);
        const char* names[3];
        // Missing names arrive as "null", so each line has the seven fields track_read_statues
        // requires; an empty column would make it stop there and lose the rest.
        track_statue_names(st, names);
        fs_printf(s, "[%f %f %f] %f %s %s %s\n", st->x, st->height_above_ground, st->z, st->heading, names[0], names[1],
                  names[2]);
    }
    return track_save_close(s, "statues");
}
