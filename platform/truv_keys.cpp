/*
 * Translates control names into event codes and back. A key's code is EV_KEY_BASE plus its scan
 * code; a device button's is the device id with the button index in the low byte. Names are sought
 * among the special names, then in a cache of the host's key names filled on first use, then in
 * the built-in table, and what none of them knows may still be a hexadecimal scan code. A binding
 * goes through the alias table first and tries device buttons last.
 */
#include "platform/truv_keys.h"

#include "platform/host/host_keymap.h"
#include "platform/truv_alias.h"
#include "platform/truv_devices.h"
#include "platform/truv_event.h"
#include "platform/truv_strpool.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace {

// The code is a complete event code in SPECIAL_NAMES but a bare scan code in KEY_TABLE, where
// EV_KEY_BASE has to be added.
struct named_code {
    uint32_t code;
    const char* name;
};

const named_code SPECIAL_NAMES[] = {
    {EV_CLOSE, "Close"},
    {EV_MOUSE_LEFT, "Mouse Left"},
    {EV_MOUSE_MIDDLE, "Mouse Middle"},
    {EV_MOUSE_RIGHT, "Mouse Right"},
};

// The game's own key names, whatever the keyboard service calls the keys.
// The order matters: the first entry of a code names it.
const named_code KEY_TABLE[] = {
    {0x01, "Esc"},        {0x0B, "0"},           {0x02, "1"},         {0x03, "2"},
    {0x04, "3"},          {0x05, "4"},           {0x06, "5"},         {0x07, "6"},
    {0x08, "7"},          {0x09, "8"},           {0x0A, "9"},         {0x1E, "A"},
    {0x30, "B"},          {0x2E, "C"},           {0x20, "D"},         {0x12, "E"},
    {0x21, "F"},          {0x22, "G"},           {0x23, "H"},         {0x17, "I"},
    {0x24, "J"},          {0x25, "K"},           {0x26, "L"},         {0x31, "M"},
    {0x32, "N"},          {0x18, "O"},           {0x19, "P"},         {0x10, "Q"},
    {0x13, "R"},          {0x1F, "S"},           {0x14, "T"},         {0x16, "U"},
    {0x2F, "V"},          {0x11, "W"},           {0x2D, "X"},         {0x15, "Y"},
    {0x2C, "Z"},          {0x0C, "-"},           {0x0D, "="},         {0x1A, "["},
    {0x1B, "]"},          {0x27, ";"},           {0x28, "'"},         {0x29, "`"},
    {0x2B, "\\"},         {0x33, ","},           {0x34, "."},         {0x35, "/"},
    {0x0E, "Backspace"},  {0x0F, "Tab"},         {0x1C, "Enter"},     {0x1D, "Left Ctrl"},
    {0x2A, "Left Shift"}, {0x36, "Right Shift"}, {0x39, "Space"},     {0x39, " "},
    {0x3A, "Caps Lock"},  {0x11D, "Right Ctrl"}, {0x152, "Insert"},   {0x153, "Delete"},
    {0x147, "Home"},      {0x14F, "End"},        {0x149, "Page Up"},  {0x151, "Page Down"},
    {0x148, "Up"},        {0x150, "Down"},       {0x14B, "Left"},     {0x14D, "Right"},
    {0x3B, "F1"},         {0x3C, "F2"},          {0x3D, "F3"},        {0x3E, "F4"},
    {0x3F, "F5"},         {0x40, "F6"},          {0x41, "F7"},        {0x42, "F8"},
    {0x43, "F9"},         {0x44, "F10"},         {0x57, "F11"},       {0x58, "F12"},
    {0x45, "Pause"},      {0x145, "Num Lock"},   {0x135, "Keypad /"}, {0x37, "Keypad *"},
    {0x4A, "Keypad -"},   {0x47, "Keypad 7"},    {0x48, "Keypad 8"},  {0x49, "Keypad 9"},
    {0x4E, "Keypad +"},   {0x4B, "Keypad 4"},    {0x4C, "Keypad 5"},  {0x4D, "Keypad 6"},
    {0x4F, "Keypad 1"},   {0x50, "Keypad 2"},    {0x51, "Keypad 3"},  {0x11C, "Keypad Enter"},
    {0x52, "Keypad 0"},   {0x53, "Keypad ."},
};
static_assert(sizeof KEY_TABLE / sizeof KEY_TABLE[0] == 98, "the key table has 98 entries");

// Covers scan codes 0 to 0x1FF: bit 0x100 tells twin keys apart, such as 0x1D Left Ctrl and 0x11D
// Right Ctrl.
const int SCAN_CODES = 0x200;
const char* g_system_names[SCAN_CODES];
std::once_flag g_system_names_once;

// The keyboard service is asked once; its names live in the pool for the run.
const char* const* system_names()
{
    // Threads that arrive during the first call wait here until the table is full, so it can be
    // read without a lock afterwards.
    std::call_once(g_system_names_once, [] {
        for (int sc = 0; sc < SCAN_CODES; sc++) {
            // A key without a name is stored as empty text, not null, so the comparisons need no
            // null test and truv_code_name can tell it by its first character.
            const char* name = truv_str_intern(host_keymap_name(sc));
            g_system_names[sc] = name ? name : "";
        }
    });
    return g_system_names;
}

typedef int (*name_compare)(const char* a, const char* b);

int exact_compare(const char* a, const char* b)
{
    return std::strcmp(a, b);
}

