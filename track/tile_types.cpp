/*
 * Turns the text of a tileinfo or texturelist file into the terrain's rows of ground types.
 * Settings gather in one tile_work, commit copies them into row tile_count and appends the type's
 * name, and reset_work restores the defaults for the next type. Names and rows therefore share one
 * index, which the last step needs: only when every name is known can the tile codes be worked
 * out, because a transition name refers to other types by name. Bad lines cost a warning and are
 * skipped, and both readers leave at least one row.
 */
#include "track/tile_types.h"

#include "core/fs_stream.h"
#include "core/msg.h"
#include "core/tex_manager.h"
#include "track/track_text.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr float MIN_CURVE_SPEED = 1.0f / 1048576.0f;  // 2^-20: a read key is never 0
// Same order as ERODE_KEYS, since one index serves both: entry 1, "erode_lower", starts at 50.
const float DEFAULT_ERODE[ERODE_VALUE_COUNT] = {1, 50, 150, 2, 4, 0.25f, 10, 15};

// The ground type being defined, reset after every "addtile".
struct tile_work {
    // Either tex or pixels is filled, depending on the texture mode. The pixels are only pointed
    // to, never freed here; commit passes the pointer on to the terrain row.
    texture_id tex;
    const uint8_t* pixels;
    int width, height;
    std::string name;
    float friction_mu[8];
    float friction_speed[8];
    // The counts say how many slots were read from the file. They can be 0 although slot 0 already
    // holds a usable default point.
    int friction_count;
    float roll_values[8][2];
    float roll_speed[8];
    int roll_count;
    roost_kind roost[4];
    int roost_count;
    float erode[ERODE_VALUE_COUNT];
};

// Values for whatever a "roost" line doesn't name: "roost count=20" still gets size 0.25. Splash 0
// marks a slot that no line has filled; read_roost raises it to 1 or 2.
roost_kind default_roost(texture_id roost_texture)
{
    roost_kind k;
    k.splash = 0;
    k.texture = roost_texture;
    k.count = 10.0f;
    k.dig = 1.0f;
    k.slip_threshold = 4.0f;
    k.slow_angle = float(M_PI / 2.0);
    k.fast_angle = float(M_PI / 16.0);
    k.slow_speed = 0.0f;
    k.fast_speed = 64.0f;
    k.size = 0.25f;
    k.grow = 4.0f;
    k.drag = 0.5f;
    k.vscale = 1.0f;
    k.randomize = 15.0f;
    k.r = k.g = k.b = k.a = 255;
    k.fade_r = k.fade_g = k.fade_b = 0;
    // In per-step units, as read_roost stores it; the same fade written in a file would be
    // fade_a=-256, since -256 / 128 = -2.
    k.fade_a = -2;
    return k;
}

// Must run before the first setting of a type, or values of the previous type would carry over
// into it.
void reset_work(tile_work* w, texture_id roost_texture)
{
    w->tex = 0;
    w->pixels = nullptr;
    w->width = w->height = 0;
    w->name.clear();
    for (int k = 0; k < 8; k++) {
        w->friction_mu[k] = 1.0f;
        w->friction_speed[k] = 0.0f;
        w->roll_values[k][0] = 5.0f;
        w->roll_values[k][1] = 15.0f;
        w->roll_speed[k] = 0.0f;
    }
    // Speed 0 marks an unused slot, so slot 0 gets speed 1 to give a type without curve lines one
    // valid point. The first point read overwrites it, because the count still starts at 0.
    w->friction_speed[0] = 1.0f;
    w->roll_speed[0] = 1.0f;
    w->friction_count = w->roll_count = 0;
    for (roost_kind& r : w->roost)
        r = default_roost(roost_texture);
    w->roost_count = 0;
    std::memcpy(w->erode, DEFAULT_ERODE, sizeof(w->erode));
}

// Clears the old result first, so a failed image load leaves null pixels and a zero size instead
// of those of an earlier "texture" line.
void load_ground_texture(const terrain* t, tile_work* w, const char* name)
{
    w->tex = 0;
    w->pixels = nullptr;
    w->width = w->height = 0;
    if (t->tex_mode == TERRAIN_TEX_SOFT) {
        unsigned char* pixels = nullptr;
        int width = 0, height = 0;
        if (tex_load_image(name, &pixels, &width, &height)) {
            w->pixels = pixels;
            w->width = width;
            w->height = height;
        }
    } else {
        w->tex = tex_load(name);
    }
    // Kept even when the load failed: the tile codes depend on names alone, so a missing image
    // doesn't change how other types resolve.
    w->name = name;
}

