/*
 * Keeps a window's input devices in a linked list and finds them by name or id. It also splits
 * button and axis names into device name and index, trying the dotted spelling before the spaced
 * one. Opening fills the list, polling visits its watched devices, and closing empties and
 * destroys it.
 */
#include "platform/truv_devices.h"

#include "platform/truv_cursor.h"
#include "platform/truv_joystick.h"
#include "platform/truv_window.h"

#include <cctype>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace {

bool is_blank(char c)
{
    // The cast matters: isspace is undefined for negative char values other than EOF.
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}

// %d as sscanf reads it (blanks, a sign, digits), saturating instead of
// overflowing: a huge index from a configuration file is simply out of range.
bool scan_int(const char*& p, int* value)
{
    while (is_blank(*p))
        p++;
    bool negative = false;
    if (*p == '+' || *p == '-')
        negative = *p++ == '-';
    if (!std::isdigit(static_cast<unsigned char>(*p)))
        return false;
    // Once v reaches INT_MAX further digits are consumed but not added, so v cannot overflow.
    // 5000000000 is held in full and then clamped to 2147483647.
    long long v = 0;
    for (; std::isdigit(static_cast<unsigned char>(*p)); p++)
        if (v < INT_MAX)
            v = v * 10 + (*p - '0');
    if (negative)
        v = -v;
    *value = v > INT_MAX ? INT_MAX : v < -INT_MAX ? INT_MIN : int(v);
    return true;
}

bool scan_literal(const char*& p, const char* literal)
{
    size_t n = std::strlen(literal);
    if (std::strncmp(p, literal, n) != 0)
        return false;
    p += n;
    return true;
}

// "%63[^.].<dotted>[%d"
bool parse_dotted(const char* p, const char* dotted, char* device, int* index)
{
    int n = 0;
    // A name longer than 63 characters stops the loop early, and the "." expected next then fails
    // to match.
    while (p[n] && p[n] != '.' && n < TRUV_DEVICE_NAME_MAX)
        n++;
    if (n == 0)
        return false;
    std::memcpy(device, p, size_t(n));
    device[n] = 0;
    p += n;
    return scan_literal(p, ".") && scan_literal(p, dotted) && scan_literal(p, "[") && scan_int(p, index);
}

// "%63s <spaced> %d"
bool parse_spaced(const char* p, const char* spaced, char* device, int* index)
{
    while (is_blank(*p))
        p++;
    int n = 0;
    while (p[n] && !is_blank(p[n]) && n < TRUV_DEVICE_NAME_MAX)
        n++;
    if (n == 0)
        return false;
    std::memcpy(device, p, size_t(n));
    device[n] = 0;
    p += n;
    while (is_blank(*p))
        p++;
    return scan_literal(p, spaced) && scan_int(p, index);
}

}  // namespace

int truv_device_parse_name(const char* name, const char* dotted, const char* spaced,
                           char device[TRUV_DEVICE_NAME_MAX + 1], int* index)
{
    // A failed dotted attempt may leave text in device; the spaced one starts again from name and
    // overwrites it. Use the outputs only when this returns 1.
    return parse_dotted(name, dotted, device, index) || parse_spaced(name, spaced, device, index);
}

void truv_device_add(window* w, input_device* device)
{
    device->next = w->input_devices;
    w->input_devices = device;
}

input_device* truv_device_find(window* w, const char* name)
{
    for (input_device* d = w->input_devices; d; d = d->next)
        if (std::strcmp(d->name, name) == 0)
            return d;
    return nullptr;
}

input_device* truv_device_find_id(window* w, uint32_t id)
{
    if (id == 0)
        return nullptr;
    for (input_device* d = w->input_devices; d; d = d->next)
        if (d->id == id)
            return d;
    return nullptr;
}

uint32_t truv_device_make_id(window* w, const char* name)
{
    int even = 0, odd = 0;
    for (size_t i = 0; name[i]; i++) {
        int c = static_cast<signed char>(name[i]);
        if (i % 2 == 0)
            even += c;
        else
            odd += c;
    }
    // For "cursor" the even characters sum to 324 and the odd ones to 346: 324 + 256 * 346 =
    // 88900, masked to 0x5B44, giving id 0x5B440000.
    uint32_t id = uint32_t((even + 256 * odd) & 0x7FFF) << 16;
    // A clash moves on to the next id. The mask wraps 0x7FFF round to 0, which is skipped because
    // 0 means no device. The limit on tries exceeds the 32767 usable ids, so each is tested before
    // giving up.
    for (int tries = 0; id == 0 || truv_device_find_id(w, id); tries++) {
        if (tries >= 65535)
            return 0;
        id = (id + 0x10000) & 0x7FFF0000u;
    }
    return id;
}

void truv_devices_poll(window* w)
{
    for (input_device* d = w->input_devices; d; d = d->next)
        if (d->watched)
            d->ops.poll(d);
}

void truv_devices_close_all(window* w)
{
    input_device* d = w->input_devices;
    // The list is detached first, so lookups made during the teardown find nothing. Axis handles
    // keep a pointer to their device and must be closed before this.
    w->input_devices = nullptr;
    while (d) {
        // Read before destroy, which may free the record.
        input_device* next = d->next;
        if (d->use_count > 0) {
            d->ops.close(d);
            d->use_count = 0;
        }
        d->ops.destroy(d);
        d = next;
    }
}

void truv_devices_open(window* w)
{
    truv_dinput_init(w);
    truv_cursor_device_add(w);
}
