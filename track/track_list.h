// The installed tracks: every folder of the game data or the user folder
// (loose or in an archive) that holds a "terrain.hf" or one of its packed
// variants (one entry per variant found), with the long name from the
// folder's "desc". The main program
// gathers the list at start-up; the track loader takes the long name from it.
//
// A track folder named from outside the program (the command line, a demo,
// the race server) also becomes a folder the game writes into (saves,
// learned racing lines): such a name is taken only when it is one plain path
// component naming a track of this list.
#pragma once

struct track_list_record {
    int count;
    const char** folders;     // folder names, parallel to long_names
    const char** long_names;  // sorted by these, ignoring case
};

extern track_list_record track_list;

// Gathers the list from the file layer's names (replacing an earlier one).
// With verbose settings, logs "folder -> long name" per track.
void track_list_build();

// The long names' order: byte by byte after lower-casing, a prefix first.
int track_long_name_less(const char* a, const char* b);

// Index of the first track whose folder equals the name exactly, or -1.
int track_list_find(const char* folder);

// 1 when the name is one path component that could name a folder: not
// empty, no '/' or '\\', not "." or "..".
int track_folder_name_ok(const char* folder);

// Checks a track folder name from outside: its index in the list, or -1
// after the message "Bad track name '<name>'" (not one plain component) or
// "Can't find track '<name>'" (not installed).
int track_list_check(const char* folder);
