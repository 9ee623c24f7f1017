// The Points Series screens: the list of series found at start-up, and a
// series' event screen (enter or practise its next event, reset its points)
// with its standings, meeting by meeting.
#pragma once

#include "game/ui/menu.h"

#include <cstddef>
#include <cstdint>

void menu_draw_series();
void menu_handle_series(uint32_t key);
ui_rect* const* menu_series_hit_list();
void menu_draw_series_event();
void menu_handle_series_event(uint32_t key);
ui_rect* const* menu_series_event_hit_list();

// The page of the series list on show.
extern int32_t series_page;

// The series event screen's standings: meetings (runs of events ending
// with one that closes an overall) shown in blocks of eight.
const int MENU_SERIES_BLOCK = 8;
struct series;
struct series_standing;
int menu_series_meeting_count(const series* s);
// Every entrant and the player (index entrant_count) with the series points
// of the meetings recorded up to the end of the block starting at
// first_meeting, best first; the number of rows (entrant_count + 1).
int menu_series_block_standings(const series* s, int first_meeting, series_standing* out);
// The text of one meeting's cell for an entrant: points with positions or
// rank when recorded, "- (p-)" for a two-event meeting half run, else "-".
void menu_series_meeting_cell(const series* s, int meeting, int entrant, char* out, size_t size);
