/*
 * Turns the camera text into the track_cameras list and the camera_for_gate map. Setting lines and
 * gate lines come before the addcamera line they belong to: settings gather in a working record,
 * which addcamera places, stores and resets for the next camera.
 */
#include "track/track_cameras.h"

#include "core/fs_stream.h"
#include "core/game_globals.h"
#include "platform/truv_log.h"
#include "track/terrain_query.h"
#include "track/track_globals.h"
#include "track/track_text.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

growable_array track_cameras;
int camera_for_gate[CAMERA_GATES];

namespace {

void camera_start(track_camera* c)
{
    std::memset(c, 0, sizeof *c);
    c->fov = 90.0f;
    c->autofovsize = 0.0f;
}

// "gate" followed by the gate numbers the next camera covers.
void read_gate_line(const char* p)
{
    // The list length is the index the next addcamera line will take. With two cameras stored,
    // "gate 4 5" maps gates 4 and 5 to index 2; a later line naming the same gate overrides it.
    int camera = track_cameras.count;
    for (;;) {
        p = track_skip_space(p);
        if (!std::isdigit((unsigned char)*p) && *p != '-' && *p != '+')
            return;
        char* end = nullptr;
        errno = 0;
        long v = std::strtol(p, &end, 10);
        // A bad or out-of-range number ends the line, but gates mapped before it stay mapped.
        if (end == p || errno || v < 0 || v >= CAMERA_GATES)
            return;
        camera_for_gate[v] = camera;
        p = end;
    }
}

}  // namespace

void track_cameras_init()
{
    if (!track_cameras.data)
        truv_array_init(&track_cameras, sizeof(track_camera));
}

void track_cameras_clear()
{
    for (int& g : camera_for_gate)
        g = -1;
    track_cameras.count = 0;
}

void track_read_cameras(const char* path)
{
    track_cameras_init();
    track_camera working;
    camera_start(&working);
    // Clearing comes before the open, so a missing file leaves no cameras of the previous track.
    track_cameras_clear();

    stream* s = fs_open(path, "rb");
    if (!s)
        return;
    char line[1024];
    while (fs_gets(s, line, sizeof line)) {
        float x, h, z, v;
        if (std::sscanf(line, "addcamera %f %f %f", &x, &h, &z) == 3) {
            if (!std::isfinite(x) || !std::isfinite(h) || !std::isfinite(z))
                continue;
            // Without a loaded terrain (a cameras file read on its own) the ground
            // is at 0.
            float ground = track_terrain->heights ? terrain_height_at(track_terrain, x, z) : 0.0f;
            working.position[0] = x;
            working.position[1] = ground + h;
            working.position[2] = z;
            truv_array_append(&track_cameras, &working);
            camera_start(&working);
        } else if (std::sscanf(line, "fov %f", &v) == 1) {
            if (std::isfinite(v))
                working.fov = std::fabs(v);
        } else if (std::sscanf(line, "autofovsize %f", &v) == 1) {
            if (std::isfinite(v))
                working.autofovsize = std::fabs(v);
        } else {
            const char* p = track_skip_space(line);
            // The word must end after four letters, so "gateway" or "gate5" is passed over.
            if (std::strncmp(p, "gate", 4) == 0 && (p[4] == 0 || track_is_space(p[4])))
                read_gate_line(p + 4);
        }
    }
    fs_close(s);
    if (g_settings.verbose)
        truv_log("%d cameras found\n", track_cameras.count);
}
