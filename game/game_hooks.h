// Calls from the game up into the track editor. The game may not include
// the editor, so each call is an entry here that the editor fills once at
// start-up; an empty entry means nothing to do.
#pragma once

#include <cstdint>

struct game_hooks {
    // The editor's top view and panel, drawn inside the frame.
    void (*ed_draw)();
    // An input event in the editor view: 1 when the editor took it.
    int (*ed_handle_event)(uint32_t code, int pressed);
    // The editor's work of one step.
    void (*ed_tick)();
};

extern game_hooks g_game_hooks;
