#include "track/track_loader.h"

#include "platform/truv_log.h"
#include "track/terrain.h"
#include "track/timing_gates.h"
#include "track/track_cameras.h"
#include "track/track_globals.h"
#include "track/track_hooks.h"
#include "track/track_lighting.h"
#include "track/track_objects.h"

void track_free()
{
    truv_log("Deallocating track\n");
    // The editor holds a copy of the heights and its own selections into the
    // object lists: it goes before them.
    if (g_track_hooks.ed_stop)
        g_track_hooks.ed_stop();
    track_free_timing_gates();
    track_objects_free();
    track_lighting_free();
    track_cameras_clear();
    terrain_reset(track_terrain);
    // The texture belongs to the texture manager; only the track's hold on
    // it ends here.
    track_map_tex = 0;
    truv_log("Finished deallocating track\n");
}
