#include "game/race/demo.h"

#include "bike/bike_info.h"
#include "bike/race_session.h"
#include "bike/rider.h"
#include "bike/rider_controls.h"
#include "bike/rider_draw.h"
#include "bike/rider_frame.h"
#include "bike/rider_gates.h"
#include "core/fs_paths.h"
#include "core/fs_report.h"
#include "core/fs_stream.h"
#include "core/game_globals.h"
#include "core/msg.h"
#include "core/rider_assets.h"
#include "game/net/net_client.h"
#include "game/race/engine_sound.h"
#include "game/race/race.h"
#include "game/race/race_results.h"
#include "game/settings/bike_setup.h"
#include "game/settings/option_values.h"
#include "platform/truv_array.h"
#include "track/track_globals.h"
#include "track/track_list.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

const char* demo_track_folder = nullptr;
int32_t demo_rider_count = 0;
int32_t demo_version = FRAME_VERSION;
int64_t demo_header_length = 0;
const char* demo_file_name = nullptr;
char demo_save_name[DEMO_LINE_BYTES] = "";

namespace {

const char* const DEFAULT_DEMO = "@demos/default.qvdemo";

stream* write_stream = nullptr;
bool write_online = false;  // the demo being recorded was opened online
stream* read_stream = nullptr;

// What the header said of each demo rider; names are the known bike and
// the listed variants' own interned names, so a demo cannot fill the string
// pool with texts of its choosing.
struct demo_rider_record {
    const char* bike;
    const char* gear;
    const char* helmet;
    const char* bike_graphics;
    const char* wheels;
    char plate[4];
};
demo_rider_record demo_riders[DEMO_RIDERS];

void forget_riders()
{
    demo_track_folder = nullptr;
    for (demo_rider_record& r : demo_riders)
        r = {};
}

double step_length()
{
    return g_settings.step_length > 0 ? g_settings.step_length : 1.0 / 128;
}

bool online()
{
    return net_socket != -1;
}

// Which riders a demo holds, the header and every row alike.
bool recorded(const rider_slot& s)
{
    if (!s.r)
        return false;
    if (!online())
        return s.kind == RIDER_LOCAL || s.kind == RIDER_ROBOT;
    if (net_own_gate == 160)
        return s.kind == RIDER_REMOTE || s.kind == RIDER_ROBOT;
    return true;
}

const char* or_empty(const char* text)
{
    return text ? text : "";
}

// Up to `most` integers after "QV", as the first line gives them; the
// count read. A number that does not fit 32 bits stops the reading.
int read_first_line(const char* line, int32_t* values, int most)
{
    if (std::strncmp(line, "QV", 2) != 0)
        return 0;
    const char* at = line + 2;
    int count = 0;
    while (count < most) {
        char* end = nullptr;
        errno = 0;
        long long v = std::strtoll(at, &end, 10);
        if (end == at || errno == ERANGE || v < INT32_MIN || v > INT32_MAX)
            break;
        values[count++] = int32_t(v);
        at = end;
    }
    return count;
}

// The line without its '\n'; false when the data ended or the line did not
// end within the buffer.
bool read_line(stream* s, char* line, int64_t* length)
{
    if (!fs_gets(s, line, DEMO_LINE_BYTES))
        return false;
    size_t n = std::strlen(line);
    *length += int64_t(n);
    if (n == 0 || line[n - 1] != '\n')
        return false;
    line[n - 1] = 0;
    return true;
}

// The first line as fs_gets reads it, and the bytes it took: its end is
// not required, and a zero byte within it ends only what is parsed, not the
// length by which rows are sought.
int read_first(stream* s, char* line)
{
    int n = 0;
    while (n < DEMO_LINE_BYTES - 1) {
        int c = fs_getc(s);
        if (c < 0)
            break;
        line[n++] = char(c);
        if (c == '\n')
            break;
    }
    line[n] = 0;
    return n;
}

// The listed variant of the prefix whose file the name is, or null.
const char* listed_variant(const char* prefix, const std::string& name)
{
    if (name.empty())
        return nullptr;
    growable_array paths = {}, names = {};
    tex_list_variants(&paths, &names, prefix);
    const char* found = nullptr;
    for (int i = 0; i < paths.count && !found; i++) {
        const char* p = static_cast<const char* const*>(paths.data)[i];
        if (p && fs_name_compare_nocase(p, name.c_str()) == 0)
            found = p;
    }
    truv_array_free(&paths);
    truv_array_free(&names);
    return found;
}

// "kx125-" for a bike whose paint is "@kx125.png": its graphics variants
// are named so.
std::string graphics_prefix(const bike_info* b)
{
    if (!b || !b->bike_texture_file)
        return "";
    std::string t = b->bike_texture_file;
    size_t slash = t.find_last_of("/@");
    if (slash != std::string::npos)
        t = t.substr(slash + 1);
    t = t.substr(0, t.rfind('.'));
    return t.empty() ? "" : t + "-";
}

void read_description(const char* line, demo_rider_record* out)
{
    std::string fields[5];
    std::string all(line);
    size_t at = 0;
    for (int k = 0; k < 5; k++) {
        size_t bar = all.find('|', at);
        fields[k] = all.substr(at, bar == std::string::npos ? std::string::npos : bar - at);
        if (bar == std::string::npos)
            break;
        at = bar + 1;
    }
    const bike_info* bike = fields[0].empty() ? nullptr : bike_info_find(bike_alias(fields[0].c_str()));
    out->bike = bike ? bike->name : nullptr;
    out->gear = listed_variant("rider_body-", fields[1]);
    std::string prefix = graphics_prefix(bike);
    out->bike_graphics = prefix.empty() ? nullptr : listed_variant(prefix.c_str(), fields[2]);
    out->wheels = listed_variant("wheels-", fields[3]);
    out->helmet = listed_variant("rider_head-", fields[4]);
}

// The whole header into the tables; false when it is refused.
bool read_header(stream* s, int32_t* version, int32_t* riders, int32_t* duration, int32_t* laps, int32_t* start,
                 int64_t* length)
{
    char line[DEMO_LINE_BYTES];
    int first = read_first(s, line);
    if (first == 0)
        return false;
    *length = first;
    int32_t v[5] = {0, 0, 0, 0, int32_t(14.0 / step_length())};
    int n = read_first_line(line, v, 5);
    if (n < 3 || (v[0] != FRAME_VERSION_OLD && v[0] != FRAME_VERSION))
        return false;
    if (v[1] < 0 || v[1] > DEMO_RIDERS || v[2] < 0 || v[3] < 0 || v[4] < 0)
        return false;

    if (!read_line(s, line, length))
        return false;
    if (track_list_check(line) < 0)
        return false;
    demo_track_folder = track_list.folders[track_list_find(line)];

    for (int k = 0; k < v[1]; k++) {
        if (!read_line(s, line, length))
            return false;
        read_description(line, &demo_riders[k]);
        if (!read_line(s, line, length))
            return false;
        std::snprintf(demo_riders[k].plate, sizeof demo_riders[k].plate, "%.3s", line);
    }
    *version = v[0];
    *riders = v[1];
    *duration = v[2];
    *laps = v[3];
    *start = v[4];
    return true;
}

// A save name is one plain file name in the demos folder.
bool save_name_ok(const char* name)
{
    return name[0] && std::strcmp(name, ".") != 0 && std::strcmp(name, "..") != 0 && !std::strchr(name, '/') &&
           !std::strchr(name, '\\');
}

void apply_save_name()
{
    std::string to = std::string("@demos/") + demo_save_name;
    if (!save_name_ok(demo_save_name) || !fs_rename(DEFAULT_DEMO, to.c_str()))
        msg_printf("Can't name the demo '%.900s': it stays as default.qvdemo\n", demo_save_name);
    demo_save_name[0] = 0;
}

bool pure_playback()
{
    if (!read_stream || write_stream)
        return false;
    for (const rider_slot& s : g_race.rider_table)
        if (s.r && s.kind != RIDER_REMOTE)
            return false;
    return true;
}

// Runs the race ahead without dirt spray; a race that does not advance
// (no track) ends the run.
void run_ahead(double seconds)
{
    // Whole steps only: a fraction of a step left over is not run.
    double target = std::min(std::trunc(double(g_race.tick) + seconds / step_length()), double(INT32_MAX));
    int saved = g_settings.roost_frequency;
    g_settings.roost_frequency = 0;
    while (g_race.tick < target && read_stream) {
        int32_t before = g_race.tick;
        race_step();
        if (g_race.tick == before)
            break;
    }
    g_settings.roost_frequency = saved;
}

// Drops every gate a rider passed after race time t (or at a negative
// tick) and reopens the results.
void drop_gates_after(int32_t t)
{
    for (const rider_slot& s : g_race.rider_table) {
        rider* r = s.r;
        while (r && r->gates_passed > 0) {
            int32_t last = rider_gate_tick(r, r->gates_passed - 1);
            if (last >= 0 && last <= t)
                break;
            rider_truncate_gates(r, r->gates_passed - 1);
            g_race.results_final = 0;
        }
    }
    race_update_results();
}

}  // namespace

