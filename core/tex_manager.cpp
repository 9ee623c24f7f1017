#include "core/tex_manager.h"

#include "core/fs_stream.h"
#include "core/game_globals.h"
#include "core/image.h"
#include "core/image_mip.h"
#include "core/image_png.h"
#include "core/mem.h"
#include "core/msg.h"
#include "core/str_pool.h"
#include "platform/truv_array.h"

#include <GL/gl.h>
#include <strings.h>

#include <cctype>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <vector>

int tex_generation = 0;

namespace {

struct texture_entry {
    int id;
    int generation;  // 0 = permanent
    int bytes;       // what this load added to tex_memory_bytes
    char* info;      // PNG info text, owned
    char name[1];    // stored with the entry
};

struct image_entry {
    int width;
    int height;
    int channels;  // always 4
    unsigned char* pixels;
    int generation;
    int bytes;
    char name[1];
};

struct anim_frame {
    int width;
    int height;
    int channels;
    unsigned char* pixels;  // chain, owned by the animation
};

struct anim_entry {
    int texture;
    int length;  // sequence entries
    int current;
    int ticks_per_step;
    int loop;
    int start;
    int paused;
    int frame_count;
    anim_frame* frames;  // in the same allocation
    int* sequence;       // in the same allocation
};

struct texture_alias {
    const char* name;
    const char* target;
};

const char* const WHITE_TEXTURE = "@colors/white.png";

growable_array s_textures;    // texture_entry*
growable_array s_images;      // image_entry*
growable_array s_animations;  // anim_entry*
growable_array s_aliases;     // texture_alias
bool s_textures_made = false;
bool s_images_made = false;

template <typename T>
T* at(const growable_array& a, int i)
{
    return *static_cast<T**>(truv_array_at(&a, i));
}

void make_texture_arrays()
{
    if (s_textures_made)
        return;
    truv_array_init(&s_textures, sizeof(texture_entry*));
    truv_array_init(&s_animations, sizeof(anim_entry*));
    truv_array_init(&s_aliases, sizeof(texture_alias));
    s_textures_made = true;
}

bool is_pow2(int s)
{
    return (s & (s - 1)) == 0;
}

// Trims blank space at both ends, in place.
char* trim(char* text)
{
    while (std::isspace((unsigned char)*text))
        text++;
    size_t n = std::strlen(text);
    while (n > 0 && std::isspace((unsigned char)text[n - 1]))
        text[--n] = '\0';
    return text;
}

// Cache lookups try the exact name first, then the name ignoring case (with
// a warning, since a case-sensitive file system would not find the file).
template <typename Entry>
Entry* find_cached(const growable_array& entries, const char* name)
{
    for (int i = 0; i < entries.count; i++) {
        Entry* e = at<Entry>(entries, i);
        if (std::strcmp(e->name, name) == 0)
            return e;
    }
    for (int i = 0; i < entries.count; i++) {
        Entry* e = at<Entry>(entries, i);
        if (strcasecmp(e->name, name) == 0) {
            msg_printf("Warning: case mismatch on '%.900s'", name);
            return e;
        }
    }
    return nullptr;
}

template <typename Entry>
Entry* new_named(const char* name)
{
    size_t n = std::strlen(name);
    Entry* e = static_cast<Entry*>(mem_alloc(int(offsetof(Entry, name) + n + 1)));
    std::memcpy(e->name, name, n + 1);
    return e;
}

template <typename Entry>
Entry* find_by_texture(const growable_array& entries, int Entry::*field, texture_id id)
{
    for (int i = 0; i < entries.count; i++) {
        Entry* e = at<Entry>(entries, i);
        if (e->*field == id)
            return e;
    }
    return nullptr;
}

texture_entry* find_texture(texture_id id)
{
    return find_by_texture(s_textures, &texture_entry::id, id);
}

anim_entry* find_animation(texture_id id)
{
    return find_by_texture(s_animations, &anim_entry::texture, id);
}

// Opens a texture file and reads its first word, which tells its kind;
// null (the stream closed) when either fails.
stream* open_with_word(const char* name, char word[16])
{
    stream* s = fs_open(name, "rb");
    if (!s) {
        if (g_settings.verbose)
            msg_printf("Can't open texture \"%.900s\"", name);
        return nullptr;
    }
    if (fs_scanf(s, "%15s", word) != 1) {
        fs_close(s);
        return nullptr;
    }
    return s;
}

// A PPM or Z6/Z7 picture after its first word, with its chain: its channel
// count, or 0 when the word names neither or the picture cannot be read.
int read_picture(const char* word, stream* s, unsigned char** pixels, int* width, int* height)
{
    if (!std::strcmp(word, "Z7") || !std::strcmp(word, "Z6")) {
        int channels = word[1] == '7' ? 4 : 3;
        return img_read_predictive(word, s, pixels, width, height, channels) ? channels : 0;
    }
    if (!std::strcmp(word, "P3") || !std::strcmp(word, "P6"))
        return img_read_ppm(word, s, pixels, width, height) ? 3 : 0;
    return 0;
}

// A still picture by name, its first word already read from the open
// stream: PPM or Z6/Z7 from the stream, else the file read again as a PNG,
// with its info text. Closes the stream. The channel count, or 0 when the
// file is no picture; *png says which reader took it.
int read_picture_file(const char* name, const char* word, stream* s, unsigned char** pixels, int* width, int* height,
                      char** info, bool* png)
{
    int channels = read_picture(word, s, pixels, width, height);
    fs_close(s);
    *png = false;
    if (channels)
        return channels;
    if (!img_read_png(name, pixels, width, height, &channels, info))
        return 0;
    *png = true;
    return channels;
}

// The frames of an animation being read: their pixels go with the list
// unless the animation's record takes them over.
struct frame_list {
    std::vector<anim_frame> frames;
    frame_list() = default;
    frame_list(const frame_list&) = delete;
    frame_list& operator=(const frame_list&) = delete;
    ~frame_list()
    {
        for (anim_frame& f : frames)
            std::free(f.pixels);
    }
};

void free_animation(anim_entry* a)
{
    for (int i = 0; i < a->frame_count; i++)
        std::free(a->frames[i].pixels);
    std::free(a);
}

// The rest of an "ANIM1" file: the sequence, then the frames. Counts from
// the file only bound what is read; memory grows with what the file really
// holds, and the record is made once everything checked out.
texture_id load_animation(stream* s, unsigned wrap)
{
    int length = 0, frame_count = 0, ticks_per_step = 0, loop = 0;
    if (fs_scanf(s, "%d %d %d %d", &length, &frame_count, &ticks_per_step, &loop) != 4)
        return 0;
    // A step length of 0 would divide by zero at playback, a frame index
    // outside the frames would read past them: such files are refused.
    if (length <= 0 || frame_count <= 0 || ticks_per_step <= 0)
        return 0;
    std::vector<int> sequence;
    for (int i = 0; i < length; i++) {
        int f;
        if (fs_scanf(s, "%d ", &f) != 1)
            return 0;
        if (f < 0 || f >= frame_count)
            return 0;
        sequence.push_back(f);
    }
    frame_list read;
    std::vector<anim_frame>& frames = read.frames;
    for (int i = 0; i < frame_count; i++) {
        char word[16];
        if (fs_scanf(s, "%15s", word) != 1)
            return 0;
        anim_frame f = {};
        if (std::strcmp(word, "Z7") == 0) {
            if (!img_read_predictive(word, s, &f.pixels, &f.width, &f.height, 4)) {
                msg_printf("Error reading .seq frame %d", i);
                return 0;
            }
            f.channels = 4;
        } else if (std::strcmp(word, "PNG") == 0) {
            char line[1024];
            if (!fs_gets(s, line, sizeof line)) {
                msg_printf("EOF while reading .seq");
                return 0;
            }
            const char* file = trim(line);
            char* info = nullptr;
            if (!img_read_png(file, &f.pixels, &f.width, &f.height, &f.channels, &info)) {
                msg_printf("Can't read %.900s", file);
                return 0;
            }
            std::free(info);
        } else {
            msg_printf("Error reading .seq frame %d", i);
            return 0;
        }
        frames.push_back(f);
    }
    for (const anim_frame& f : frames) {
        if (f.width != frames[0].width || f.height != frames[0].height) {
            msg_printf("Width/height mismatch reading .seq");
            return 0;
        }
        if (f.channels != frames[0].channels) {
            msg_printf("Depth mismatch reading .seq");
            return 0;
        }
    }

    size_t bytes = sizeof(anim_entry) + frames.size() * sizeof(anim_frame) + sequence.size() * sizeof(int);
    if (bytes > 0x7fffffff)
        return 0;
    anim_entry* a = static_cast<anim_entry*>(mem_alloc(int(bytes)));
    a->frames = reinterpret_cast<anim_frame*>(a + 1);
    a->sequence = reinterpret_cast<int*>(a->frames + frames.size());
    std::memcpy(a->frames, frames.data(), frames.size() * sizeof(anim_frame));
    frames.clear();  // the record holds the pixels now
    std::memcpy(a->sequence, sequence.data(), sequence.size() * sizeof(int));
    a->length = length;
    a->frame_count = frame_count;
    a->ticks_per_step = ticks_per_step;
    a->loop = loop;
    a->start = 0;
    a->paused = 0;
    a->current = a->sequence[0];
    const anim_frame& shown = a->frames[a->current];
    a->texture = tex_upload_ex(shown.pixels, shown.width, shown.height, shown.channels, wrap);
    texture_id id = a->texture;
    if (!truv_array_append(&s_animations, &a)) {
        // Without its record the texture keeps its first frame.
        free_animation(a);
    }
    return id;
}

// The rest of a "LINK" file names the texture this name stands for.
texture_id load_link(stream* s, const char* name)
{
    char target[1024];
    int n = 0, got;
    while (n < 1023 && (got = fs_read(s, target + n, 1023 - n)) > 0)
        n += got;
    target[n] = '\0';
    fs_close(s);
    // Pointing at white first means a link that leads back to itself ends
    // there instead of going round for ever.
    texture_alias alias = {str_intern(name), WHITE_TEXTURE};
    int index = s_aliases.count;
    if (!truv_array_append(&s_aliases, &alias))
        index = -1;
    texture_id id = tex_load(trim(target));
    texture_entry* e = find_texture(id);
    if (e && index >= 0)
        static_cast<texture_alias*>(truv_array_at(&s_aliases, index))->target = str_intern(e->name);
    return id;
}

}  // namespace

