/*
 * Formats a message into a 1024-byte buffer, cutting longer text, and writes it to stderr before
 * any box opens, so the text is out even when the `msgbox` option is off.
 */
#include "platform/truv_msgbox.h"

#include "platform/host/host_os.h"
#include "platform/truv_options.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

void truv_message_box(const char* title, const char* format, ...)
{
    char text[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    size_t len = std::strlen(text);
    bool ends_line = len > 0 && text[len - 1] == '\n';
    std::fprintf(stderr, "%s: %s%s", title, text, ends_line ? "" : "\n");
    std::fflush(stderr);
    if (truv_option_bool("msgbox", 1))
        host_message_box(title, text);
}
