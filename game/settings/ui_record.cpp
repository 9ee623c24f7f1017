/*
 * Stores values in the widget records and reads the numbers that text begins with. Both scanners
 * let number_start strip the blanks and the sign, pass the rest to std::from_chars, and apply the
 * sign at the end. Slider writes go through slider_store, which keeps the value within the limits.
 * The choice and slider setters leave the old value in place when the text can't be taken.
 */
#include "game/settings/ui_record.h"

#include <charconv>
#include <cmath>
#include <cstring>

namespace {

// A fixed set of blanks, so the result does not depend on the locale as isspace does.
bool is_blank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Sign and blanks as the scanf conversions take them; from_chars takes
// neither a leading '+' nor blanks. The digits' start, with the text's end
// in `stop`; null for no text or a second sign.
const char* number_start(const char* text, bool* negative, const char** stop)
{
    if (!text)
        return nullptr;
    while (is_blank(*text))
        text++;
    *negative = false;
    if (*text == '+' || *text == '-') {
        *negative = *text == '-';
        text++;
    }
    // from_chars accepts a '-' of its own, so without this "--5" would be read as 5.
    if (*text == '+' || *text == '-')
        return nullptr;
    *stop = text + std::strlen(text);
    return text;
}

void slider_store(ui_slider* slider, double value)
{
    // NaN fails both comparisons below and would be stored unclamped.
    if (std::isnan(value))
        return;
    // The limits are rounded to float too, so a value equal to a limit still equals it after
    // rounding.
    float lo = float(slider->min), hi = float(slider->max);
    float v = float(value);
    slider->value = v < lo ? lo : v > hi ? hi : v;
}

}  // namespace

bool ui_scan_double(const char* text, double* out, const char** end)
{
    bool negative;
    const char* stop;
    const char* p = number_start(text, &negative, &stop);
    if (!p)
        return false;
    double v = 0;
    // Preset to an error so that text without a hexadecimal prefix goes on to the decimal reading.
    std::from_chars_result r = {p, std::errc::invalid_argument};
    // Hexadecimal as "%f" takes it; "0x" without digits is the number 0.
    if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X') && p[2] != '+' && p[2] != '-')
        r = std::from_chars(p + 2, stop, v, std::chars_format::hex);
    // Hexadecimal overflow has to fail here; the decimal reading would otherwise take just the
    // leading "0" and succeed.
    if (r.ec == std::errc::result_out_of_range)
        return false;
    if (r.ec != std::errc())
        r = std::from_chars(p, stop, v);
    // from_chars also accepts "inf" and "nan", which are turned away here.
    if (r.ec != std::errc() || !std::isfinite(v))
        return false;
    *out = negative ? -v : v;
    if (end)
        *end = r.ptr;
    return true;
}

bool ui_scan_int(const char* text, int* out)
{
    bool negative;
    const char* stop;
    const char* p = number_start(text, &negative, &stop);
    if (!p)
        return false;
    // The wider type is needed because "-2147483648" is read as 2147483648 before the sign is
    // applied.
    long long v = 0;
    auto r = std::from_chars(p, stop, v);
    if (r.ec != std::errc())
        return false;
    if (negative)
        v = -v;
    if (v < INT32_MIN || v > INT32_MAX)
        return false;
    *out = int(v);
    return true;
}

int ui_choice_set_by_name(ui_choice* choice, const char* text)
{
    if (!text || !choice->options)
        return 0;
    for (int i = 0; i < choice->count; i++) {
        if (choice->options[i] && std::strcmp(choice->options[i], text) == 0) {
            choice->value = i;
            return 1;
        }
    }
    return 0;
}

int ui_slider_set_from_text(ui_slider* slider, const char* text)
{
    double v;
    if (!ui_scan_double(text, &v))
        return 0;
    slider_store(slider, v);
    return 1;
}

int ui_text_field_set(ui_text_field* field, const char* text)
{
    if (!text)
        text = "";
    size_t n = strnlen(text, size_t(field->capacity));
    std::memcpy(field->text, text, n);
    // At least one byte is cleared, even when n equals the capacity, so the text is always
    // terminated.
    std::memset(field->text + n, 0, size_t(field->capacity) + 1 - n);
    return 1;
}

const char* ui_choice_text(const ui_choice* choice)
{
    if (!choice->options || choice->value < 0 || choice->value >= choice->count || !choice->options[choice->value])
        return "";
    return choice->options[choice->value];
}

void ui_slider_set(ui_slider* slider, double value)
{
    slider_store(slider, value);
}
