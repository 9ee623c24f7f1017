// The loaded track as one set of program-wide values. Every track file is
// named '@' + track_folder + '/' + file name (track_file_name builds it).
#pragma once

#include "track/terrain.h"

#include <cstdint>
#include <string>

struct stream;

// The one terrain record; always points at it (its storage is this module's).
extern terrain* track_terrain;

// The current track folder name, null = no track. Its own allocation, set
// with track_set_folder (a failed track load frees it).
extern char* track_folder;

// The long name from the track list, else the folder name.
extern char* track_long_name;

// Makes a copy of `folder` the current track folder, freeing the one
// before; null = no track.
void track_set_folder(const char* folder);

// The program runs as the track editor (--editor, set by the main program):
// the track load starts the editor and the track release stops it.
extern int editor_mode;

// RIPEMD-160 of the loaded track's course files.
extern uint8_t track_digest[20];

// The track's "map.png", 0 when missing.
extern texture_id track_map_tex;

// "@" + track_folder + "/" + file; an empty folder name when no track is set.
std::string track_file_name(const char* file);

// Opens `file` of the current track folder for a save; null after the
// message "Can't open '<file>'".
stream* track_save_open(const char* file);

// Closes a stream from track_save_open: 1, or 0 after the message "Can't
// write '<file>'" when a write failed (the old file then stays).
int track_save_close(stream* s, const char* file);
