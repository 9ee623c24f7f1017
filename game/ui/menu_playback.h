// The Playback Race screen: the demos found at start-up on a paged list, and
// the playback mode (watch, or ride against the recording from the first
// human gate, which may itself be recorded).
#pragma once

#include "game/ui/menu.h"

#include <cstdint>

void menu_draw_playback();
void menu_handle_playback(uint32_t key);
ui_rect* const* menu_playback_hit_list();

// The page on show.
extern int32_t playback_page;
