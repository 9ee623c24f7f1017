/*
 * Loads a terrain from the files of a track folder into a terrain record, builds its OpenGL
 * textures, writes the record back and releases it. Loading has a fixed order, because later steps
 * read what earlier ones left in the record: the header sizes the grid arrays, the texture mode
 * decides which textures are made, and the tile types bound the tilemap. Heights are stored as
 * 16-bit samples scaled between the header's minimum and maximum. When a required file is refused,
 * the load frees whatever the record holds so far through the same code that releases a complete
 * terrain.
 */
#include "track/terrain_files.h"

#include "core/fs_report.h"
#include "core/fs_stream.h"
#include "core/game_globals.h"
#include "core/gl_caps.h"
#include "core/image.h"
#include "core/image_mip.h"
#include "core/image_png.h"
#include "core/mem.h"
#include "core/msg.h"
#include "core/rider_assets.h"
#include "core/rmd160.h"
#include "core/str_pool.h"
#include "core/tex_manager.h"
#include "platform/truv_log.h"
#include "track/decal_grid.h"
#include "track/ground_gl.h"
#include "track/terrain_error.h"
#include "track/terrain_query.h"
#include "track/tile_types.h"
#include "track/track_globals.h"
#include "track/track_lighting.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Low-detail textures cover 384 cells each and overlap their neighbours by
// 64 cells on every side.
constexpr int LOWDETAIL_CELLS = 384;
constexpr int LOWDETAIL_MARGIN = 64;
// A full texture is 384 + 2 * 64 = 512 pixels wide, one pixel per height field vertex, so this cap
// follows from the two values above.
constexpr int LOWDETAIL_MAX_PX = 512;

std::string folder_file(const char* folder, const char* file)
{
    return std::string(folder) + "/" + file;
}

// Low-detail textures per side: the 2N cells divided by 384, rounded up, counted in units of 128
// cells. With 10 levels there are 2048 cells, 2048 / 128 = 16 and (16 + 2) / 3 = 6; five textures
// would reach only 1920 cells.
int lowdetail_count_of(int levels)
{
    int n = 1 << levels;
    return (2 * n / 128 + 2) / 3;
}

// Block textures in the whole terrain, each 64 tiles wide: 8 levels give 256 / 64 = 4 per side and
// 16 in all. Loading and freeing both take their count from here, so they agree as long as
// `levels` is unchanged.
int blocks_of(int levels)
{
    int per_side = (1 << levels) / 64;
    return per_side * per_side;
}

// The smallest power of two not below n, at most cap.
int pow2_at_least(int n, int cap)
{
    int p = 1;
    while (p < n && p < cap)
        p <<= 1;
    return p;
}

// Besides the values themselves: every query divides by the cell size, and
// every sample is scaled by the height span, so both must stay numbers.
bool header_ok(int levels, float cell_size, float min_height, float max_height)
{
    // The reciprocal test refuses cell sizes that are positive but too tiny: 1e-39 is finite, yet
    // its reciprocal does not fit a float. The last test does the same for a span that overflows
    // although both ends are finite. Equal heights pass, so a flat field is allowed.
    return levels >= TERRAIN_MIN_LEVELS && levels <= TERRAIN_MAX_LEVELS && std::isfinite(cell_size) &&
           cell_size > 0.0f && std::isfinite(1.0f / cell_size) && std::isfinite(min_height) &&
           std::isfinite(max_height) && min_height <= max_height && std::isfinite(max_height - min_height);
}

// Height of a 16-bit sample; rounding must not take it out of the header's
// range, which the renderer and the savers rely on.
inline float sample_height(unsigned s, float min_height, float max_height)
{
    // Sample 0 gives the minimum and 65535 the maximum; with a range of 0 to 100, sample 32768
    // gives about 50.0008.
    float h = min_height + float(s) * (max_height - min_height) / 65535.0f;
    return std::min(std::max(h, min_height), max_height);
}

// The samples that follow the ':' of "terrain.hf", read through the staging
// buffer so that a big field needs no second copy of itself.
bool read_inline_heights(terrain* t, stream* s, rmd160_ctx* digest)
{
    const int total = t->verts_per_side * t->verts_per_side;
    const int chunk = TERRAIN_STAGING_BYTES / 2;
    for (int done = 0; done < total;) {
        int n = std::min(chunk, total - done);
        // A short read fails the whole field. The caller prints the message and the heights filled
        // so far are released with the record.
        if (fs_read(s, t->staging, 2 * n) != 2 * n)
            return false;
        rmd160_update(digest, t->staging, 2 * n);
        for (int k = 0; k < n; k++) {
            // The low byte comes first whatever the machine's byte order: bytes 0x34 0x12 make
            // 0x1234.
            unsigned v = unsigned(t->staging[2 * k]) | unsigned(t->staging[2 * k + 1]) << 8;
            t->heights[done + k] = sample_height(v, t->min_height, t->max_height);
        }
        done += n;
    }
    return true;
}

