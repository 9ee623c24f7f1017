// The program's own scanf over a stream. It works through the stream's
// one-byte lookahead: the first byte that does not fit stays for the next read.
#include "core/fs_stream.h"
#include "platform/truv_log.h"

#include <cmath>
#include <cstdarg>
#include <cstring>

namespace {

// Stands in for a missing width, so that the reading loops need just one kind of limit. It also
// stops the parsing of a width from overflowing.
const int UNBOUNDED = 1000000;

bool is_space(int c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// The value of a digit in bases up to 36; 99 is above any base used here, so a caller needs only
// one comparison with its base. 'F' gives 15, while 'g' gives 16 and so ends a hexadecimal number.
int digit_value(int c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'Z')
        return c - 'A' + 10;
    return 99;
}

// Skips white space; false when the data ended.
bool skip_space(stream* s)
{
    int c;
    // Peeking before taking leaves the first byte that is not white space in the lookahead for the
    // conversion that follows.
    while ((c = fs_peekc(s)) >= 0 && is_space(c))
        fs_getc(s);
    return c >= 0;
}

enum size_mod { SIZE_NONE, SIZE_SHORT, SIZE_LONG, SIZE_LONG_LONG };

// INPUT_ENDED means that nothing but white space was left; a conversion that met an unfitting
// byte, or ended after a bare sign, is MATCH_FAILED. scan turns the two into different results.
enum outcome { DONE, MATCH_FAILED, INPUT_ENDED };

// What stands between the '%' and the conversion letter. The size is noted for integers and reals
// alike, and the store functions decide what it means for their type.
struct conversion {
    bool suppress = false;
    int width = 0;  // 0: none given
    size_mod size = SIZE_NONE;
    bool long_double = false;  // 'L' or 'q' or "ll" for reals
};

// An optional '-' or '+', counted in the width; true for '-'.
bool take_sign(stream* s, int* left)
{
    int c = fs_peekc(s);
    if (*left <= 0 || (c != '-' && c != '+'))
        return false;
    fs_getc(s);
    (*left)--;
    return c == '-';
}

// An integer in base 0 (from the text), 8, 10 or 16, accumulated in 32 bits.
outcome read_integer(stream* s, int base, int width, uint32_t* value)
{
    if (!skip_space(s))
        return INPUT_ENDED;
    int left = width > 0 ? width : UNBOUNDED;
    bool negative = take_sign(s, &left);
    int c;
    bool any_digit = false;
    // Only base 0 takes the base from the text: "0x1F" is read in base 16, "017" in base 8 and
    // "17" in base 10. The prefix uses up width like any other character.
    if (base == 0) {
        base = 10;
        if (left > 0 && fs_peekc(s) == '0') {
            fs_getc(s);
            left--;
            any_digit = true;  // a lone 0 is the number 0
            base = 8;
            int x = fs_peekc(s);
            if (left > 0 && (x == 'x' || x == 'X')) {
                fs_getc(s);
                left--;
                base = 16;
                any_digit = false;  // "0x" needs a digit after it
            }
        }
    }
    uint32_t v = 0;
    while (left > 0) {
        c = fs_peekc(s);
        if (c < 0 || digit_value(c) >= base)
            break;
        fs_getc(s);
        left--;
        // Unsigned arithmetic wraps modulo 2^32 without undefined behaviour, so overlong numbers
        // are not refused: "4294967297" becomes 1.
        v = v * static_cast<uint32_t>(base) + static_cast<uint32_t>(digit_value(c));
        any_digit = true;
    }
    if (!any_digit)
        return MATCH_FAILED;
    *value = negative ? 0u - v : v;
    return DONE;
}

// Ten to the power e, for e of 0 or more, by binary decomposition: each of the low 12 bits selects
// one factor, so 13 = 8 + 4 + 1 multiplies 1e8, 1e4 and 1e1. What lies above is applied in steps
// of 1e4096, and the loop stops once the product is infinite.
long double power_of_ten(long e)
{
    static const long double factors[] = {1e1L,  1e2L,   1e4L,   1e8L,   1e16L,   1e32L,
                                          1e64L, 1e128L, 1e256L, 1e512L, 1e1024L, 1e2048L};
    long double p = 1.0L;
    for (int bit = 0; bit < 12; bit++)
        if (e & (1L << bit))
            p *= factors[bit];
    for (long full = e / 4096; full > 0 && std::isfinite(p); full--)
        p *= 1e4096L;
    return p;
}

// A real number: sign, digits with at most one '.', optional exponent.
outcome read_real(stream* s, int width, long double* value)
{
    if (!skip_space(s))
        return INPUT_ENDED;
    int left = width > 0 ? width : UNBOUNDED;
    bool negative = take_sign(s, &left);
    int c;
    long double mantissa = 0.0L;
    long after_point = 0;
    bool point = false, any = false;
    while (left > 0) {
        c = fs_peekc(s);
        if (c >= '0' && c <= '9') {
            // The point is left out of the mantissa and only the digits after it are counted:
            // "1.25" gives 125 with after_point 2, and the scaling below divides by 100.
            mantissa = mantissa * 10.0L + (c - '0');
            if (point)
                after_point++;
        } else if (c == '.' && !point) {
            point = true;
        } else {
            break;
        }
        any = true;
        fs_getc(s);
        left--;
    }
    if (!any)
        return MATCH_FAILED;
    long exponent = 0;
    c = fs_peekc(s);
    if (left > 0 && (c == 'e' || c == 'E')) {
        fs_getc(s);
        left--;
        bool exp_negative = false;
        c = fs_peekc(s);
        if (left > 0 && (c == '-' || c == '+')) {
            exp_negative = c == '-';
            fs_getc(s);
            left--;
        }
        while (left > 0 && (c = fs_peekc(s)) >= '0' && c <= '9') {
            fs_getc(s);
            left--;
            // Further digits are still consumed but no longer counted, so the exponent stays at or
            // below 999999 and cannot overflow.
            if (exponent < 100000)
                exponent = exponent * 10 + (c - '0');
        }
        if (exp_negative)
            exponent = -exponent;
    }
    long e = exponent - after_point;
    long double power = power_of_ten(e < 0 ? -e : e);
    // If the power overflowed to infinity, its reciprocal is 0, so a number too small to represent
    // becomes 0 rather than an error.
    long double v = e >= 0 ? mantissa * power : mantissa * (1.0L / power);
    *value = negative ? -v : v;
    return DONE;
}

// The scan set of "%[...]" starting after the '['; returns the position after
// the closing ']' (or the end of the format).
const char* parse_scan_set(const char* f, bool set[256])
{
    bool negate = false;
    if (*f == '^') {
        negate = true;
        f++;
    }
    bool member[256] = {};
    bool first = true;
    // A ']' in first place, also after '^', belongs to the set and does not close it: "[]a]" holds
    // ']' and 'a'.
    while (*f && (*f != ']' || first)) {
        unsigned char lo = static_cast<unsigned char>(*f);
        // A '-' is a range only between two characters; just before the closing ']' it stands for
        // itself. A range whose end lies below its start adds nothing.
        if (f[1] == '-' && f[2] && f[2] != ']') {
            unsigned char hi = static_cast<unsigned char>(f[2]);
            // The counter is an int because an unsigned char could never pass a hi of 255.
            for (int c = lo; c <= hi; c++)
                member[c] = true;
            f += 3;
        } else {
            member[lo] = true;
            f++;
        }
        first = false;
    }
    if (*f == ']')
        f++;
    // For "[^\n]" only the newline is a member, and the comparison flips every entry, leaving all
    // bytes but the newline.
    for (int c = 0; c < 256; c++)
        set[c] = member[c] != negate;
    return f;
}

// The list is passed by pointer so that taking an argument here also advances it for scan. The
// 32-bit pattern is read as signed before it is widened, so 0xFFFFFFFF stores -1 in a long long
// too.
void store_integer(va_list* args, const conversion& cv, uint32_t v)
{
    int32_t value = static_cast<int32_t>(v);
    switch (cv.size) {
    case SIZE_SHORT: *va_arg(*args, short*) = static_cast<short>(value); break;
    case SIZE_LONG: *va_arg(*args, long*) = value; break;
    case SIZE_LONG_LONG: *va_arg(*args, long long*) = value; break;
    default: *va_arg(*args, int*) = value; break;
    }
}

// Stores a real in its type; false when it is not finite there.
bool store_real(va_list* args, const conversion& cv, long double v)
{
    if (cv.long_double) {
        if (!std::isfinite(v))
            return false;
        *va_arg(*args, long double*) = v;
    } else if (cv.size == SIZE_LONG) {
        // Checked after narrowing, since a value may fit the long double but not the target:
        // "1e39" is refused for a float and accepted for a double.
        double d = static_cast<double>(v);
        if (!std::isfinite(d))
            return false;
        *va_arg(*args, double*) = d;
    } else {
        float f = static_cast<float>(v);
        if (!std::isfinite(f))
            return false;
        *va_arg(*args, float*) = f;
    }
    return true;
}

// Logs only the first case in a run, so a format used in a loop does not fill the log.
void warn_unbounded(char conversion)
{
    static bool warned = false;
    if (!warned) {
        warned = true;
        truv_log("fs_scanf: %%%c without a width is not read\n", conversion);
    }
}

// Walks the format once, taking bytes through the lookahead. The result is the number of values
// stored. Input that ends before a conversion gives -1 if nothing was stored yet; a conversion
// that does not match gives the count so far, and its unfitting byte stays in the stream.
int scan(stream* s, const char* f, va_list* args)
{
    const uint32_t start_consumed = s->consumed;
    int count = 0;
    auto end_of_input = [&]() { return count > 0 ? count : -1; };

    while (*f) {
        unsigned char fc = static_cast<unsigned char>(*f);
        if (is_space(fc)) {
            // The result is ignored because white space in the format also matches none at all,
            // even at the end of the data.
            skip_space(s);
            f++;
            continue;
        }
        if (fc != '%' || f[1] == '%') {
            int c = fs_peekc(s);
            if (c < 0 || c != fc)
                return -1;
            fs_getc(s);
            f += fc == '%' ? 2 : 1;
            continue;
        }
        f++;
        conversion cv;
        for (;; f++) {
            if (*f == '*') {
                cv.suppress = true;
            } else if (*f >= '0' && *f <= '9') {
                cv.width = 0;
                while (*f >= '0' && *f <= '9') {
                    // Growth stops at UNBOUNDED, so the largest possible width is 9999999 and the
                    // int cannot overflow.
                    if (cv.width < UNBOUNDED)
                        cv.width = cv.width * 10 + (*f - '0');
                    f++;
                }
                // The digit loop already stands on the next character; stepping back makes up for
                // the f++ of the outer loop.
                f--;
            } else if (*f == 'h') {
                cv.size = SIZE_SHORT;
            } else if (*f == 'l') {
                if (cv.size == SIZE_LONG) {
                    cv.size = SIZE_LONG_LONG;
                    cv.long_double = true;
                } else {
                    cv.size = SIZE_LONG;
                }
            } else if (*f == 'L' || *f == 'q') {
                cv.size = SIZE_LONG_LONG;
                cv.long_double = true;
            } else {
                break;
            }
        }
        char conv = *f;
        // A format that ends inside a conversion stops here, before f would move past its
        // terminating zero.
        if (!conv)
            return count;
        f++;
        switch (conv) {
        case 'd':
        case 'i':
        case 'o':
        case 'x':
        case 'X': {
            int base = conv == 'd' ? 10 : conv == 'i' ? 0 : conv == 'o' ? 8 : 16;
            uint32_t v = 0;
            outcome r = read_integer(s, base, cv.width, &v);
            if (r == INPUT_ENDED)
                return end_of_input();
            if (r == MATCH_FAILED)
                return count;
            if (!cv.suppress) {
                store_integer(args, cv, v);
                count++;
            }
            break;
        }
        case 'f': {
            long double v = 0;
            outcome r = read_real(s, cv.width, &v);
            if (r == INPUT_ENDED)
                return end_of_input();
            if (r == MATCH_FAILED)
                return count;
            if (!cv.suppress) {
                // A number that overflows its type is malformed, not infinite.
                if (!store_real(args, cv, v))
                    return count;
                count++;
            }
            break;
        }
        case 's':
        case '[': {
            bool set[256];
            if (conv == '[') {
                f = parse_scan_set(f, set);
            } else {
                // %s is treated as the scan set of everything but white space, so both conversions
                // share the loop below.
                for (int c = 0; c < 256; c++)
                    set[c] = !is_space(c);
            }
            // Unbounded stores could run past any buffer.
            if (!cv.suppress && cv.width == 0) {
                warn_unbounded(conv);
                return count;
            }
            // Only %s skips leading white space; for %[...] it is data that the set accepts or
            // refuses.
            if (conv == 's' && !skip_space(s))
                return end_of_input();
            if (fs_peekc(s) < 0)
                return end_of_input();
            char* out = cv.suppress ? nullptr : va_arg(*args, char*);
            int limit = cv.width > 0 ? cv.width : UNBOUNDED;
            int taken = 0;
            // The width counts characters without the final zero, so the caller's buffer needs
            // width + 1 bytes: "%15s" needs 16. The limit is tested before peeking, so a full
            // field does not read ahead.
            for (int c; taken < limit && (c = fs_peekc(s)) >= 0 && set[c]; taken++) {
                fs_getc(s);
                if (out)
                    out[taken] = static_cast<char>(c);
            }
            if (taken == 0)
                return count;
            if (out) {
                out[taken] = 0;
                count++;
            }
            break;
        }
        case 'c': {
            // Takes exactly this many bytes, white space included, and adds no terminating zero,
            // so a buffer of the width is enough.
            int n = cv.width > 0 ? cv.width : 1;
            char* out = cv.suppress ? nullptr : va_arg(*args, char*);
            for (int i = 0; i < n; i++) {
                int c = fs_getc(s);
                if (c < 0)
                    return end_of_input();
                if (out)
                    out[i] = static_cast<char>(c);
            }
            if (out)
                count++;
            break;
        }
        case 'n': {
            // A byte pending at the start was taken before the call; one
            // pending now was read ahead during it but not used.
            long taken = static_cast<long>(s->consumed - start_consumed);
            // With "12 " and "%d%n", three bytes were consumed but the space is still pending, so
            // 2 is stored.
            if (s->lookahead >= 0 && taken > 0)
                taken--;
            // The position is stored without raising the count, so callers must not expect it in
            // the result.
            if (!cv.suppress) {
                if (cv.size == SIZE_SHORT)
                    *va_arg(*args, short*) = static_cast<short>(taken);
                else if (cv.size == SIZE_LONG)
                    *va_arg(*args, long*) = taken;
                else if (cv.size == SIZE_LONG_LONG)
                    *va_arg(*args, long long*) = taken;
                else
                    *va_arg(*args, int*) = static_cast<int>(taken);
            }
            break;
        }
        default: return count;
        }
    }
    return count;
}

}  // namespace

int fs_scanf(stream* s, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    int r = scan(s, format, &args);
    va_end(args);
    return r;
}

int fs_read_int(stream* s)
{
    int v = 0;
    // INT32_MIN marks a failure, so a file that holds -2147483648 itself cannot be told from one
    // without a number.
    if (fs_scanf(s, "%d", &v) != 1)
        return INT32_MIN;
    return v;
}

void fs_skip_comments(stream* s)
{
    int n;
    do {
        // Reset in each round because %n is reached only when a comment was read; at any other
        // text the scan stops at the '#' and n stays 0. With "# a\n5" the first round sets 3, the
        // second skips the newline, meets '5' and ends the loop, leaving '5' for the next read.
        n = 0;
        fs_scanf(s, " #%*[^\n]%n", &n);
    } while (n > 0);
}