// The tile name of a texture name: the file part, less a leading '@' or the
// folders. Transition names are matched against it by their leading parts,
// so a texture in a folder must lose the folder for its neighbours to find it.
std::string tile_name_of(const std::string& texture)
{
    // The folder test comes first because it also removes a leading '@': "@desert/dirt.png" and
    // "@dirt.png" both become "dirt.png".
    size_t slash = texture.rfind('/');
    if (slash != std::string::npos)
        return texture.substr(slash + 1);
    if (!texture.empty() && texture[0] == '@')
        return texture.substr(1);
    return texture;
}

// Sorts the first n points of a curve by speed, the values moving along.
template <int VALUES>
void sort_curve(float speed[8], float values[][VALUES], int n)
{
    // Only the n points read may take part; the unused slots have speed 0 and would move to the
    // front. Speeds 30, 10 with values 0.8, 1.0 become 10, 30 with 1.0, 0.8.
    for (int i = 0; i + 1 < n; i++)
        for (int j = i + 1; j < n; j++)
            if (speed[i] > speed[j]) {
                std::swap(speed[i], speed[j]);
                for (int v = 0; v < VALUES; v++)
                    std::swap(values[i][v], values[j][v]);
            }
}

// The caller must make sure that tile_count is below TERRAIN_MAX_TILE_TYPES, as no bound is
// checked here. The curves are sorted inside the work record itself, so a reset has to follow
// before it takes another type.
void commit(terrain* t, tile_work* w, std::vector<std::string>* names)
{
    int k = t->tile_count;
    t->tile_tex[k] = w->tex;
    t->tile_pixels[k] = w->pixels;
    t->tile_width[k] = w->width;
    t->tile_height[k] = w->height;
    // One-column copy, so that the single friction value fits the two-dimensional array sort_curve
    // takes.
    float mu[8][1];
    for (int p = 0; p < 8; p++)
        mu[p][0] = w->friction_mu[p];
    sort_curve<1>(w->friction_speed, mu, w->friction_count);
    sort_curve<2>(w->roll_speed, w->roll_values, w->roll_count);
    for (int p = 0; p < 8; p++) {
        t->friction_mu[k][p] = mu[p][0];
        t->friction_speed[k][p] = w->friction_speed[p];
        t->roll_values[k][p][0] = w->roll_values[p][0];
        t->roll_values[k][p][1] = w->roll_values[p][1];
        t->roll_speed[k][p] = w->roll_speed[p];
    }
    for (int r = 0; r < 4; r++)
        t->roost_kinds[k][r] = w->roost[r];
    std::memcpy(t->erode_values[k], w->erode, sizeof(w->erode));
    names->push_back(tile_name_of(w->name));
    t->tile_count = k + 1;
}

// Runs after the last commit, so a transition may stand in the file before the types it joins. A
// name that is no transition (-1) gets the code of type k with itself; the -256 of a transition
// whose second type is unknown is stored as it is.
void compute_codes(terrain* t, const std::vector<std::string>& names)
{
    // Pointers into the strings of names, valid because names doesn't change while the list is in
    // use.
    std::vector<const char*> list;
    for (const std::string& n : names)
        list.push_back(n.c_str());
    for (int k = 0; k < t->tile_count; k++) {
        int code = terrain_parse_tile_name(list[k], list.data(), t->tile_count);
        t->tile_code[k] = code == -1 ? terrain_tile_code(k, k, 0) : code;
    }
}

// Colour and fade bytes: the value truncated toward zero to a 16-bit integer,
// of which the low byte is kept. Far-off values are held in range first so
// that the conversion stays defined.
int low_byte_of(float v)
{
    double d = std::trunc(double(v));
    if (d > 2147483647.0)
        d = 2147483647.0;
    if (d < -2147483648.0)
        d = -2147483648.0;
    // 300 gives 44, and -2 gives 254, which the int8_t cast of the fade fields turns back into -2.
    return int(int64_t(d) & 0xff);
}

bool is_word_separator(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\b';
}

// The words of a "roost" argument; quoted parts may hold separators and join
// the word they stand in, without their quotes.
std::vector<std::string> roost_words(const char* text)
{
    std::vector<std::string> words;
    const char* p = text;
    while (*p) {
        while (*p && is_word_separator(*p))
            p++;
        if (!*p)
            break;
        std::string word;
        while (*p && !is_word_separator(*p)) {
            // A quote may open in the middle of a word: texture="@my dust.png" yields the one word
            // texture=@my dust.png. A quote that is never closed runs to the end of the text.
            if (*p == '"') {
                p++;
                while (*p && *p != '"')
                    word += *p++;
                if (*p == '"')
                    p++;
            } else {
                word += *p++;
            }
        }
        words.push_back(word);
    }
    return words;
}