// "terrain.png" of any size: its last row and column repeat where it is
// smaller than the grid, and what lies beyond the grid is cut.
bool read_png_heights(terrain* t, const char* folder, rmd160_ctx* digest)
{
    std::string path = folder_file(folder, "terrain.png");
    unsigned short* samples = nullptr;
    int width = 0, height = 0;
    if (!img_read_png_gray16(path.c_str(), &samples, &width, &height)) {
        msg_printf("Can't read '%.950s'\n", path.c_str());
        fs_report_source_of(path.c_str());
        return false;
    }
    const int V = t->verts_per_side;
    std::vector<uint8_t> row(size_t(2 * V));
    for (int j = 0; j < V; j++) {
        // Clamping the row and column indices is what repeats the picture's edge: with 100 rows
        // and a grid of 129, rows 100 to 128 all read row 99.
        const unsigned short* src = samples + size_t(std::min(j, height - 1)) * size_t(width);
        for (int i = 0; i < V; i++) {
            unsigned v = src[std::min(i, width - 1)];
            // The digest is fed the samples as they land on the grid, low byte first and row by
            // row. That is the byte layout of the inline form, so the same grid gives the same
            // digest from either source.
            row[2 * i] = uint8_t(v & 0xff);
            row[2 * i + 1] = uint8_t(v >> 8);
            t->heights[j * V + i] = sample_height(v, t->min_height, t->max_height);
        }
        rmd160_update(digest, row.data(), 2 * V);
    }
    std::free(samples);
    return true;
}

void log_digest(const rmd160_ctx* digest)
{
    // Forty hex digits and the terminator. Each snprintf writes two digits and a zero byte, which
    // the next one overwrites.
    char hex[41];
    for (int k = 0; k < 20; k++)
        std::snprintf(hex + 2 * k, 3, "%02x", digest->digest[k]);
    truv_log("%s\n", hex);
}

// Settles tex_mode and tile_px together. Software mode is the fallback for a framebuffer request
// that cannot be met; it does not drop to the copy mode.
void choose_texture_mode(terrain* t, int requested)
{
    const int tile_px = g_settings.ground_tile_px;
    // The limit of 256 pixels holds for the software and copy modes; only a framebuffer object
    // that was really created restores the full setting.
    t->tile_px = std::min(tile_px, 256);
    t->tex_mode = requested == TERRAIN_TEX_COPY ? TERRAIN_TEX_COPY : TERRAIN_TEX_SOFT;
    if (requested == TERRAIN_TEX_FBO && g_gl_caps.framebuffer_object && gl_ext.glGenFramebuffersEXT) {
        GLuint name = 0;
        gl_ext.glGenFramebuffersEXT(1, &name);
        if (name) {
            t->framebuffer = name;
            t->tile_px = tile_px;
            t->tex_mode = TERRAIN_TEX_FBO;
        }
    }
    // Indexed by tex_mode itself, so the order must follow the values of the mode constants.
    static const char* const texts[] = {
        nullptr,
        "Terrain texture rendering with TexSubImage\n",
        "Terrain texture rendering with CopyTexSubImage\n",
        "Terrain texture rendering with framebuffer objects\n",
    };
    msg_print(texts[t->tex_mode]);
}

// The record keeps shading at the scale of "shadingx2.ppm". "shading.ppm" holds doubled values and
// is halved after reading. Since save_shading clips the doubled values at 255, a stored 200 comes
// back as 127 from that file but unchanged from the preferred one.
bool read_shading(terrain* t, const char* folder)
{
    bool halve = false;
    stream* s = track_open_file(folder, "shadingx2.ppm", "rb", 0);
    if (!s) {
        s = track_open_file(folder, "shading.ppm", "rb", 1);
        if (!s)
            return false;
        halve = true;
    }
    // Taken before the picture is read, so that messages from the read and from the size check
    // come after the mark passed to fs_report_source_after.
    const unsigned mark = msg_print_count();
    unsigned char* pixels = nullptr;
    int width = 0, height = 0;
    const int V = t->verts_per_side;
    bool read = img_read_rgb(s, &pixels, &width, &height) != 0;
    if (!read)
        msg_print("Error reading shading\n");
    else if (width != V || height != V)
        msg_printf("Bad shading dimensions (%dx%d)\n", width, height);
    fs_report_source_after(s, mark);
    fs_close(s);
    if (!read || width != V || height != V) {
        std::free(pixels);
        return false;
    }
    // Only level 0 of the chain is kept.
    const size_t bytes = size_t(V) * size_t(V) * 3;
    // If realloc fails, the old block is still valid, so the record keeps that one and merely
    // holds more memory than it needs.
    void* kept = std::realloc(pixels, bytes);
    t->shading = static_cast<uint8_t*>(kept ? kept : pixels);
    if (halve)
        for (size_t k = 0; k < bytes; k++)
            t->shading[k] >>= 1;
    return true;
}