// Takes an unsigned char because isspace and tolower are undefined for the negative values a plain
// char may hold.
int loose_char(unsigned char c)
{
    if (std::isspace(c) || c == '_')
        c = ' ';
    return std::tolower(c);
}

// "0x%x" with a value 0..0x1FF, read as sscanf would: "0x", then blanks,
// an optional sign and hex digits (with another optional "0x"); anything may
// follow. Overlong numbers are refused rather than wrapped.
bool parse_hex_scan_code(const char* name, int* value)
{
    if (name[0] != '0' || name[1] != 'x')
        return false;
    const char* p = name + 2;
    while (std::isspace(static_cast<unsigned char>(*p)))
        p++;
    bool negative = false;
    if (*p == '+' || *p == '-')
        negative = *p++ == '-';
    // A second "0x" is allowed by %x as well.
    if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X') && std::isxdigit(static_cast<unsigned char>(p[2])))
        p += 2;
    if (!std::isxdigit(static_cast<unsigned char>(*p)))
        return false;
    // v is at most 0xFFFFFFFF before each digit, so v * 16 + 15 cannot wrap 64 bits. "0x1E" gives
    // 1, then 1 * 16 + 14 = 30.
    unsigned long long v = 0;
    for (; std::isxdigit(static_cast<unsigned char>(*p)); p++) {
        int c = std::tolower(static_cast<unsigned char>(*p));
        v = v * 16 + unsigned(c <= '9' ? c - '0' : c - 'a' + 10);
        if (v > 0xFFFFFFFFull)
            return false;
    }
    // A minus sign is accepted before zero only.
    if (negative && v != 0)
        return false;
    if (v > 0x1FF)
        return false;
    *value = int(v);
    return true;
}

}  // namespace

int truv_str_equal_loose(const char* a, const char* b)
{
    for (;; a++, b++) {
        unsigned char ca = static_cast<unsigned char>(*a);
        unsigned char cb = static_cast<unsigned char>(*b);
        // All earlier characters matched. If both texts end here the result is 0; "F1" against
        // "F10" gives 0 - 48 = -48.
        if (!ca || !cb)
            return int(ca) - int(cb);
        int la = loose_char(ca);
        int lb = loose_char(cb);
        if (la != lb)
            return la - lb;
    }
}

int truv_keyname_to_code(uint32_t* code, const char* name)
{
    if (!name)
        return 0;
    const char* const* sys = system_names();
    // Every table is tried with the exact spelling before any with the loose
    // one, so that an exact name elsewhere wins over a loose match earlier.
    for (name_compare same : {exact_compare, truv_str_equal_loose}) {
        for (const named_code& s : SPECIAL_NAMES)
            if (same(s.name, name) == 0) {
                *code = s.code;
                return 1;
            }
        // If several keys share a name, the lowest scan code gets it.
        for (int sc = 0; sc < SCAN_CODES; sc++)
            if (same(sys[sc], name) == 0) {
                *code = EV_KEY_BASE + uint32_t(sc);
                return 1;
            }
        for (const named_code& k : KEY_TABLE)
            if (same(k.name, name) == 0) {
                *code = EV_KEY_BASE + k.code;
                return 1;
            }
    }
    int value;
    // Reads back the "0x1e" style that truv_code_name produces for a nameless key.
    if (parse_hex_scan_code(name, &value)) {
        *code = EV_KEY_BASE + uint32_t(value);
        return 1;
    }
    return 0;
}

int truv_binding_lookup(window* w, uint32_t* code, const char* name)
{
    if (!name)
        return 0;
    name = truv_alias_resolve(name);
    if (truv_keyname_to_code(code, name))
        return 1;
    char device_name[TRUV_DEVICE_NAME_MAX + 1];
    int index;
    if (!truv_device_parse_name(name, "key", "button", device_name, &index))
        return 0;
    // The index has only the low byte of the code, which truv_button_name takes out again with
    // 0xFF.
    if (index < 0 || index > 255)
        return 0;
    input_device* device = truv_device_find(w, device_name);
    if (!device || index >= device->button_count)
        return 0;
    // All checks are done by now, so a failed lookup leaves the device's watched state alone.
    device->watched = device->ops.watch_buttons(device);
    *code = device->id | uint32_t(index);
    return 1;
}

const char* truv_button_name(input_device* device, uint32_t code)
{
    char text[1100];
    // At most 1000 + 8 + 3 characters and the terminator, so even a very long device name fits.
    std::snprintf(text, sizeof text, "%.1000s button %d", device->name, int(code & 0xFF));
    return truv_str_intern(text);
}

const char* truv_code_name(window* w, uint32_t code)
{
    for (const named_code& s : SPECIAL_NAMES)
        if (s.code == code)
            return truv_str_intern(s.name);
    // A code that is neither special nor in the key range is taken for a device button.
    if (code < EV_KEY_BASE || code >= EV_KEY_BASE + SCAN_CODES) {
        input_device* device = truv_device_find_id(w, code & EV_DEVICE_MASK);
        return device ? truv_button_name(device, code) : nullptr;
    }
    int sc = int(code - EV_KEY_BASE);
    const char* sys = system_names()[sc];
    // The host's name wins; KEY_TABLE only fills in for keys the host leaves unnamed. 0x39 then
    // becomes "Space", its first entry, not " ".
    if (sys[0])
        return sys;
    for (const named_code& k : KEY_TABLE)
        if (k.code == uint32_t(sc))
            return truv_str_intern(k.name);
    char text[16];
    std::snprintf(text, sizeof text, "0x%x", unsigned(sc));
    return truv_str_intern(text);
}