enum roost_field {
    RF_TEXTURE,
    RF_SPLASH,
    RF_COUNT,
    RF_DIG,
    RF_SLIP,
    RF_SLOW_ANGLE,
    RF_FAST_ANGLE,
    RF_SLOW_SPEED,
    RF_FAST_SPEED,
    RF_SIZE,
    RF_GROW,
    RF_DRAG,
    RF_VSCALE,
    RF_RANDOMIZE,
    RF_R,
    RF_G,
    RF_B,
    RF_A,
    RF_FADE_R,
    RF_FADE_G,
    RF_FADE_B,
    RF_FADE_A,
};

struct roost_key {
    const char* key;
    roost_field field;
};

// Matched as prefixes of a word. Each key includes its '=', so none is a prefix of another ("r="
// can't catch "randomize=") and the order of the rows is free.
const roost_key ROOST_KEYS[] = {
    {"texture=", RF_TEXTURE},
    {"splash=", RF_SPLASH},
    {"count=", RF_COUNT},
    {"dig=", RF_DIG},
    {"slip_threshold=", RF_SLIP},
    {"slow_angle=", RF_SLOW_ANGLE},
    {"fast_angle=", RF_FAST_ANGLE},
    {"slow_speed=", RF_SLOW_SPEED},
    {"fast_speed=", RF_FAST_SPEED},
    {"size=", RF_SIZE},
    {"grow=", RF_GROW},
    {"drag=", RF_DRAG},
    {"vscale=", RF_VSCALE},
    {"randomize=", RF_RANDOMIZE},
    {"r=", RF_R},
    {"g=", RF_G},
    {"b=", RF_B},
    {"a=", RF_A},
    {"fade_r=", RF_FADE_R},
    {"fade_g=", RF_FADE_G},
    {"fade_b=", RF_FADE_B},
    {"fade_a=", RF_FADE_A},
};

void read_roost(roost_kind* k, const char* argument)
{
    // Marks the slot as filled before any word is read, so a "roost" line without parameters still
    // defines a kind with the default values.
    k->splash = 1;
    for (const std::string& word : roost_words(argument)) {
        const roost_key* key = nullptr;
        for (const roost_key& candidate : ROOST_KEYS)
            if (word.compare(0, std::strlen(candidate.key), candidate.key) == 0) {
                key = &candidate;
                break;
            }
        if (!key) {
            msg_printf("tileinfo warning: unknown roost parameter '%.40s'\n", word.c_str());
            continue;
        }
        const char* rest = word.c_str() + std::strlen(key->key);
        // Handled before the number scan, since the rest of the word is a texture name and would
        // only raise a "bad" warning there.
        if (key->field == RF_TEXTURE) {
            k->texture = tex_load(rest);
            continue;
        }
        // A value that does not read (no digits, or not a finite number) is
        // stored as 0, with a warning unless it is the splash switch.
        float v;
        bool read = track_scan_float(rest, &v) > 0;
        // The key without its '='.
        if (!read && key->field != RF_SPLASH)
            msg_printf("tileinfo warning: bad %.*s\n", int(std::strlen(key->key) - 1), key->key);
        switch (key->field) {
        case RF_SPLASH:
            // "splash=0" leaves the 1 set at the top; any other number makes it 2.
            if (v != 0.0f)
                k->splash = 2;
            break;
        case RF_COUNT: k->count = v; break;
        case RF_DIG: k->dig = v; break;
        case RF_SLIP: k->slip_threshold = v; break;
        case RF_SLOW_ANGLE: k->slow_angle = v; break;
        case RF_FAST_ANGLE: k->fast_angle = v; break;
        case RF_SLOW_SPEED: k->slow_speed = v; break;
        case RF_FAST_SPEED: k->fast_speed = v; break;
        case RF_SIZE: k->size = v; break;
        case RF_GROW: k->grow = v; break;
        case RF_DRAG: k->drag = v; break;
        case RF_VSCALE: k->vscale = v; break;
        case RF_RANDOMIZE: k->randomize = v; break;
        case RF_R: k->r = uint8_t(low_byte_of(v)); break;
        case RF_G: k->g = uint8_t(low_byte_of(v)); break;
        case RF_B: k->b = uint8_t(low_byte_of(v)); break;
        case RF_A: k->a = uint8_t(low_byte_of(v)); break;
        // Per-second rates in the file, per-step changes in the table.
        case RF_FADE_R: k->fade_r = int8_t(low_byte_of(v * (1.0f / 128.0f))); break;
        case RF_FADE_G: k->fade_g = int8_t(low_byte_of(v * (1.0f / 128.0f))); break;
        case RF_FADE_B: k->fade_b = int8_t(low_byte_of(v * (1.0f / 128.0f))); break;
        case RF_FADE_A: k->fade_a = int8_t(low_byte_of(v * (1.0f / 128.0f))); break;
        case RF_TEXTURE: break;
        }
    }
}

