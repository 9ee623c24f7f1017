/*
 * Keeps the newest messages in a fixed ring and copies each to the log. Formatted text passes
 * through msg_print, which fills the next slot and renews the expiry; ageing then lowers only the
 * visible count and leaves the text in place.
 */
#include "core/msg.h"

#include "core/game_globals.h"
#include "platform/truv_log.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

message_ring msg_ring;

namespace {

unsigned g_printed = 0;

}  // namespace

int msg_print(const char* text)
{
    size_t len = std::strlen(text);
    const char* reset = std::strchr(text, 27) ? "\033[0m" : "";
    // A coloured message must not leave the log coloured, and every logged
    // message ends in exactly one newline.
    if (len > 0 && text[len - 1] == '\n')
        truv_log("%s%s", text, reset);
    else
        truv_log("%s%s\n", text, reset);

    char* slot = msg_ring.lines[msg_ring.next];
    msg_ring.next = (msg_ring.next + 1) % MSG_RING_LINES;
    // One byte is kept for the terminator: a text of 200 bytes is stored as its first 127.
    size_t keep = len < MSG_LINE_BYTES - 1 ? len : MSG_LINE_BYTES - 1;
    std::memcpy(slot, text, keep);
    slot[keep] = 0;

    g_printed++;
    // At the limit the count stays, so the new line displaces the oldest one on screen.
    if (msg_ring.visible < g_settings.message_lines)
        msg_ring.visible++;
    msg_ring.expiry = game_time + 2.0;
    return msg_ring.visible;
}

int msg_printf(const char* format, ...)
{
    char text[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    return msg_print(text);
}

unsigned msg_print_count()
{
    return g_printed;
}

void msg_clear_all()
{
    for (auto& line : msg_ring.lines)
        line[0] = 0;
}

void msg_age_lines()
{
    if (game_time > msg_ring.expiry && msg_ring.visible > 0) {
        msg_ring.visible--;
        msg_ring.expiry = game_time + 5.0;
    }
}