texture_id tex_load(const char* name)
{
    make_texture_arrays();
    int skip = g_settings.texture_skip;
    if (name[0] == '!') {
        name++;
        skip = 0;
    }
    for (int i = 0; i < s_aliases.count; i++) {
        const texture_alias* a = static_cast<const texture_alias*>(truv_array_at(&s_aliases, i));
        if (std::strcmp(a->name, name) == 0) {
            name = a->target;
            break;
        }
    }
    texture_entry* hit = find_cached<texture_entry>(s_textures, name);
    if (hit) {
        if (hit->generation != 0 && hit->generation != tex_generation) {
            hit->generation = tex_generation;
            tex_memory_bytes += hit->bytes;
        }
        if (hit->id)
            return hit->id;
    }

    const int bytes_before = tex_memory_bytes;
    char word[16];
    stream* s = open_with_word(name, word);
    if (!s)
        return 0;
    unsigned flags = 0;
    if (std::strstr(name, "-hrepeat."))
        flags |= TEX_REPEAT_S;
    if (std::strstr(name, "-vrepeat."))
        flags |= TEX_REPEAT_T;
    if (std::strstr(name, "-repeat."))
        flags |= TEX_REPEAT_S | TEX_REPEAT_T;

    if (!std::strcmp(word, "LINK"))
        return load_link(s, name);
    texture_id id = !std::strcmp(word, "ANIM1") ? load_animation(s, flags) : 0;
    bool picture = false;  // read from the file here, so its sides are checked
    int width = 0, height = 0;
    char* info = nullptr;
    if (id) {
        fs_close(s);
    } else {
        unsigned char* pixels = nullptr;
        bool png = false;
        int channels = read_picture_file(name, word, s, &pixels, &width, &height, &info, &png);
        if (!channels)
            return 0;
        // Only PNG textures are compressed, by their info text or by the setting.
        if (png && info && std::strstr(info, "[compress]"))
            flags |= TEX_COMPRESS;
        if (g_settings.texture_compress == 0)
            flags &= ~TEX_COMPRESS;
        else if (png && g_settings.texture_compress == 2)
            flags |= TEX_COMPRESS;
        id = tex_upload_fit(pixels, width, height, channels, skip, flags);
        std::free(pixels);
        if (!id) {
            std::free(info);
            return 0;
        }
        picture = true;
    }
    if (picture && (!is_pow2(width) || !is_pow2(height)))
        msg_printf("Warning: Non power of 2 texture '%.950s'", name);

    texture_entry* e = new_named<texture_entry>(name);
    e->id = id;
    e->generation = tex_generation;
    e->bytes = tex_memory_bytes - bytes_before;
    e->info = info;
    if (!truv_array_append(&s_textures, &e)) {
        std::free(e->info);
        std::free(e);
    }
    return id;
}

