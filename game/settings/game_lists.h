// What start-up gathers once for the whole run: the installed tracks, the
// demos, the video modes, and whether the fixed collision shapes are the
// ones online races expect.
#pragma once

// The installed tracks (track_list) live with the track, whose loader
// takes the long names from them.
#include "track/track_list.h"

// The demos found at start-up.
struct demo_list_record {
    int count;
    const char** paths;  // "demos/....qvdemo"
    const char** names;  // for display
};

// The "video_mode" choice's options and each one's size (0 x 0 for
// "Default Fullscreen" and "Windowed").
struct video_mode_list_record {
    int count;
    const char** options;
    int (*sizes)[2];
};

extern demo_list_record demo_list;
extern video_mode_list_record video_mode_list;

// 1 while the digest of the seven fixed shape files matches; the network
// client refuses to connect otherwise.
extern int fixed_files_ok;

// The expected digest (40 lower-case hexadecimal digits), supplied with the
// game data.
extern const char* fixed_files_digest;

// Builds the track list (track_list_build) and makes it the "Track"
// choice's options; the number of tracks, 0 when there is none.
int game_list_tracks();

// Every "demos/....qvdemo" the file layer knows.
void game_list_demos();

// The video-mode list from the platform's display modes, installed as the
// "video_mode" choice's options.
void game_list_video_modes();

// Sets fixed_files_ok.
void game_check_fixed_files();