// The position is the index into tile_work::erode and the terrain's erode_values, so reordering
// these names would send values to the wrong setting.
const char* const ERODE_KEYS[ERODE_VALUE_COUNT] = {
    "erode_depth",  "erode_lower",     "erode_upper",     "erode_displacement",
    "erode_radius", "erode_max_slope", "erode_off_speed", "erode_on_speed",
};

bool is_key_end(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\0';
}

// One non-empty tileinfo line; true when it committed a type.
bool read_tileinfo_line(terrain* t, tile_work* w, char* line, std::vector<std::string>* names, texture_id roost_texture)
{
    char* p = line;
    while (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n')
        p++;
    if (!*p)
        return false;
    char* key = p;
    while (!is_key_end(*p))
        p++;
    // Copied out because the keyword has no terminator of its own within the line. The argument
    // stays in the line buffer and is cut at the line end below.
    std::string keyword(key, size_t(p - key));
    while (*p == ' ' || *p == '\t')
        p++;
    char* argument = p;
    while (*p && *p != '\r' && *p != '\n')
        p++;
    *p = '\0';

    if (keyword == "texture") {
        load_ground_texture(t, w, argument);
    } else if (keyword == "friction") {
        float v[2];
        // Further points are dropped with a warning, and the first eight stay. A bad line doesn't
        // raise the count, so the next good one takes its slot.
        if (w->friction_count >= 8) {
            msg_print("tileinfo warning: too many friction points\n");
        } else if (track_scan_floats(argument, v, 2) < 2) {
            msg_print("tileinfo warning: bad friction parameters\n");
        } else {
            w->friction_mu[w->friction_count] = v[0] > 0.0f ? v[0] : 0.0f;
            // The floor keeps a point read with speed 0 or less distinct from an unused slot,
            // whose speed is exactly 0.
            w->friction_speed[w->friction_count] = v[1] > MIN_CURVE_SPEED ? v[1] : MIN_CURVE_SPEED;
            w->friction_count++;
        }
    } else if (keyword == "roll_resist") {
        float v[3];
        if (w->roll_count >= 8) {
            msg_print("tileinfo warning: too many roll_resist points\n");
        } else if (track_scan_floats(argument, v, 3) < 3) {
            msg_print("tileinfo warning: bad roll_resist parameters\n");
        } else {
            w->roll_values[w->roll_count][0] = v[0] > 0.0f ? v[0] : 0.0f;
            w->roll_values[w->roll_count][1] = v[1] > 0.0f ? v[1] : 0.0f;
            w->roll_speed[w->roll_count] = v[2] > MIN_CURVE_SPEED ? v[2] : MIN_CURVE_SPEED;
            w->roll_count++;
        }
    } else if (keyword == "roost") {
        if (w->roost_count >= 4) {
            msg_print("tileinfo warning: too many roost types\n");
        } else {
            read_roost(&w->roost[w->roost_count], argument);
            w->roost_count++;
        }
    } else if (keyword == "addtile") {
        // Commit before reset: the row copies the gathered settings, which the reset then wipes.
        commit(t, w, names);
        reset_work(w, roost_texture);
        return true;
    } else {
        // Unlike curve points, an erode value may be given repeatedly and the last readable one
        // counts; a bad one keeps the earlier value.
        for (int e = 0; e < ERODE_VALUE_COUNT; e++)
            if (keyword == ERODE_KEYS[e]) {
                float v;
                if (track_scan_float(argument, &v) > 0)
                    w->erode[e] = v;
                else
                    msg_printf("tileinfo warning: bad %s\n", ERODE_KEYS[e]);
                // Returns here so that a known erode key doesn't reach the unknown identifier
                // warning.
                return false;
            }
        msg_printf("tileinfo warning: Unknown identifier '%.950s'\n", keyword.c_str());
    }
    return false;
}

// A file that defined nothing still leaves one usable row for the tile map.
void ensure_one_type(terrain* t, tile_work* w, std::vector<std::string>* names, texture_id roost_texture)
{
    if (t->tile_count > 0)
        return;
    // Drops settings that no "addtile" completed, so the fallback row holds pure defaults.
    reset_work(w, roost_texture);
    commit(t, w, names);
}

}  // namespace

