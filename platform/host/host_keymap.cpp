/*
 * Turns an SDL scan code into a set-1 code and a set-1 code into a display name, using two
 * constant tables that are searched from the top. The two lookups are independent but meet in the
 * set-1 code: what host_keymap_set1 returns can go straight into host_keymap_name. Every code in
 * SCANCODES has a row in NAMES, so a key that maps also has a name, and a new key needs a row in
 * both tables. The tables are never written and need no setup, so calls may come in any order.
 */
#include "platform/host/host_keymap.h"

#include <SDL.h>

namespace {

// One key's translation. Each SDL code has a single row, since a search stops at the first match
// and a second row would never be reached. Set-1 codes may repeat: the backslash key and SDL's
// non-US hash key both give 0x2B, and both mute keys give 0x120. The mapping therefore cannot be
// reversed to one certain SDL key.
struct scancode_pair {
    // Held as a plain int, the type of the lookup's argument, so the two compare without a cast.
    int sdl;
    // Bit 0x100 is part of the code and must not be masked off: main Enter is 0x1C and keypad
    // Enter is 0x1C + 0x100 = 0x11C, so the low byte alone would merge them.
    int set1;
};

// SDL reports USB usage codes; the game binds the PC set-1 codes its key
// table was written for, with the quirks that table relies on: Pause is 0x45
// and Num Lock the extended 0x145 (the reverse of the hardware's make codes),
// the keypad's Enter and "/" are the extended 0x11C and 0x135, the right-hand
// Ctrl and Alt are 0x11D and 0x138, and the navigation block is the extended
// 0x147..0x153 so it never collides with the keypad. Keypad "=" (0x59) stays
// unmapped on purpose: no name table knows it.
// clang-format off
const scancode_pair SCANCODES[] = {
    {SDL_SCANCODE_ESCAPE, 0x01},
    {SDL_SCANCODE_1, 0x02}, {SDL_SCANCODE_2, 0x03}, {SDL_SCANCODE_3, 0x04}, {SDL_SCANCODE_4, 0x05},
    {SDL_SCANCODE_5, 0x06}, {SDL_SCANCODE_6, 0x07}, {SDL_SCANCODE_7, 0x08}, {SDL_SCANCODE_8, 0x09},
    {SDL_SCANCODE_9, 0x0A}, {SDL_SCANCODE_0, 0x0B},
    {SDL_SCANCODE_MINUS, 0x0C}, {SDL_SCANCODE_EQUALS, 0x0D}, {SDL_SCANCODE_BACKSPACE, 0x0E},
    {SDL_SCANCODE_TAB, 0x0F},
    {SDL_SCANCODE_Q, 0x10}, {SDL_SCANCODE_W, 0x11}, {SDL_SCANCODE_E, 0x12}, {SDL_SCANCODE_R, 0x13},
    {SDL_SCANCODE_T, 0x14}, {SDL_SCANCODE_Y, 0x15}, {SDL_SCANCODE_U, 0x16}, {SDL_SCANCODE_I, 0x17},
    {SDL_SCANCODE_O, 0x18}, {SDL_SCANCODE_P, 0x19},
    {SDL_SCANCODE_LEFTBRACKET, 0x1A}, {SDL_SCANCODE_RIGHTBRACKET, 0x1B}, {SDL_SCANCODE_RETURN, 0x1C},
    {SDL_SCANCODE_LCTRL, 0x1D},
    {SDL_SCANCODE_A, 0x1E}, {SDL_SCANCODE_S, 0x1F}, {SDL_SCANCODE_D, 0x20}, {SDL_SCANCODE_F, 0x21},
    {SDL_SCANCODE_G, 0x22}, {SDL_SCANCODE_H, 0x23}, {SDL_SCANCODE_J, 0x24}, {SDL_SCANCODE_K, 0x25},
    {SDL_SCANCODE_L, 0x26},
    {SDL_SCANCODE_SEMICOLON, 0x27}, {SDL_SCANCODE_APOSTROPHE, 0x28}, {SDL_SCANCODE_GRAVE, 0x29},
    {SDL_SCANCODE_LSHIFT, 0x2A}, {SDL_SCANCODE_BACKSLASH, 0x2B}, {SDL_SCANCODE_NONUSHASH, 0x2B},
    {SDL_SCANCODE_Z, 0x2C}, {SDL_SCANCODE_X, 0x2D}, {SDL_SCANCODE_C, 0x2E}, {SDL_SCANCODE_V, 0x2F},
    {SDL_SCANCODE_B, 0x30}, {SDL_SCANCODE_N, 0x31}, {SDL_SCANCODE_M, 0x32},
    {SDL_SCANCODE_COMMA, 0x33}, {SDL_SCANCODE_PERIOD, 0x34}, {SDL_SCANCODE_SLASH, 0x35},
    {SDL_SCANCODE_RSHIFT, 0x36}, {SDL_SCANCODE_KP_MULTIPLY, 0x37}, {SDL_SCANCODE_LALT, 0x38},
    {SDL_SCANCODE_SPACE, 0x39}, {SDL_SCANCODE_CAPSLOCK, 0x3A},
    {SDL_SCANCODE_F1, 0x3B}, {SDL_SCANCODE_F2, 0x3C}, {SDL_SCANCODE_F3, 0x3D}, {SDL_SCANCODE_F4, 0x3E},
    {SDL_SCANCODE_F5, 0x3F}, {SDL_SCANCODE_F6, 0x40}, {SDL_SCANCODE_F7, 0x41}, {SDL_SCANCODE_F8, 0x42},
    {SDL_SCANCODE_F9, 0x43}, {SDL_SCANCODE_F10, 0x44},
    {SDL_SCANCODE_PAUSE, 0x45}, {SDL_SCANCODE_SCROLLLOCK, 0x46},
    {SDL_SCANCODE_KP_7, 0x47}, {SDL_SCANCODE_KP_8, 0x48}, {SDL_SCANCODE_KP_9, 0x49},
    {SDL_SCANCODE_KP_MINUS, 0x4A},
    {SDL_SCANCODE_KP_4, 0x4B}, {SDL_SCANCODE_KP_5, 0x4C}, {SDL_SCANCODE_KP_6, 0x4D},
    {SDL_SCANCODE_KP_PLUS, 0x4E},
    {SDL_SCANCODE_KP_1, 0x4F}, {SDL_SCANCODE_KP_2, 0x50}, {SDL_SCANCODE_KP_3, 0x51},
    {SDL_SCANCODE_KP_0, 0x52}, {SDL_SCANCODE_KP_PERIOD, 0x53},
    {SDL_SCANCODE_SYSREQ, 0x54}, {SDL_SCANCODE_NONUSBACKSLASH, 0x56},
    {SDL_SCANCODE_F11, 0x57}, {SDL_SCANCODE_F12, 0x58},
    {SDL_SCANCODE_F13, 0x64}, {SDL_SCANCODE_F14, 0x65}, {SDL_SCANCODE_F15, 0x66}, {SDL_SCANCODE_F16, 0x67},
    {SDL_SCANCODE_F17, 0x68}, {SDL_SCANCODE_F18, 0x69}, {SDL_SCANCODE_F19, 0x6A}, {SDL_SCANCODE_F20, 0x6B},
    {SDL_SCANCODE_F21, 0x6C}, {SDL_SCANCODE_F22, 0x6D}, {SDL_SCANCODE_F23, 0x6E}, {SDL_SCANCODE_F24, 0x76},
    {SDL_SCANCODE_INTERNATIONAL2, 0x70}, {SDL_SCANCODE_INTERNATIONAL1, 0x73},
    {SDL_SCANCODE_INTERNATIONAL4, 0x79}, {SDL_SCANCODE_INTERNATIONAL5, 0x7B},
    {SDL_SCANCODE_INTERNATIONAL3, 0x7D}, {SDL_SCANCODE_KP_COMMA, 0x7E},
    {SDL_SCANCODE_AUDIOPREV, 0x110}, {SDL_SCANCODE_AUDIONEXT, 0x119},
    {SDL_SCANCODE_KP_ENTER, 0x11C}, {SDL_SCANCODE_RCTRL, 0x11D},
    {SDL_SCANCODE_MUTE, 0x120}, {SDL_SCANCODE_AUDIOMUTE, 0x120}, {SDL_SCANCODE_CALCULATOR, 0x121},
    {SDL_SCANCODE_AUDIOPLAY, 0x122}, {SDL_SCANCODE_AUDIOSTOP, 0x124},
    {SDL_SCANCODE_VOLUMEDOWN, 0x12E}, {SDL_SCANCODE_VOLUMEUP, 0x130}, {SDL_SCANCODE_AC_HOME, 0x132},
    {SDL_SCANCODE_KP_DIVIDE, 0x135}, {SDL_SCANCODE_PRINTSCREEN, 0x137}, {SDL_SCANCODE_RALT, 0x138},
    {SDL_SCANCODE_NUMLOCKCLEAR, 0x145},
    {SDL_SCANCODE_HOME, 0x147}, {SDL_SCANCODE_UP, 0x148}, {SDL_SCANCODE_PAGEUP, 0x149},
    {SDL_SCANCODE_LEFT, 0x14B}, {SDL_SCANCODE_RIGHT, 0x14D}, {SDL_SCANCODE_END, 0x14F},
    {SDL_SCANCODE_DOWN, 0x150}, {SDL_SCANCODE_PAGEDOWN, 0x151}, {SDL_SCANCODE_INSERT, 0x152},
    {SDL_SCANCODE_DELETE, 0x153},
    {SDL_SCANCODE_LGUI, 0x15B}, {SDL_SCANCODE_RGUI, 0x15C}, {SDL_SCANCODE_APPLICATION, 0x15D},
    {SDL_SCANCODE_POWER, 0x15E}, {SDL_SCANCODE_SLEEP, 0x15F},
    {SDL_SCANCODE_AC_SEARCH, 0x165}, {SDL_SCANCODE_AC_BOOKMARKS, 0x166}, {SDL_SCANCODE_AC_REFRESH, 0x167},
    {SDL_SCANCODE_AC_STOP, 0x168}, {SDL_SCANCODE_AC_FORWARD, 0x169}, {SDL_SCANCODE_AC_BACK, 0x16A},
    {SDL_SCANCODE_COMPUTER, 0x16B}, {SDL_SCANCODE_MAIL, 0x16C}, {SDL_SCANCODE_MEDIASELECT, 0x16D},
};
// clang-format on

struct key_name {
    // The search key, in the same numbering as scancode_pair's set1. A row may exist for a code
    // that no SDL key produces: 0x146 has a name here but no row in SCANCODES.
    int set1;
    // Points to a string literal, which lasts as long as the program.
    const char* name;
};

// Our own names for the set-1 codes. The game binds its menu keys by names
// such as "up", "enter", "keypad enter" and "page up", matched ignoring case
// and with '_' standing for a blank, so the names follow the game's own key
// table wherever both know a key; every name is unique, so a name always
// finds the key it shows.
const key_name NAMES[] = {
    {0x01, "Esc"},
    {0x02, "1"},
    {0x03, "2"},
    {0x04, "3"},
    {0x05, "4"},
    {0x06, "5"},
    {0x07, "6"},
    {0x08, "7"},
    {0x09, "8"},
    {0x0A, "9"},
    {0x0B, "0"},
    {0x0C, "-"},
    {0x0D, "="},
    {0x0E, "Backspace"},
    {0x0F, "Tab"},
    {0x10, "Q"},
    {0x11, "W"},
    {0x12, "E"},
    {0x13, "R"},
    {0x14, "T"},
    {0x15, "Y"},
    {0x16, "U"},
    {0x17, "I"},
    {0x18, "O"},
    {0x19, "P"},
    {0x1A, "["},
    {0x1B, "]"},
    {0x1C, "Enter"},
    {0x1D, "Left Ctrl"},
    {0x1E, "A"},
    {0x1F, "S"},
    {0x20, "D"},
    {0x21, "F"},
    {0x22, "G"},
    {0x23, "H"},
    {0x24, "J"},
    {0x25, "K"},
    {0x26, "L"},
    {0x27, ";"},
    {0x28, "'"},
    {0x29, "`"},
    {0x2A, "Left Shift"},
    {0x2B, "\\"},
    {0x2C, "Z"},
    {0x2D, "X"},
    {0x2E, "C"},
    {0x2F, "V"},
    {0x30, "B"},
    {0x31, "N"},
    {0x32, "M"},
    {0x33, ","},
    {0x34, "."},
    {0x35, "/"},
    {0x36, "Right Shift"},
    {0x37, "Keypad *"},
    {0x38, "Left Alt"},
    {0x39, "Space"},
    {0x3A, "Caps Lock"},
    {0x3B, "F1"},
    {0x3C, "F2"},
    {0x3D, "F3"},
    {0x3E, "F4"},
    {0x3F, "F5"},
    {0x40, "F6"},
    {0x41, "F7"},
    {0x42, "F8"},
    {0x43, "F9"},
    {0x44, "F10"},
    {0x45, "Pause"},
    {0x46, "Scroll Lock"},
    {0x47, "Keypad 7"},
    {0x48, "Keypad 8"},
    {0x49, "Keypad 9"},
    {0x4A, "Keypad -"},
    {0x4B, "Keypad 4"},
    {0x4C, "Keypad 5"},
    {0x4D, "Keypad 6"},
    {0x4E, "Keypad +"},
    {0x4F, "Keypad 1"},
    {0x50, "Keypad 2"},
    {0x51, "Keypad 3"},
    {0x52, "Keypad 0"},
    {0x53, "Keypad ."},
    {0x54, "Sys Req"},
    {0x56, "Extra \\"},
    {0x57, "F11"},
    {0x58, "F12"},
    {0x64, "F13"},
    {0x65, "F14"},
    {0x66, "F15"},
    {0x67, "F16"},
    {0x68, "F17"},
    {0x69, "F18"},
    {0x6A, "F19"},
    {0x6B, "F20"},
    {0x6C, "F21"},
    {0x6D, "F22"},
    {0x6E, "F23"},
    {0x76, "F24"},
    {0x70, "Kana"},
    {0x73, "Ro"},
    {0x79, "Convert"},
    {0x7B, "No Convert"},
    {0x7D, "Yen"},
    {0x7E, "Keypad ,"},
    {0x110, "Previous Track"},
    {0x119, "Next Track"},
    {0x11C, "Keypad Enter"},
    {0x11D, "Right Ctrl"},
    {0x120, "Mute"},
    {0x121, "Calculator"},
    {0x122, "Play"},
    {0x124, "Stop"},
    {0x12E, "Volume Down"},
    {0x130, "Volume Up"},
    {0x132, "Browser Home"},
    {0x135, "Keypad /"},
    {0x137, "Print Screen"},
    {0x138, "Right Alt"},
    {0x145, "Num Lock"},
    {0x146, "Break"},
    {0x147, "Home"},
    {0x148, "Up"},
    {0x149, "Page Up"},
    {0x14B, "Left"},
    {0x14D, "Right"},
    {0x14F, "End"},
    {0x150, "Down"},
    {0x151, "Page Down"},
    {0x152, "Insert"},
    {0x153, "Delete"},
    {0x15B, "Left Windows"},
    {0x15C, "Right Windows"},
    {0x15D, "Menu"},
    {0x15E, "Power"},
    {0x15F, "Sleep"},
    {0x165, "Browser Search"},
    {0x166, "Browser Favorites"},
    {0x167, "Browser Refresh"},
    {0x168, "Browser Stop"},
    {0x169, "Browser Forward"},
    {0x16A, "Browser Back"},
    {0x16B, "My Computer"},
    {0x16C, "Mail"},
    {0x16D, "Media Select"},
};

}  // namespace

