// The console: the message lines over a one-line input with a history of
// earlier lines. A line starting with '/' or '\' is a command (display
// switches, camera keyframes, named setups and demos, the track information
// file, files to the server, engine pipes: console_commands); any other line
// is chat to the race server, at most one line every two seconds of game
// time.
//
// Typed text is only ever data: it is never a format, a name given to a
// setup or demo stays inside "@setups/" or "@demos/", and numbers are read
// in the C locale with anything non-finite taken as no number.
#pragma once

#include "game/ui/ui_widget.h"

#include <cstdint>

const int CONSOLE_LINE_CAPACITY = 119;
const int CONSOLE_HISTORY = 100;
const int CONSOLE_SCROLL_MAX = 950;
// What one chat message may carry.
const int CONSOLE_CHAT_BYTES = 466;

// The input line ("> "), focused while the console screen is shown.
extern ui_text_field console_line;
// Entry 0 is the line being edited, 1 .. count - 1 earlier lines, newest
// first; the index is the entry shown while browsing.
extern char console_history[CONSOLE_HISTORY][CONSOLE_LINE_CAPACITY + 1];
extern int32_t console_history_count;
extern int32_t console_history_index;
// Lines the screen's view of the messages is scrolled back (0..950).
extern int32_t console_scroll;
// game_time of the last chat line sent.
extern double console_last_chat_time;

// A key for the console screen: Enter runs the line (and keeps it in the
// history when it was handled), up and down browse the history, page up and
// page down scroll the messages, any other key edits the line.
void console_handle_key(uint32_t key);

// Runs one line; 1 when it was handled, 0 when it was refused (it then
// stays in the input).
int console_execute(const char* line);
