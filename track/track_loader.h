// The loaded track as one whole: track_load fills every track module from
// the files of track_folder, track_free returns every one of them to its
// empty state (terrain and tile types, timing gates and lap lists, the
// racing-line store, objects and statue grid, flares, cameras, the map).
// The folder, long name and digest stay as they are, so the race start can
// still tell which track was loaded last.
//
// The track digest is RIPEMD-160 over the files that define the course, in
// this order: "terrain.hf", "terrain.png", "texturelist", "tilemap",
// "tileinfo", "timing_gates", "statues" and every distinct statue shape
// file. The look of a track (billboards, flaggers, lighting, cameras,
// decals, shading, shadows, map) stays out of it, so online races accept a
// track whose scenery differs from the server's.
#pragma once

struct rmd160_ctx;

// Loads track_folder (one path component, set by the caller with
// track_set_folder): 1, or 0 when
// the folder name is refused or the terrain does not load (the message
// names why; track_folder and track_long_name are then null). A track still
// loaded, or what a failed load left, is released first. Draws the loading
// screen and, in editor mode, starts the editor through the track's hooks.
int track_load();

// Releases the loaded track; safe to call with none loaded. The editor is
// stopped (the track's ed_stop hook) only when this track's load started it.
void track_free();

// Feeds every distinct statue shape file, whole, into the digest, in statue
// order; a shape file that cannot be opened adds nothing.
void track_digest_statue_shapes(rmd160_ctx* digest);