// Looks the key up by its position on the keyboard, not by the character it types, so the user's
// layout does not change the result. For example, SDL_SCANCODE_UP gives 0x148 whatever the
// modifiers are. Any int is accepted, because the value is only compared and never used as an
// index.
int host_keymap_set1(int sdl_scancode)
{
    // The rows follow the set-1 codes roughly, not SDL's numbering, so a binary search on sdl
    // would miss keys. The scan visits every row for an unmapped key.
    for (const scancode_pair& p : SCANCODES)
        if (p.sdl == sdl_scancode)
            return p.set1;
    // Negative because every mapped code is positive. host_keys_translate tests for code >= 0 and
    // otherwise writes no key message and leaves its record of delivered keys alone.
    return -1;
}

// Gives the text for a code by comparing it with each row of NAMES. The caller gets a pointer into
// constant data, so it must neither free nor modify the text, and may keep the pointer. For
// example, 0x1C gives "Enter" and 0x11C gives "Keypad Enter".
const char* host_keymap_name(int set1_code)
{
    // NAMES is not in strict code order either: 0x76 stands before 0x70. Keep the scan linear
    // unless the rows are sorted first.
    for (const key_name& k : NAMES)
        if (k.set1 == set1_code)
            return k.name;
    // Reached for gaps such as 0x55, for codes outside the range and for the -1 of an unmapped
    // key. The result is never null, so callers can read it as a string without a check.
    return "";
}