// The record stores shadows inverted: a file value of 255 becomes 0. A missing file therefore
// gives the same result as an entirely white one and is no error, while a file that is unreadable
// or of the wrong size fails the load.
bool read_shadows(terrain* t, const char* folder)
{
    const int V = t->verts_per_side;
    const size_t bytes = size_t(V) * size_t(V);
    stream* s = track_open_file(folder, "shadows.pgm", "rb", 0);
    if (!s) {
        t->shadows = static_cast<uint8_t*>(mem_alloc(int(bytes)));
        std::memset(t->shadows, 0, bytes);
        return true;
    }
    unsigned char* pixels = nullptr;
    int width = 0, height = 0;
    bool read = img_read_pgm(s, &pixels, &width, &height) != 0;
    bool fits = read && width == V && height == V;
    if (!read)
        msg_print("Error reading shadows\n");
    else if (!fits)
        truv_log("Bad shadow dimensions (%dx%d)\n", width, height);
    // The dimensions go only to the log; the file that was refused is
    // still named where the player sees it.
    if (!fits)
        fs_report_source(s);
    fs_close(s);
    if (!fits) {
        std::free(pixels);
        return false;
    }
    t->shadows = pixels;
    for (size_t k = 0; k < bytes; k++)
        t->shadows[k] = uint8_t(255 - t->shadows[k]);
    return true;
}

// "tileinfo" is preferred, and only the fallback "texturelist" is opened as required, so the
// message about a missing file names the latter. Once either is open the step succeeds, whatever
// its reader made of the contents.
bool read_tile_types(terrain* t, const char* folder)
{
    stream* s = track_open_file(folder, "tileinfo", "rb", 0);
    const bool tileinfo = s != nullptr;
    if (!s)
        s = track_open_file(folder, "texturelist", "rb", 1);
    if (!s)
        return false;
    const unsigned mark = msg_print_count();
    if (tileinfo)
        terrain_read_tileinfo(t, s);
    else
        terrain_read_texturelist(t, s);
    fs_report_source_after(s, mark);
    fs_close(s);
    return true;
}

bool read_tilemap(terrain* t, const char* folder)
{
    stream* s = track_open_file(folder, "tilemap", "rb", 1);
    if (!s)
        return false;
    const int n = 1 << t->levels;
    // The record owns the map from here on, so the failure path below leaves it for terrain_free.
    t->tilemap = static_cast<uint8_t*>(mem_alloc(n * n));
    int read = fs_read(s, t->tilemap, n * n);
    // A cut-off map would leave part of the ground with no type at all.
    if (read != n * n) {
        msg_print("Error reading tilemap\n");
        fs_report_source(s);
    }
    fs_close(s);
    if (read != n * n)
        return false;
    // Needs tile_count, so the tile types must be read first. With five types, an entry of 9
    // becomes 4.
    const int last = t->tile_count - 1;
    for (int k = 0; k < n * n; k++)
        if (t->tilemap[k] > last)
            t->tilemap[k] = uint8_t(last);
    return true;
}

// One normal-map component: the unit normal's component as a signed byte
// around 128.
inline uint8_t normal_byte(float c)
{
    // A normal that is no number (cells so large or small that their squares
    // leave a float) counts as 0, as the relighting counts it.
    if (std::isnan(c))
        return 128;
    // The conversion to int cuts towards zero, so the result lies in 1 to 255 with 0 at exactly
    // 128: 1.0 gives 255, -1.0 gives 1, and 0.5 gives 63 + 128 = 191.
    float v = std::min(std::max(c * 127.0f, -127.0f), 127.0f);
    return uint8_t(int(v) + 128);
}

// Packs three bytes per vertex: the normal's first component, the light left by the shadows, and
// the normal's third component. The second component is not stored. Heights and shadows must be
// loaded before.
void build_normal_map(terrain* t)
{
    const int V = t->verts_per_side;
    t->normal_map = static_cast<uint8_t*>(mem_alloc(V * V * 3));
    for (int j = 0; j < V; j++)
        for (int i = 0; i < V; i++) {
            float n[3];
            terrain_vertex_normal(t, i, j, n);
            uint8_t* p = t->normal_map + 3 * (j * V + i);
            p[0] = normal_byte(n[0]);
            // Undoes the inversion made by read_shadows, so an unshadowed vertex holds 255 here.
            p[1] = uint8_t(255 - t->shadows[j * V + i]);
            p[2] = normal_byte(n[2]);
        }
}