int tex_load_image(const char* name, unsigned char** pixels_out, int* width_out, int* height_out)
{
    if (!s_images_made) {
        truv_array_init(&s_images, sizeof(image_entry*));
        s_images_made = true;
    }
    int skip = g_settings.texture_skip;
    if (name[0] == '!') {
        name++;
        skip = 0;
    }
    image_entry* hit = find_cached<image_entry>(s_images, name);
    if (hit) {
        if (hit->generation != 0)
            hit->generation = tex_generation;
        *pixels_out = hit->pixels;
        *width_out = hit->width;
        *height_out = hit->height;
        return 1;
    }

    char word[16];
    stream* s = open_with_word(name, word);
    if (!s)
        return 0;
    unsigned char* pixels = nullptr;
    int width = 0, height = 0;
    char* info = nullptr;
    bool png = false;
    int channels = read_picture_file(name, word, s, &pixels, &width, &height, &info, &png);
    std::free(info);
    if (!channels)
        return 0;
    pixels = img_fit_pow2(pixels, &width, &height, channels, skip);
    if (!pixels)
        return 0;
    if (channels == 3) {
        unsigned char* rgba = static_cast<unsigned char*>(mem_alloc(img_chain_bytes(width, height, 4)));
        img_widen_rgba(pixels, rgba, width, height);
        std::free(pixels);
        pixels = rgba;
    }
    image_entry* e = new_named<image_entry>(name);
    e->width = width;
    e->height = height;
    e->channels = 4;
    e->pixels = pixels;
    e->generation = tex_generation;
    e->bytes = width * height * 4;
    if (!truv_array_append(&s_images, &e)) {
        // Not cached, so nothing would ever release it: the caller cannot
        // be handed pixels it must not free.
        std::free(e->pixels);
        std::free(e);
        return 0;
    }
    *pixels_out = pixels;
    *width_out = width;
    *height_out = height;
    return 1;
}