int demo_open_read()
{
    demo_close_read();
    forget_riders();
    std::string name;
    if (demo_file_name)
        name = demo_file_name;
    else if (file_argument)
        name = file_argument;
    else if (time_trial)
        name = track_file_name("fastlap.qvdemo");
    else
        name = DEFAULT_DEMO;
    stream* s = fs_open(name.c_str(), "rb");
    if (!s)
        return 0;
    int32_t version = 0, riders = 0, duration = 0, laps = 0, start = 0;
    int64_t length = 0;
    if (!read_header(s, &version, &riders, &duration, &laps, &start, &length)) {
        // The file is there but is no demo of an installed track: say
        // which, since nothing else shows why the playback did not start.
        msg_printf("Can't play the demo '%.900s'\n", name.c_str());
        fs_report_source(s);
        forget_riders();
        fs_close(s);
        return 0;
    }
    read_stream = s;
    demo_rider_count = riders;
    demo_version = version;
    demo_header_length = length;
    g_race.duration_ticks = duration;
    g_race.laps = laps;
    g_race.start_tick = start;
    return 1;
}

void demo_close_read()
{
    if (read_stream)
        fs_close(read_stream);
    read_stream = nullptr;
    demo_rider_count = 0;
}

void demo_open_write()
{
    if (write_stream)
        demo_close_write();
    std::string name = time_trial ? track_file_name("lastlap.qvdemo") : DEFAULT_DEMO;
    stream* s = fs_open(name.c_str(), "wb");
    if (!s)
        return;
    int riders = 0;
    for (const rider_slot& slot : g_race.rider_table)
        riders += recorded(slot);
    fs_printf(s, "QV05 %d %d %d %d\n", riders, g_race.duration_ticks, g_race.laps, g_race.start_tick);
    fs_printf(s, "%s\n", or_empty(track_folder));
    for (int k = 0; k < RIDER_SLOTS; k++) {
        const rider_slot& slot = g_race.rider_table[k];
        if (!recorded(slot))
            continue;
        const char *gear, *bike_graphics, *wheels, *helmet;
        if (online()) {
            const net_rider_description& d = net_rider_info[k];
            gear = d.rider_texture, bike_graphics = d.bike_texture, wheels = d.wheel_texture, helmet = d.head_texture;
        } else {
            gear = rider_get_body_texture_name(slot.r);
            bike_graphics = rider_get_bike_texture_name(slot.r);
            wheels = rider_get_wheels_texture_name(slot.r);
            helmet = rider_get_helmet_texture_name(slot.r);
        }
        fs_printf(s, "%s|%s|%s|%s|%s\n", or_empty(rider_get_bike_name(slot.r)), or_empty(gear), or_empty(bike_graphics),
                  or_empty(wheels), or_empty(helmet));
        fs_printf(s, "%s\n", or_empty(rider_get_plate_text(slot.r)));
    }
    write_stream = s;
    write_online = online();
}