// Cuts the source map into overlapping square pieces, one pixel per vertex. With 8 levels there
// are 512 cells and two pieces per side; the first is 512 pixels wide, and the last needs 512 -
// 384 + 128 = 256.
void build_lowdetail(terrain* t)
{
    const int c = lowdetail_count_of(t->levels);
    const int cells = 2 << t->levels;  // 2N, also the last vertex index
    const int V = t->verts_per_side;
    t->lowdetail_count = c;
    t->lowdetail_tex = static_cast<texture_id*>(mem_alloc(int(sizeof(texture_id)) * c * c));
    // One dirty bit per texture, rounded up to whole bytes.
    t->lowdetail_dirty = static_cast<uint8_t*>(mem_alloc((c * c + 7) / 8));
    int last_px = pow2_at_least(cells - LOWDETAIL_CELLS * (c - 1) + 2 * LOWDETAIL_MARGIN, LOWDETAIL_MAX_PX);
    // The size of one texel in the last piece of a row or column, which may be smaller than the
    // others.
    t->lowdetail_texel = 1.0f / float(last_px);
    if (g_settings.verbose)
        truv_log("%dx%d low detail textures needed for %dx%d field\n", c, c, V, V);
    // With terrain shaders the pieces carry normals instead of finished lighting, which is why the
    // normal map must be built before this runs.
    const uint8_t* source = t->terrain_shaders ? t->normal_map : t->shading;
    for (int r = 0; r < c; r++) {
        int height = pow2_at_least(cells - LOWDETAIL_CELLS * r + 2 * LOWDETAIL_MARGIN, LOWDETAIL_MAX_PX);
        for (int k = 0; k < c; k++) {
            int width = pow2_at_least(cells - LOWDETAIL_CELLS * k + 2 * LOWDETAIL_MARGIN, LOWDETAIL_MAX_PX);
            // A full piece takes 512 * 512 * 3 = 786432 bytes, so the staging buffer must not be
            // smaller than that.
            uint8_t* out = t->staging;
            for (int py = 0; py < height; py++) {
                // The first piece starts 64 cells before the terrain, so its first 64 rows repeat
                // vertex row 0. Rows past the last vertex repeat that one in the same way, and
                // columns are treated alike.
                int j = std::min(std::max(LOWDETAIL_CELLS * r - LOWDETAIL_MARGIN + py, 0), cells);
                for (int px = 0; px < width; px++) {
                    int i = std::min(std::max(LOWDETAIL_CELLS * k - LOWDETAIL_MARGIN + px, 0), cells);
                    std::memcpy(out, source + 3 * (j * V + i), 3);
                    out += 3;
                }
            }
            t->lowdetail_tex[r * c + k] = tex_upload_nomip(t->staging, width, height, 3);
        }
    }
    std::memset(t->lowdetail_dirty, 0, size_t((c * c + 7) / 8));
    t->lowdetail_cursor = 0;
}

// A checkerboard as an RGB chain for the current tile_px, or empty when that
// size cannot make a texture.
std::vector<uint8_t> checker_pixels(const terrain* t, int square, int brightness)
{
    const int px = t->tile_px;
    // The buffer is sized for the whole mipmap chain, not just the base picture, because
    // img_mips_rgb fills in the smaller levels behind it.
    const int bytes = px > 0 ? img_chain_bytes(px, px, 3) : -1;
    if (bytes < 0 || square <= 0)
        return {};
    std::vector<uint8_t> pixels(static_cast<size_t>(bytes));
    const uint8_t on = uint8_t(255 * brightness / 255);
    // The parities of the square's column and row decide the colour: with squares of 64, pixel
    // (70, 10) lies in column 1, row 0 and is lit, while (70, 70) is black.
    for (int y = 0; y < px; y++)
        for (int x = 0; x < px; x++)
            std::memset(&pixels[3 * (size_t(y) * px + x)], ((x / square) ^ (y / square)) & 1 ? on : 0, 3);
    img_mips_rgb(pixels.data(), px, px);
    return pixels;
}

