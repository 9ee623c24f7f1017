/*
 * Reads the TRUV_OPTIONS environment variable once into a string and answers each query by a
 * substring search of it. Both public readers go through find_value, so an absent entry quietly
 * gives the caller's default, while a present but unreadable one is logged first. The lock covers
 * the one-time read and the test reset.
 */
#include "platform/truv_options.h"

#include "platform/truv_log.h"
#include "platform/truv_options_test.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

namespace {

// Read once, on first use, and kept for the run.
std::mutex g_mutex;
bool g_read = false;
std::string g_text;

const char* options_text()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    if (!g_read) {
        const char* env = std::getenv("TRUV_OPTIONS");
        g_text = env ? env : "";
        g_read = true;
    }
    return g_text.c_str();
}

// The text right after "[name:", or null when the entry is absent.
const char* find_value(const char* name)
{
    // With the bracket and colon in the key, "rate" does not match inside "[sound-rate:44100]". If
    // a name occurs twice, the first entry wins.
    char key[80];
    std::snprintf(key, sizeof key, "[%.60s:", name);
    const char* at = std::strstr(options_text(), key);
    return at ? at + std::strlen(key) : nullptr;
}

}  // namespace

int truv_option_bool(const char* name, int default_value)
{
    const char* v = find_value(name);
    if (!v)
        return default_value;
    if (std::strncmp(v, "yes]", 4) == 0 || std::strncmp(v, "on]", 3) == 0)
        return 1;
    if (std::strncmp(v, "no]", 3) == 0 || std::strncmp(v, "off]", 4) == 0)
        return 0;
    truv_log("unrecognized setting for %s\n", name);
    return default_value;
}

int truv_option_int(const char* name, int default_value)
{
    const char* v = find_value(name);
    if (!v)
        return default_value;
    const char* p = v;
    while (*p == ' ' || *p == '\t')
        p++;
    const char* digits = p;
    if (*digits == '+' || *digits == '-')
        digits++;
    if (!std::isdigit((unsigned char)*digits)) {
        truv_log("unrecognized setting for %s\n", name);
        return default_value;
    }
    // errno is cleared first because strtol sets it on overflow but does not reset it. Parsing
    // stops at the closing bracket.
    errno = 0;
    long value = std::strtol(p, nullptr, 10);
    if (errno == ERANGE || value > INT_MAX || value < INT_MIN) {
        truv_log("unrecognized setting for %s\n", name);
        return default_value;
    }
    return int(value);
}

void truv_options_reset_for_tests()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_read = false;
}