int demo_close_write()
{
    if (!write_stream)
        return 1;
    stream* s = write_stream;
    write_stream = nullptr;
    write_online = false;
    int written = fs_close(s);
    if (!written)
        msg_print("Can't write the demo\n");
    if (demo_save_name[0]) {
        if (written)
            apply_save_name();
        demo_save_name[0] = 0;
    }
    return written;
}

void demo_close_online_recording()
{
    if (write_online)
        demo_close_write();
}

int demo_writing()
{
    return write_stream != nullptr;
}

int demo_reading()
{
    return read_stream != nullptr;
}

int demo_rider(int k, demo_rider_description* out)
{
    if (k < 0 || k >= demo_rider_count || !out)
        return 0;
    const demo_rider_record& r = demo_riders[k];
    *out = {r.bike, r.plate, r.gear, r.helmet, r.bike_graphics, r.wheels};
    return 1;
}

void demo_write_bytes(const uint8_t* data, int length)
{
    if (write_stream && data && length > 0)
        fs_write(write_stream, data, length);
}

void demo_flush()
{
    if (write_stream)
        fs_flush(write_stream);
}

void demo_write_net_frames()
{
    if (!write_stream)
        return;
    // Frames arrive late: the row of race time t is written 127 steps on,
    // once every rider's frame of that time has had the chance to come.
    const int32_t t = g_race.tick - 127;
    if (t < 0)
        return;
    const double dt = step_length();
    for (int k = 0; k < RIDER_SLOTS; k++) {
        const rider_slot& slot = g_race.rider_table[k];
        if (!recorded(slot))
            continue;
        uint8_t frame[39];
        race_get_history_frame(k, frame, t);
        // A rider whose frames stopped coming is recorded away and silent.
        bool own = net_own_slot < uint32_t(RIDER_SLOTS) && k == int(net_own_slot);
        if (!own && (int64_t(g_race.tick) - int64_t(net_last_tick[k])) * dt >= 1.0) {
            std::memset(frame, 0, 9);
            frame[37] = frame[38] = 0;
        }
        fs_write(write_stream, frame, 39);
    }
    fs_flush(write_stream);
}

