// The track as a POV-Ray scene in the track folder's "track.pov".
#include "editor/ed_pov.h"

#include "core/fs_stream.h"
#include "core/model.h"
#include "core/model_draw.h"
#include "core/tex_manager.h"
#include "editor/ed_state.h"
#include "track/terrain.h"
#include "track/track_globals.h"
#include "track/track_objects.h"

#include <cstring>
#include <vector>

namespace {

bool is_digit(char c)
{
    return c >= '0' && c <= '9';
}

bool is_alnum(char c)
{
    return is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

const char* file_name_of(const statue* s)
{
    return s->model ? model_name(s->model) : nullptr;
}

bool same_name(const char* a, const char* b)
{
    return a && b && std::strcmp(a, b) == 0;
}

// The texture name goes inside a POV-Ray string: a quote or a backslash
// from a track's files must not end the string and let the rest of the name
// run as scene language.
void write_pov_string(stream* s, const char* text)
{
    for (const char* p = text; *p; p++) {
        if (*p == '"' || *p == '\\')
            fs_putc(s, '\\');
        fs_putc(s, static_cast<unsigned char>(*p));
    }
}

void write_texture(stream* s, const char* name)
{
    size_t len = std::strlen(name);
    const char* type = len >= 5 && std::strcmp(name + len - 4, ".ppm") == 0 ? "ppm" : "png";
    fs_printf(s, "\t\ttexture { uv_mapping pigment { image_map { %s \"", type);
    write_pov_string(s, name[0] == '@' ? name + 1 : name);
    fs_puts(s, "\"} } scale <1,-1,1> }\n");
}

// One declaration per distinct model file, in the order of its first use.
void write_meshes(stream* s)
{
    int n = track_statues.count;
    std::vector<char> done(size_t(n), 0);
    for (int j = 0; j < n; j++) {
        const statue* st = track_statue_at(j);
        if (done[j] || !st->model)
            continue;
        const char* name = file_name_of(st);
        for (int k = j + 1; k < n; k++)
            if (same_name(file_name_of(track_statue_at(k)), name))
                done[k] = 1;
        fs_puts(s, "#declare ");
        ed_pov_identifier(s, name);
        fs_puts(s, " = ");
        model_write_pov(st->model, s);
    }
}

void write_statues(stream* s)
{
    fs_puts(s, "#declare statues = union {\n");
    for (int j = 0; j < track_statues.count; j++) {
        const statue* st = track_statue_at(j);
        if (!st->model)
            continue;
        fs_puts(s, "\tobject {\n\t\t");
        ed_pov_identifier(s, file_name_of(st));
        fs_puts(s, "\n");
        if (const char* tex = tex_name(st->texture))
            write_texture(s, tex);
        // POV-Ray's matrix takes the columns of the stored rows one after
        // another.
        const float* o = st->orientation;
        fs_printf(s, "\t\tmatrix <%f,%f,%f,%f,%f,%f,%f,%f,%f,0,0,0>\n", o[0], o[3], o[6], o[1], o[4], o[7], o[2], o[5],
                  o[8]);
        fs_printf(s, "\t\ttranslate <%f,%f,%f>\n", st->x, st->y, st->z);
        fs_puts(s, "\t}\n");
    }
    fs_puts(s, "}\n");
}

// Each billboard is a call of a macro named after its texture, which the
// one rendering the scene provides.
void write_billboards(stream* s)
{
    fs_puts(s, "#declare billboards = union {\n");
    for (int i = 0; i < track_billboards.count; i++) {
        const billboard* b = track_billboard_at(i);
        const char* tex = tex_name(b->texture);
        if (!tex)
            continue;
        fs_puts(s, "object {\n\t");
        ed_pov_identifier(s, tex);
        fs_printf(s, "()\n\ttranslate <%f,%f,%f>\n", b->x, b->y, b->z);
        fs_puts(s, "}\n");
    }
    fs_puts(s, "}\n");
}

// The unit height field of "terrain.png", mirrored in z, moved back into
// 0..1, stretched to the terrain's size and height range and lifted to its
// lowest point.
void write_ground(stream* s, const terrain* t)
{
    fs_puts(s, "#declare ground = height_field {\n\tpng \"terrain.png\"\n");
    fs_puts(s, "\tscale <1, 1, -1>\n\ttranslate <0, 0, 1>\n");
    fs_printf(s, "\tscale <%f,%f,%f>\n", t->world_size, t->max_height - t->min_height, t->world_size);
    fs_printf(s, "\ttranslate <0,%f,0>\n}\n", t->min_height);
}

}  // namespace

int ed_export_pov()
{
    stream* s = track_save_open("track.pov");
    if (!s)
        return 0;
    if (track_statues.count > 0) {
        write_meshes(s);
        write_statues(s);
    }
    write_billboards(s);
    write_ground(s, ed_state.terr ? ed_state.terr : track_terrain);
    return track_save_close(s, "track.pov");
}

void ed_pov_identifier(stream* s, const char* file_name)
{
    if (!file_name)
        return;
    const char* start = file_name[0] == '@' ? file_name + 1 : file_name;
    // A folder's last slash stays and becomes the leading underscore.
    if (const char* slash = std::strrchr(start, '/'))
        start = slash;
    const char* end = std::strrchr(start, '.');
    if (!end)
        end = start + std::strlen(start);
    if (is_digit(*start))
        fs_putc(s, '_');
    for (const char* p = start; p < end; p++)
        fs_putc(s, is_alnum(*p) ? *p : '_');
}