texture_id upload_checker(const terrain* t, const std::vector<uint8_t>& pixels)
{
    if (pixels.empty())
        return 0;
    texture_id id = tex_upload(pixels.data(), t->tile_px, t->tile_px, 3);
    if (!id)
        return 0;
    glBindTexture(GL_TEXTURE_2D, GLuint(id));
    // A filter without mipmaps samples level 0 only. It stays in force when mipmaps are switched
    // off, and in copy mode when the driver cannot regenerate the smaller levels.
    GLint filter = GL_NEAREST;
    if (g_settings.ground_mipmaps) {
        // The compositor draws into level 0 only; the other levels are
        // remade by the driver where it can, else never sampled.
        if (t->tex_mode == TERRAIN_TEX_FBO) {
            filter = GL_LINEAR_MIPMAP_NEAREST;
            if (gl_ext.glGenerateMipmapEXT)
                gl_ext.glGenerateMipmapEXT(GL_TEXTURE_2D);
        } else if (t->tex_mode == TERRAIN_TEX_COPY) {
            if (g_gl_caps.generate_mipmap) {
                filter = GL_LINEAR_MIPMAP_NEAREST;
                glTexParameteri(GL_TEXTURE_2D, GL_GENERATE_MIPMAP_SGIS, 1);
            }
        } else {
            // Software mode keeps the chain that came with the upload, so it needs no help from
            // the driver.
            filter = GL_LINEAR_MIPMAP_NEAREST;
        }
    }
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    glBindTexture(GL_TEXTURE_2D, 0);
    return id;
}

void make_clip_textures(terrain* t)
{
    for (int b = 0; b < TERRAIN_CLIP_LEVELS; b++) {
        // A distinct placeholder for each level: squares shrink from 64 pixels at level 0 to 2 at
        // level 5, and the brightness falls from 1530 / 6 = 255 to 255 / 6 = 42. The normal and
        // specular layers start with the same picture.
        std::vector<uint8_t> pixels = checker_pixels(t, 64 >> b, (1530 - 255 * b) / 6);
        for (int r = 0; r < 4; r++)
            for (int c = 0; c < 4; c++) {
                t->clip_tex[b][r][c] = upload_checker(t, pixels);
                if (t->terrain_shaders) {
                    t->clip_norm_tex[b][r][c] = upload_checker(t, pixels);
                    t->clip_spec_tex[b][r][c] = upload_checker(t, pixels);
                }
            }
    }
}

void make_block_textures(terrain* t)
{
    const int blocks = blocks_of(t->levels);
    const int layers = t->terrain_shaders ? 3 : 1;
    // One allocation holds all layers in a row: colour, then normals, then specular. The other two
    // pointers lead into it, so only block_tex may be freed.
    t->block_tex = static_cast<texture_id*>(mem_alloc(int(sizeof(texture_id)) * blocks * layers));
    if (t->terrain_shaders) {
        t->block_norm_tex = t->block_tex + blocks;
        t->block_spec_tex = t->block_tex + 2 * blocks;
    }
    // Brightness 0 makes both kinds of square black.
    std::vector<uint8_t> black = checker_pixels(t, 16, 0);
    for (int k = 0; k < blocks * layers; k++)
        t->block_tex[k] = upload_checker(t, black);
    t->block_dirty = static_cast<int*>(mem_alloc(int(sizeof(int)) * blocks));
    for (int k = 0; k < blocks; k++)
        t->block_dirty[k] = -1;
}

// The normal or specular layer beside a decal texture: its extension
// replaced by the layer's ".png" name, else its ".ppm" one.
texture_id decal_layer(const char* name, const char* png, const char* ppm)
{
    const char* dot = std::strrchr(name, '.');
    if (!dot)
        return 0;
    texture_id id = 0;
    // The second name is tried only when the first gave no texture: for "mud.png" that means
    // "mud_tnorm.png" and then "mud_tnorm.ppm". A result of 0 means the decal has no such layer.
    for (const char* tail : {png, ppm}) {
        char* layer = str_replace_suffix(name, dot, tail);
        if (layer) {
            id = tex_load(layer);
            std::free(layer);
        }
        if (id)
            break;
    }
    return id;
}

bool start_decal_arrays(terrain* t)
{
    // Each later call stands before `&& ok`, so it runs even after an earlier failure and no array
    // is left uninitialised for terrain_free.
    bool ok = truv_array_init(&t->decal_list, int(sizeof(decal))) != 0;
    for (growable_array& m : t->decal_merge)
        ok = truv_array_init(&m, int(sizeof(int32_t))) && ok;
    for (auto& row : t->decal_grid)
        for (growable_array& bucket : row)
            ok = truv_array_init(&bucket, int(sizeof(int32_t))) && ok;
    return ok;
}

