#include "platform/truv_log.h"

#include "platform/truv_clock.h"
#include "platform/truv_log_test.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

namespace {

const char CONFIG_PREFIX[] = "TRUV_LOGFILE=";
const size_t CONFIG_PREFIX_LEN = sizeof CONFIG_PREFIX - 1;

struct log_state {
    FILE* file = nullptr;
    bool initialised = false;
    bool flush = true;
    const char* last_error = "Unknown";
};

log_state g_log;

// The game, message and audio threads all log; one lock keeps a line's prefix
// and message together.
std::recursive_mutex g_log_mutex;

void write_line(const char* format, va_list args)
{
    if (!g_log.file)
        return;
    int s, us;
    truv_clock(&s, &us);
    char stamp[64];
    truv_log_stamp(stamp, s, us);
    std::fputs(stamp, g_log.file);
    std::vfprintf(g_log.file, format, args);
    // Each line goes to the kernel at once, so it survives a crash of the
    // program. No fsync: on a virtual disk one can take a second, and the game
    // thread logs during play.
    if (g_log.flush)
        std::fflush(g_log.file);
}

void write_linef(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    write_line(format, args);
    va_end(args);
}

void open_log(const char* configured_name)
{
    const char* env_name = std::getenv("TRUV_LOGFILE");
    const char* env_flags = std::getenv("TRUV_LOGFILE_FLAGS");
    std::string name;
    if (env_name)
        name = env_name;
    else if (configured_name)
        name = configured_name;

    g_log.initialised = true;
    if (name.empty())
        return;

    const char* mode = "w";
    if (name.compare(0, 2, ">>") == 0) {
        name.erase(0, 2);
        mode = "a";
    } else if (name.compare(0, 1, ">") == 0) {
        name.erase(0, 1);
    }
    if (env_flags)
        mode = env_flags;
    g_log.file = std::fopen(name.c_str(), mode);
    write_linef("Logfile \"%s\" opened\n", name.c_str());
    write_linef("TRUV 0.31\n");
}

}  // namespace

void truv_log(const char* format, ...)
{
    std::lock_guard<std::recursive_mutex> lock(g_log_mutex);
    if (!format) {
        truv_log_close();
        return;
    }
    // The file name is the raw text after '=': a '%' in the user's folder
    // must not be read as a conversion, nor when the message comes late and
    // is only written.
    bool configuring = std::strncmp(format, CONFIG_PREFIX, CONFIG_PREFIX_LEN) == 0;
    if (!g_log.initialised) {
        open_log(configuring ? format + CONFIG_PREFIX_LEN : nullptr);
        if (configuring)
            return;
    }
    if (configuring) {
        write_linef("%s", format);
        return;
    }
    if (format[0] == 0x13) {
        if (std::strcmp(format + 1, "FLUSH") == 0)
            g_log.flush = true;
        else if (std::strcmp(format + 1, "NOFLUSH") == 0)
            g_log.flush = false;
        return;
    }
    va_list args;
    va_start(args, format);
    write_line(format, args);
    va_end(args);
}

void truv_log_stamp(char* out, int seconds, int microseconds)
{
    int hours = seconds / 3600;
    int minutes = seconds / 60 - hours * 60;
    std::snprintf(out, 64, "[%d:%02d:%02d.%02d] ", hours, minutes, seconds % 60, microseconds / 10000);
}

void truv_log_close()
{
    std::lock_guard<std::recursive_mutex> lock(g_log_mutex);
    if (g_log.file) {
        std::fclose(g_log.file);
        g_log.file = nullptr;
    }
}

void truv_log_error(const char* text)
{
    truv_log("Error: %s\n", text);
    std::lock_guard<std::recursive_mutex> lock(g_log_mutex);
    g_log.last_error = text;
}

const char* truv_last_error()
{
    return g_log.last_error;
}

void truv_log_reset_for_tests()
{
    std::lock_guard<std::recursive_mutex> lock(g_log_mutex);
    if (g_log.file)
        std::fclose(g_log.file);
    g_log = log_state{};
}
