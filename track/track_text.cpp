/*
 * Turns the text at a pointer into floats by rebuilding each number in a strict spelling and
 * converting that, so the process locale plays no part. The list reader calls the single-number
 * reader repeatedly, moving on by the count it returns, and a count of 0 ends the list.
 */
#include "track/track_text.h"

#include <charconv>
#include <cmath>
#include <string>

namespace {

bool is_digit(char c)
{
    return c >= '0' && c <= '9';
}

}  // namespace

bool track_is_space(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

const char* track_skip_space(const char* text)
{
    // The terminating null is not white space, so this stops at the end of the text.
    while (track_is_space(*text))
        text++;
    return text;
}

int track_scan_float(const char* text, float* value)
{
    *value = 0.0f;
    const char* p = track_skip_space(text);
    // Copy the number in a form from_chars takes (no '+', a digit before the
    // point); the spelling alone decides, whatever the process locale is.
    std::string number;
    if (*p == '+' || *p == '-') {
        if (*p == '-')
            number += '-';
        p++;
    }
    int digits = 0;
    std::string whole, fraction;
    while (is_digit(*p)) {
        whole += *p++;
        digits++;
    }
    if (*p == '.') {
        p++;
        while (is_digit(*p)) {
            fraction += *p++;
            digits++;
        }
    }
    if (digits == 0)
        return 0;
    // ".5" becomes "0.5", and "5." becomes "5".
    number += whole.empty() ? "0" : whole;
    if (!fraction.empty())
        number += "." + fraction;
    // An 'e' with no digits after it stays unread: "2em" gives 2 and stops at the 'e'.
    if ((*p == 'e' || *p == 'E') && (is_digit(p[1]) || ((p[1] == '+' || p[1] == '-') && is_digit(p[2])))) {
        number += 'e';
        p++;
        if (*p == '+' || *p == '-')
            number += *p++;
        while (is_digit(*p))
            number += *p++;
    }
    double d = 0.0;
    auto result = std::from_chars(number.data(), number.data() + number.size(), d);
    if (result.ec == std::errc::result_out_of_range) {
        // Underflow is a tiny number, overflow is not a number we can use.
        if (number.find("e-") == std::string::npos)
            return 0;
        d = 0.0;
    } else if (result.ec != std::errc()) {
        return 0;
    }
    // 1e39 fits a double but not a float, so it is rejected here.
    float f = float(d);
    if (!std::isfinite(f))
        return 0;
    *value = f;
    return int(p - text);
}

int track_scan_floats(const char* text, float* values, int count, const char** end)
{
    const char* p = text;
    int n = 0;
    while (n < count) {
        // A failed read still sets its slot to 0; later slots keep their old values.
        int taken = track_scan_float(p, &values[n]);
        if (taken == 0)
            break;
        p += taken;
        n++;
    }
    if (end)
        *end = p;
    return n;
}