void read_decals(terrain* t, stream* s)
{
    float x, z, angle, size, aspect;
    char name[1024];
    // Reading ends at the first entry that does not yield all six values, whether that is the end
    // of the file or a malformed line; entries after it are not looked at. The name stops at white
    // space and leaves room for the terminator.
    while (fs_scanf(s, "[ %f %f ] %f %f %f %1023s ", &x, &z, &angle, &size, &aspect, name) == 6) {
        // The ground rasteriser divides by both.
        if (size == 0.0f || aspect == 0.0f)
            continue;
        decal d = {};
        // Software mode composes from pixels in memory and the others from a GL texture, so only
        // one of the two fields is filled and the other stays empty.
        if (t->tex_mode == TERRAIN_TEX_SOFT) {
            unsigned char* pixels = nullptr;
            if (tex_load_image(name, &pixels, &d.image_width, &d.image_height))
                d.image = pixels;
        } else {
            d.texture = tex_load(name);
        }
        if (t->terrain_shaders) {
            d.normal_texture = decal_layer(name, "_tnorm.png", "_tnorm.ppm");
            d.spec_texture = decal_layer(name, "_tspec.png", "_tspec.ppm");
        }
        d.x = x;
        d.z = z;
        d.angle = angle;
        d.size = size;
        d.aspect = aspect;
        d.sin_angle = std::sin(angle);
        d.cos_angle = std::cos(angle);
        // A decal whose texture is missing stays, without a picture, so that
        // a save does not lose it.
        d.texture_file = str_intern(name);
        truv_array_append(&t->decal_list, &d);  // a list that cannot grow drops it
    }
}

// Writes "terrain.png" from the heights between the record's min and max.
bool write_height_png(const terrain* t)
{
    const int V = t->verts_per_side;
    const float range = t->max_height - t->min_height;
    const float scale = range > 0.0f ? 1.0f / range : 0.0f;  // a flat field is all 0
    std::vector<unsigned short> samples(size_t(V) * size_t(V));
    for (size_t k = 0; k < samples.size(); k++) {
        // The inverse of sample_height, rounded to the nearest sample by the added 0.5: a height
        // of 50 in a range of 0 to 100 gives 32767.5 + 0.5 = 32768.
        float s = std::trunc((t->heights[k] - t->min_height) * scale * 65535.0f + 0.5f);
        samples[k] = (unsigned short)std::min(std::max(s, 0.0f), 65535.0f);
    }
    return img_write_png_gray16(track_file_name("terrain.png").c_str(), samples.data(), V, V) != 0;
}

int save_shading(const terrain* t, const char* file, bool doubled)
{
    stream* s = track_save_open(file);
    if (!s)
        return 0;
    const int V = t->verts_per_side;
    fs_printf(s, "P6\n%d %d\n255\n", V, V);
    std::vector<uint8_t> row(size_t(3 * V));
    for (int j = 0; j < V; j++) {
        const uint8_t* src = t->shading + size_t(3) * size_t(j) * size_t(V);
        for (int k = 0; k < 3 * V; k++)
            row[k] = doubled ? uint8_t(std::min(2 * src[k], 255)) : src[k];
        fs_write(s, row.data(), 3 * V);
    }
    // Single writes are not checked above; the outcome is whatever closing the file reports.
    return track_save_close(s, file);
}

int save_tilemap(const terrain* t)
{
    stream* s = track_save_open("tilemap");
    if (!s)
        return 0;
    const int n = 1 << t->levels;
    fs_write(s, t->tilemap, n * n);
    return track_save_close(s, "tilemap");
}

int save_decals(const terrain* t)
{
    stream* s = track_save_open("decals");
    if (!s)
        return 0;
    for (int k = 0; k < t->decal_list.count; k++) {
        const decal* d = static_cast<const decal*>(truv_array_at(&t->decal_list, k));
        // The name comes from the loaded picture if there is one and otherwise from the name read
        // with the decal, which keeps decals with a missing texture in the file.
        const char* name = nullptr;
        if (t->tex_mode == TERRAIN_TEX_SOFT)
            name = d->image ? tex_image_name(d->image) : nullptr;
        else
            name = d->texture ? tex_name(d->texture) : nullptr;
        if (!name)
            name = d->texture_file;
        if (!name)
            continue;
        // Must stay readable by the pattern in read_decals, whose blanks also match no white space
        // at all.
        fs_printf(s, "[%f %f] %f %f %f %s\n", d->x, d->z, d->angle, d->size, d->aspect, name);
    }
    return track_save_close(s, "decals");
}

void delete_textures(const texture_id* ids, int count)
{
    for (int k = 0; k < count; k++)
        if (ids[k]) {
            GLuint name = GLuint(ids[k]);
            glDeleteTextures(1, &name);
        }
}

// Returns 0 so that callers can leave with its result. Because terrain_free runs over a
// half-filled record, fields not reached yet must still be empty from the terrain_reset at the
// start of the load.
int fail_load(terrain* t)
{
    terrain_free(t);
    return 0;
}

