/*
 * Edits the console's input line, browses its history and passes a finished line to the chat or to
 * the commands. While browsing, the field is a working copy of the entry at the index, and
 * console_handle_key writes it back before moving, so edits to old entries last. The result of
 * console_execute decides whether Enter files the line in the history or leaves it in the input.
 */
#include "game/ui/console.h"

#include "core/game_globals.h"
#include "core/msg.h"
#include "game/net/net_client.h"
#include "game/ui/console_commands.h"
#include "game/ui/console_test.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

char line_text[CONSOLE_LINE_CAPACITY + 1] = "";

const double CHAT_INTERVAL = 2.0;

void copy_line(char* to, const char* from)
{
    std::snprintf(to, CONSOLE_LINE_CAPACITY + 1, "%s", from);
}

void show_field(const char* text)
{
    ui_text_field_set(&console_line, text);
    console_line.cursor = int32_t(std::strlen(console_line.text));
}

int send_chat(const char* line)
{
    // The last time starts at 0, so chat is also refused until game_time has passed 2.
    if (game_time <= console_last_chat_time + CHAT_INTERVAL) {
        msg_print("No one likes a spammer");
        return 0;
    }
    // Stamped before the connection test, so a line that finds no server uses up the interval too.
    console_last_chat_time = game_time;
    if (net_socket == -1) {
        msg_print("Not connected to server");
        return 1;
    }
    // The length leaves out the terminating zero, so the message carries text bytes only.
    int length = int(std::min(std::strlen(line), size_t(CONSOLE_CHAT_BYTES)));
    net_queue_reliable(NET_R_CHAT, line, length);
    return 1;
}

}  // namespace

ui_text_field console_line = {"> ", CONSOLE_LINE_CAPACITY, line_text, 0, 1, {}};
char console_history[CONSOLE_HISTORY][CONSOLE_LINE_CAPACITY + 1] = {};
int32_t console_history_count = 1;
int32_t console_history_index = 0;
int32_t console_scroll = 0;
double console_last_chat_time = 0;

int console_execute(const char* line)
{
    if (line[0] != '/' && line[0] != '\\')
        return send_chat(line);
    return console_run_command(line + 1);
}

void console_handle_key(uint32_t key)
{
    int& index = console_history_index;
    int& count = console_history_count;
    // Entry 0 is the line being edited, so the count is at least 1 and the index has somewhere to
    // point.
    count = std::clamp(count, 1, CONSOLE_HISTORY);
    index = std::clamp(index, 0, count - 1);
    if (key == nav_keys[NAV_ENTER] || key == nav_keys[NAV_KEYPAD_ENTER]) {
        char text[CONSOLE_LINE_CAPACITY + 1];
        // A copy is run because console_line is shared and the text is still needed for the
        // history afterwards.
        copy_line(text, console_line.text);
        if (!console_execute(text))
            return;
        copy_line(console_history[0], text);
        count = std::min(count + 1, CONSOLE_HISTORY);
        // Runs from the oldest down so that each entry is copied before it is overwritten. With
        // count now 4, entry 2 goes to 3, 1 to 2 and 0 to 1, and entry 0 is then emptied. When the
        // history is full, the oldest line drops out.
        for (int k = count - 1; k >= 1; k--)
            copy_line(console_history[k], console_history[k - 1]);
        console_history[0][0] = 0;
        index = 0;
        show_field("");
    } else if (key == nav_keys[NAV_UP]) {
        // Saves the edits to the entry being left, including the unfinished line in entry 0.
        copy_line(console_history[index], console_line.text);
        index = std::min(index + 1, count - 1);
        show_field(console_history[index]);
    } else if (key == nav_keys[NAV_DOWN]) {
        copy_line(console_history[index], console_line.text);
        index = std::max(index - 1, 0);
        show_field(console_history[index]);
    } else if (key == nav_keys[NAV_PAGE_UP]) {
        console_scroll = std::min(console_scroll + 1, CONSOLE_SCROLL_MAX);
    } else if (key == nav_keys[NAV_PAGE_DOWN]) {
        console_scroll = std::max(console_scroll - 1, 0);
    } else {
        ui_handle_text_field(&console_line, key);
    }
}

void console_reset()
{
    show_field("");
    for (auto& entry : console_history)
        entry[0] = 0;
    console_history_count = 1;
    console_history_index = 0;
    console_scroll = 0;
    console_last_chat_time = 0;
}
