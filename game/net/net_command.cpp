#include "game/net/net_command.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

bool is_space(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// "%f" after a literal word: the word, any blanks, then a number, which must
// be finite in a float. The program runs in the C locale, so strtod reads
// the number as "%f" would.
bool read_word_number(const char* text, const char* word, float* value)
{
    size_t n = std::strlen(word);
    if (std::strncmp(text, word, n) != 0)
        return false;
    const char* start = text + n;
    char* end = nullptr;
    double d = std::strtod(start, &end);
    if (end == start)
        return false;
    float f = static_cast<float>(d);
    if (!std::isfinite(d) || !std::isfinite(f))
        return false;
    *value = f;
    return true;
}

// A word after leading blanks, followed by a blank or the end; the rest.
const char* after_word(const char* text, const char* word)
{
    while (is_space(*text))
        text++;
    size_t n = std::strlen(word);
    if (std::strncmp(text, word, n) != 0)
        return nullptr;
    if (text[n] != 0 && !is_space(text[n]))
        return nullptr;
    return text + n;
}

// One "%d"-like integer (base 10) from *p on, clamped; false when none.
bool read_knockout_number(const char** p, int32_t* value)
{
    const char* s = *p;
    while (is_space(*s))
        s++;
    const char* q = s;
    if (*q == '+' || *q == '-')
        q++;
    if (!std::isdigit(static_cast<unsigned char>(*q)))
        return false;
    errno = 0;
    char* end = nullptr;
    long long v = std::strtoll(s, &end, 10);
    const long long low = INT32_MIN, high = INT32_MAX - 512;
    *value = static_cast<int32_t>(v < low ? low : v > high ? high : v);
    *p = end;
    return true;
}

}  // namespace

int net_parse_command(const char* text, net_command* out)
{
    std::memset(out, 0, sizeof *out);
    out->kind = NET_CMD_NONE;
    if (std::strcmp(text, "no_arcade") == 0) {
        out->kind = NET_CMD_NO_ARCADE;
    } else if (read_word_number(text, "off_course_bias", &out->value)) {
        out->kind = NET_CMD_OFF_COURSE_BIAS;
    } else if (read_word_number(text, "off_course_scale", &out->value)) {
        out->kind = NET_CMD_OFF_COURSE_SCALE;
    } else if (const char* p = after_word(text, "knockout")) {
        out->kind = NET_CMD_KNOCKOUT;
        int32_t last = 0;
        for (int i = 0; i < NET_KNOCKOUT_ENTRIES; i++) {
            int32_t v;
            if (read_knockout_number(&p, &v))
                last = v;
            out->knockout[i] = last;
        }
    } else if (std::strcmp(text, "sendready") == 0) {
        out->kind = NET_CMD_SEND_READY;
    } else if (after_word(text, "senddenied")) {
        out->kind = NET_CMD_SEND_DENIED;
    }
    return out->kind;
}