int terrain_read_tileinfo(terrain* t, stream* s)
{
    texture_id roost_texture = tex_load("@roost.png");
    tile_work w;
    reset_work(&w, roost_texture);
    std::vector<std::string> names;
    t->tile_count = 0;
    char line[1024];
    // The count is tested before each read, and a line commits at most one type, so commit never
    // gets a full table.
    while (t->tile_count < TERRAIN_MAX_TILE_TYPES && fs_gets(s, line, sizeof line))
        read_tileinfo_line(t, &w, line, &names, roost_texture);
    ensure_one_type(t, &w, &names, roost_texture);
    compute_codes(t, names);
    return 1;
}

int terrain_read_texturelist(terrain* t, stream* s)
{
    texture_id roost_texture = tex_load("@roost.png");
    tile_work w;
    std::vector<std::string> names;
    t->tile_count = 0;
    char line[1023];
    while (t->tile_count < TERRAIN_MAX_TILE_TYPES && fs_gets(s, line, sizeof line)) {
        const char* p = track_skip_space(line);
        if (!*p)
            continue;
        // Each line is a complete type here, so nothing carries over from the line before.
        reset_work(&w, roost_texture);
        float v[3];
        const char* name = p;
        const char* after = nullptr;
        // "0.8 5 15 dirt.png" gives friction 0.8 and the name "dirt.png". With fewer than three
        // numbers the whole line is the name, and all three values are set again because the scan
        // may have stored some.
        if (track_scan_floats(p, v, 3, &after) == 3) {
            name = track_skip_space(after);
        } else {
            v[0] = 1.0f;
            v[1] = 5.0f;
            v[2] = 15.0f;
        }
        // Fills all eight slots, but only slot 0 has a nonzero speed, so the curve remains a
        // single point and needs no counts.
        for (int k = 0; k < 8; k++) {
            w.friction_mu[k] = v[0];
            w.roll_values[k][0] = v[1];
            w.roll_values[k][1] = v[2];
        }
        w.roost[0].splash = 1;
        std::string texture = std::string("@") + name;
        if (!texture.empty() && texture.back() == '\n')
            texture.pop_back();
        load_ground_texture(t, &w, texture.c_str());
        commit(t, &w, &names);
    }
    ensure_one_type(t, &w, &names, roost_texture);
    compute_codes(t, names);
    return 1;
}

namespace {

// The first type whose name is `part` (ending at '-', or at the end when
// `may_end` is set) followed by '.'; -1 when none is.
int find_type(const char* part, const char* const* names, int count, bool may_end)
{
    for (int i = 0; i < count; i++) {
        const char* n = names[i];
        int k = 0;
        // Stops at the '-' or at the first difference. The '.' demanded next makes the match
        // exact: "dirt-" finds "dirt.png" but neither "dirty.png" nor another transition such as
        // "dirt-grass-0110.png".
        while (part[k] && part[k] != '-' && part[k] == n[k])
            k++;
        if ((part[k] == '-' || (may_end && part[k] == '\0')) && n[k] == '.')
            return i;
    }
    return -1;
}

}  // namespace

// With types dirt.png (0) and grass.png (1), "dirt-grass-0110.png" gives a = 0, b = 1 and mask 6.
// The result is -1 when the name doesn't start with a known type and '-', and -256 when only the
// second part is unknown.
int terrain_parse_tile_name(const char* name, const char* const* names, int count)
{
    int a = find_type(name, names, count, false);
    if (a < 0)
        return -1;
    // strchr can't return null here: without may_end, find_type succeeds only on a part that ends
    // at '-'.
    const char* second = std::strchr(name, '-') + 1;
    // dirt-alt2.png: another texture of the plain type.
    if (std::strncmp(second, "alt", 3) == 0 && second[3] >= '0' && second[3] <= '9')
        return terrain_tile_code(a, a, 0);
    int b = find_type(second, names, count, true);
    if (b < 0)
        return -256;
    const char* mask_text = std::strchr(second, '-');
    if (!mask_text)
        return terrain_tile_code(a, b, 0);
    mask_text++;
    int mask = 0;
    // Exactly four digits, the first being the highest bit. Any other character, the terminator
    // included, ends the loop at once with mask 0, so a short name is never read past its end.
    for (int k = 0; k < 4; k++) {
        if (mask_text[k] != '0' && mask_text[k] != '1')
            return terrain_tile_code(a, b, 0);
        mask = mask * 2 + (mask_text[k] - '0');
    }
    return terrain_tile_code(a, b, mask);
}