int demo_read_bytes(uint8_t* out, int length)
{
    if (!read_stream || !out || length <= 0)
        return 0;
    int n = fs_read(read_stream, out, length);
    return n > 0 ? n : 0;
}

void demo_play_row()
{
    if (!read_stream)
        return;
    int size = frame_size_for_version(demo_version);
    if (size <= 0)
        return;
    uint8_t frame[FRAME_BYTES];
    int remaining = demo_rider_count;
    for (int k = 0; k < RIDER_SLOTS && remaining > 0; k++) {
        rider_slot& slot = g_race.rider_table[k];
        if (!slot.r || slot.kind != RIDER_REMOTE)
            continue;
        if (demo_read_bytes(frame, size) == size) {
            frame_unpack(slot.r, frame, size_t(size), demo_version, 1);
            engine_sound_slots[k].volume_factor = 1.0f;
        } else {
            engine_sound_slots[k].volume_factor = 0.0f;
        }
        remaining--;
    }
    for (; remaining > 0; remaining--)
        demo_read_bytes(frame, size);
}

void demo_skip(double seconds)
{
    if (!pure_playback() || !std::isfinite(seconds))
        return;
    if (accurate_skip && seconds > 0) {
        run_ahead(seconds);
        return;
    }
    double ticks = double(g_race.tick) + seconds / step_length() - 2;
    int32_t k = int32_t(std::clamp(ticks, 0.0, double(INT32_MAX - 2)));
    // Rows can outgrow 32 bits long before a tick count does.
    int64_t offset = demo_header_length + int64_t(k) * demo_rider_count * frame_size_for_version(demo_version);
    if (offset > LONG_MAX || !fs_seek(read_stream, long(offset)))
        return;
    int32_t t = k + 2;
    if (t < g_race.tick)
        drop_gates_after(t);
    g_race.tick = t;
    demo_play_row();
    demo_play_row();
}
