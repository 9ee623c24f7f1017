// Calls from the track up into the game, the editor and the bikes. The track
// may not include them, so each upward call is an entry here that the
// subsystem owning it fills once at start-up; an empty entry means nothing to
// do (no loading screen, no editor, no particles to bind).
#pragma once

struct window;
struct terrain;

struct track_hooks {
    // The loading screen the track loader draws inside one frame (the game):
    // viewport and perspective for a frame of width x height pixels, then
    // the loading picture with its message.
    void (*scene_set_projection)(int width, int height, double field_of_view);
    void (*scene_draw_loading)(const char* message);

    // Editor mode (the editor, which fills these only when the program runs
    // in editor mode): started on the loaded terrain once the statue grid is
    // built, stopped when the track is freed.
    void (*ed_start)(window* w, terrain* t);
    void (*ed_stop)();

    // The dirt particles (the bikes): particle node `node` is drawn with the
    // track billboard `billboard`, reserved for it while the track loads.
    void (*particle_set_billboard)(int node, int billboard);
};

extern track_hooks g_track_hooks;

// The track's own entries in the core's hooks (lit meshes take their
// ambient light from the track's lighting). Called once at start-up.
void track_fill_core_hooks();