const char* tex_name(texture_id id)
{
    texture_entry* e = find_texture(id);
    return e ? e->name : nullptr;
}

const char* tex_info(texture_id id)
{
    texture_entry* e = find_texture(id);
    return e ? e->info : nullptr;
}

const char* tex_image_name(const unsigned char* pixels)
{
    for (int i = 0; i < s_images.count; i++) {
        image_entry* e = at<image_entry>(s_images, i);
        if (e->pixels == pixels)
            return e->name;
    }
    return nullptr;
}

void tex_anim_update(int tick)
{
    if (tick < 0)
        return;
    for (int i = 0; i < s_animations.count; i++) {
        anim_entry* a = at<anim_entry>(s_animations, i);
        if (a->paused)
            continue;
        long long elapsed = (long long)tick - a->start;
        long long steps = (elapsed > 0 ? elapsed : 0) / a->ticks_per_step;
        long long step = a->loop ? steps % a->length : (steps < a->length - 1 ? steps : a->length - 1);
        int frame = a->sequence[step];
        if (frame == a->current)
            continue;
        const anim_frame& f = a->frames[frame];
        const GLenum format = f.channels == 4 ? GL_RGBA : GL_RGB;
        glBindTexture(GL_TEXTURE_2D, GLuint(a->texture));
        // Frame rows are packed tight, as tex_upload_ex sends them.
        GLint alignment = 4;
        glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        // The sides halve without a minimum, so on a frame that is not
        // square the last levels keep what they had.
        const unsigned char* p = f.pixels;
        for (int level = 0, w = f.width, h = f.height; w > 0 && h > 0; level++, w >>= 1, h >>= 1) {
            glTexSubImage2D(GL_TEXTURE_2D, level, 0, 0, w, h, format, GL_UNSIGNED_BYTE, p);
            p += (long long)w * h * f.channels;
        }
        glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);
        a->current = frame;
    }
}

void tex_anim_start(texture_id id, int tick)
{
    if (anim_entry* a = find_animation(id)) {
        a->start = tick;
        a->paused = 0;
    }
}

void tex_anim_stop(texture_id id)
{
    if (anim_entry* a = find_animation(id))
        a->paused = 1;
}

void tex_purge()
{
    auto stale = [](int generation) { return generation != 0 && generation != tex_generation; };
    for (int i = s_textures.count - 1; i >= 0; i--) {
        texture_entry* e = at<texture_entry>(s_textures, i);
        if (!stale(e->generation))
            continue;
        if (g_settings.verbose)
            msg_printf("deleting tid %d (%.900s)", e->id, e->name);
        GLuint id = GLuint(e->id);
        glDeleteTextures(1, &id);
        std::free(e->info);
        std::free(e);
        truv_array_remove(&s_textures, i);
    }
    for (int i = s_images.count - 1; i >= 0; i--) {
        image_entry* e = at<image_entry>(s_images, i);
        if (!stale(e->generation))
            continue;
        if (g_settings.verbose)
            msg_printf("deleting image %.900s", e->name);
        std::free(e->pixels);
        std::free(e);
        truv_array_remove(&s_images, i);
    }
    for (int i = s_animations.count - 1; i >= 0; i--) {
        anim_entry* a = at<anim_entry>(s_animations, i);
        if (find_texture(a->texture))
            continue;
        if (g_settings.verbose)
            msg_printf("deleting anim %d for tid %d", i, a->texture);
        free_animation(a);
        truv_array_remove(&s_animations, i);
    }
}
