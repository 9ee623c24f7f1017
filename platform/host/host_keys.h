// Keyboard messages from SDL's key and text events, shaped like the key,
// system-key and character messages the window procedure expects.
#pragma once
#include "platform/host/host_window.h"

#include <SDL2/SDL.h>

// The messages of one key event: the key (or system key) message, followed
// for a press by the control character a character message would carry.
// Returns the number written to out (0..2).
int host_keys_translate(const SDL_KeyboardEvent& key, int64_t time_ms, host_msg out[2]);

// Character messages for typed text: each code point up to 0xFF, none while
// Alt is held without Ctrl. Returns the number written (at most max).
int host_keys_text(const char* utf8, int64_t time_ms, host_msg* out, int max);