// The header, the heights with their digest and the first error pass. The
// record holds nothing yet when the header is refused.
bool read_height_field(terrain* t, const char* folder)
{
    stream* hf = track_open_file(folder, "terrain.hf", "rb", 1);
    if (!hf)
        return false;
    int levels = 0;
    float cell_size = 0.0f, min_height = 0.0f, max_height = 0.0f;
    // A level count outside the range would make the arrays too big or too
    // small for the compositor's windows.
    if (fs_scanf(hf, "%d %f %f %f ", &levels, &cell_size, &min_height, &max_height) < 4 ||
        !header_ok(levels, cell_size, min_height, max_height)) {
        msg_print("Bad height field parameters\n");
        msg_print("Error reading heights\n");
        fs_report_source(hf);
        fs_close(hf);
        return false;
    }
    // A ':' here means that the samples follow in this same file. Anything else, including the end
    // of the file, sends the reader to "terrain.png"; that is the form terrain_save writes.
    const int marker = fs_getc(hf);

    // A tile is two cells wide: 8 levels give 256 tiles, 512 cells and 513 vertices per side.
    const int n = 1 << levels;
    const int V = 2 * n + 1;
    t->levels = levels;
    t->verts_per_side = V;
    t->cell_size = cell_size;
    t->tile_size = 2.0f * cell_size;
    t->world_size = float(2 * n) * cell_size;
    // A tolerance of 0 would make every node error 0 / 0.
    t->lod_tolerance = g_settings.ground_lod_tolerance;
    // Written as a negated comparison so that a setting that is not a number is replaced too.
    if (!(t->lod_tolerance >= TERRAIN_MIN_LOD_TOLERANCE))
        t->lod_tolerance = TERRAIN_MIN_LOD_TOLERANCE;
    // The error pass starts only when this differs from error_pass_version. It must therefore not
    // equal the reset value, or the first pass would be skipped.
    t->height_version = 1;
    t->max_height = max_height;
    t->min_height = min_height;
    // The pass works from the finest nodes up to the root, since each value draws on those one
    // depth below, so it has to start at the deepest level.
    t->error_pass_level = levels;
    const int node_count = terrain_node_count(levels);
    t->node_open = static_cast<uint8_t*>(mem_alloc((node_count + 7) / 8));
    std::memset(t->node_open, 0, size_t((node_count + 7) / 8));
    t->heights = static_cast<float*>(mem_alloc(int(sizeof(float)) * V * V));

    rmd160_ctx digest;
    rmd160_init(&digest);
    bool heights_read = marker == ':' ? read_inline_heights(t, hf, &digest) : read_png_heights(t, folder, &digest);
    if (!heights_read) {
        // Only the inline form is reported here; read_png_heights has already named its own file.
        if (marker == ':') {
            msg_print("Error reading heights\n");
            fs_report_source(hf);
        }
        fs_close(hf);
        return false;
    }
    rmd160_final(&digest);
    if (g_settings.verbose == 2)
        log_digest(&digest);

    // A finished pass swaps these two pointers, so both arrays need the full node count. The
    // unlimited budget completes the first pass at once, leaving valid values in node_error;
    // heights, lod_tolerance and world_size must be set by now.
    t->node_error = static_cast<float*>(mem_alloc(int(sizeof(float)) * node_count));
    t->node_error_next = static_cast<float*>(mem_alloc(int(sizeof(float)) * node_count));
    terrain_update_error(t, TERRAIN_ERROR_BUDGET_ALL);
    fs_close(hf);
    return true;
}

}  // namespace

// `required` only decides whether a failure is announced. The result can be null either way, and
// the caller owns the stream.
stream* track_open_file(const char* folder, const char* file, const char* mode, int required)
{
    std::string path = folder_file(folder, file);
    stream* s = fs_open(path.c_str(), mode);
    if (!s && required)
        msg_printf("Can't open '%.950s'\n", path.c_str());
    return s;
}

int terrain_load(terrain* t, const char* folder, int requested_mode)
{
    terrain_reset(t);
    if (!read_height_field(t, folder))
        return fail_load(t);

    choose_texture_mode(t, requested_mode);
    ground_gl_check_framebuffer(t);
    // Decided after the texture mode and the framebuffer check, since it depends on tex_mode, and
    // before any texture is made, since it sets how many layers each one gets.
    t->terrain_shaders = g_settings.terrain_shaders_wanted && track_lighting.dynamic_lighting &&
                                 (t->tex_mode == TERRAIN_TEX_COPY || t->tex_mode == TERRAIN_TEX_FBO)
                             ? 1
                             : 0;

    if (!read_shading(t, folder) || !read_shadows(t, folder))
        return fail_load(t);
    if (g_settings.verbose)
        truv_log("%lu bytes texture memory used before ground tiles loaded\n", (unsigned long)tex_memory_bytes);
    if (!read_tile_types(t, folder))
        return fail_load(t);
    if (g_settings.verbose)
        truv_log("%lu bytes texture memory used after ground tiles loaded\n", (unsigned long)tex_memory_bytes);
    if (!read_tilemap(t, folder))
        return fail_load(t);

    if (t->terrain_shaders)
        build_normal_map(t);
    // Software mode gets no low-detail textures, so its lowdetail_tex stays null.
    if (t->tex_mode != TERRAIN_TEX_SOFT)
        build_lowdetail(t);
    if (g_settings.verbose)
        truv_log("%lu bytes texture memory used after low detail ground textures\n", (unsigned long)tex_memory_bytes);
    make_clip_textures(t);
    make_block_textures(t);

    // Decals are optional. Without the file the arrays are not started, and decal_list.data stays
    // null, which is what terrain_save and terrain_free test.
    stream* ds = track_open_file(folder, "decals", "rb", 0);
    if (!ds)
        return 1;
    const unsigned mark = msg_print_count();
    if (!start_decal_arrays(t)) {
        fs_close(ds);
        msg_print("Error reading decals\n");
        return fail_load(t);
    }
    read_decals(t, ds);
    for (auto& row : t->decal_grid)
        for (growable_array& bucket : row)
            bucket.count = 0;
    // Decals enter the grid by their index in the list, so this waits until the list is complete.
    for (int k = 0; k < t->decal_list.count; k++)
        ground_decal_insert(t, k);
    fs_report_source_after(ds, mark);
    fs_close(ds);
    return 1;
}

