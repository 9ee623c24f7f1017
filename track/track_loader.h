// The loaded track as one whole: track_load fills every track module from
// the files of track_folder, track_free returns every one of them to its
// empty state (terrain and tile types, timing gates and lap lists, the
// racing-line store, objects and statue grid, flares, cameras, the map).
// The folder, long name and digest stay as they are, so the race start can
// still tell which track was loaded last.
#pragma once

// Releases the loaded track; safe to call with none loaded. In editor mode
// it stops the editor first (the track's ed_stop hook).
void track_free();