int terrain_save(terrain* t)
{
    stream* hf = track_save_open("terrain.hf");
    if (!hf)
        return 0;
    const int V = t->verts_per_side;
    const size_t count = size_t(V) * size_t(V);
    // The range is narrowed to the heights as they are now, so the 16-bit samples spend their full
    // resolution on it. This changes the record as well as the file.
    const auto range = std::minmax_element(t->heights, t->heights + count);
    t->min_height = *range.first;
    t->max_height = *range.second;
    fs_printf(hf, "%d %f %f %f\n", t->levels, t->cell_size, t->min_height, t->max_height);
    // The header goes in only together with the heights it describes: a
    // new range beside the old picture would move the whole terrain.
    if (fs_flush(hf) != 0 || hf->write_failed) {
        // Marks a failed flush on the stream itself, so that the close below sees the failure.
        hf->write_failed = 1;
        return track_save_close(hf, "terrain.hf");
    }
    if (!write_height_png(t)) {
        msg_print("Can't write 'terrain.png'\n");
        // Dropping the new header leaves the saved one in place beside the picture it belongs to.
        fs_discard(hf);
        return 0;
    }
    if (!track_save_close(hf, "terrain.hf"))
        return 0;
    // The chain stops at the first file that fails, so the ones after it are not written.
    if (!save_shading(t, "shading.ppm", true) || !save_shading(t, "shadingx2.ppm", false) || !save_tilemap(t))
        return 0;
    if (t->decal_list.data && !save_decals(t))
        return 0;
    return 1;
}

// Also runs on a record whose load stopped half-way, so each part is tested or may be null. The
// texture counts are worked out again from `levels` and terrain_shaders, which must still have the
// values used when the textures were made.
void terrain_free(terrain* t)
{
    if (t->framebuffer && gl_ext.glDeleteFramebuffersEXT) {
        GLuint name = t->framebuffer;
        gl_ext.glDeleteFramebuffersEXT(1, &name);
    }
    if (t->decal_list.data) {
        truv_array_free(&t->decal_list);
        for (growable_array& m : t->decal_merge)
            truv_array_free(&m);
        for (auto& row : t->decal_grid)
            for (growable_array& bucket : row)
                truv_array_free(&bucket);
    }
    const int clip_count = TERRAIN_CLIP_LEVELS * 4 * 4;
    delete_textures(&t->clip_tex[0][0][0], clip_count);
    if (t->terrain_shaders) {
        delete_textures(&t->clip_norm_tex[0][0][0], clip_count);
        delete_textures(&t->clip_spec_tex[0][0][0], clip_count);
    }
    if (t->block_tex) {
        delete_textures(t->block_tex, blocks_of(t->levels) * (t->terrain_shaders ? 3 : 1));
        std::free(t->block_tex);
    }
    std::free(t->shadows);
    std::free(t->lowdetail_dirty);
    std::free(t->block_dirty);
    if (t->lowdetail_tex) {
        int c = lowdetail_count_of(t->levels);
        delete_textures(t->lowdetail_tex, c * c);
        std::free(t->lowdetail_tex);
    }
    std::free(t->tilemap);
    std::free(t->shading);
    std::free(t->normal_map);
    std::free(t->heights);
    std::free(t->node_open);
    std::free(t->node_error);
    std::free(t->node_error_next);
    // Comes last because the counts above are read from the record.
    terrain_reset(t);
}

// Uses the record's current tile_px and tex_mode, so it needs a terrain whose texture mode is
// settled. Returns 0 when that size or the square cannot make a texture.
texture_id terrain_make_checker_texture(terrain* t, int square, int brightness)
{
    return upload_checker(t, checker_pixels(t, square, brightness));
}
