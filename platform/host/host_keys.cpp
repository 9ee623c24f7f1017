#include "platform/host/host_keys.h"

#include "platform/host/host_keymap.h"

namespace {

bool alt_without_ctrl(Uint16 mod)
{
    return (mod & KMOD_ALT) && !(mod & KMOD_CTRL);
}

// What the system's character translation makes of a key press that SDL's
// text input leaves out: the control characters. 0 when there is none. The
// Delete key gives the delete character, on which the text fields and the
// editor's Delete act.
int control_character(const SDL_Keysym& k)
{
    bool ctrl = (k.mod & KMOD_CTRL) != 0;
    bool alt = (k.mod & KMOD_ALT) != 0;
    if (alt)
        return 0;
    switch (k.scancode) {
    case SDL_SCANCODE_BACKSPACE: return ctrl ? 127 : 8;
    case SDL_SCANCODE_DELETE: return 127;
    case SDL_SCANCODE_TAB: return ctrl ? 0 : 9;
    case SDL_SCANCODE_RETURN:
    case SDL_SCANCODE_KP_ENTER: return ctrl ? 10 : 13;
    case SDL_SCANCODE_ESCAPE: return 27;
    default: break;
    }
    if (ctrl && k.sym >= SDLK_a && k.sym <= SDLK_z)
        return int(k.sym - SDLK_a) + 1;
    return 0;
}

}  // namespace

// Alt combinations, both Alt keys and F10 are system keys, which the window
// procedure leaves alone.
int host_keys_translate(const SDL_KeyboardEvent& key, int64_t time_ms, host_msg out[2])
{
    int code = host_keymap_set1(key.keysym.scancode);
    bool down = key.type == SDL_KEYDOWN;
    bool system = key.keysym.scancode == SDL_SCANCODE_LALT || key.keysym.scancode == SDL_SCANCODE_RALT ||
                  key.keysym.scancode == SDL_SCANCODE_F10 || alt_without_ctrl(key.keysym.mod);
    // A key pressed before Alt went down was delivered as an ordinary key; its
    // release comes while Alt is held and must still be delivered, or the
    // game keeps the key held (a stuck throttle).
    static bool delivered[SDL_NUM_SCANCODES];
    int sc = key.keysym.scancode;
    bool known = sc >= 0 && sc < SDL_NUM_SCANCODES;
    if (known && !down && delivered[sc])
        system = false;
    if (known && code >= 0 && !system)
        delivered[sc] = down;
    int n = 0;
    if (code >= 0)
        out[n++] = host_msg{system ? HOST_MSG_SYSKEY : HOST_MSG_KEY, time_ms, code, down ? 1 : 0, 0};
    if (down && !system) {
        int ch = control_character(key.keysym);
        if (ch)
            out[n++] = host_msg{HOST_MSG_CHAR, time_ms, ch, 1, 0};
    }
    return n;
}

int host_keys_text(const char* utf8, int64_t time_ms, host_msg* out, int max)
{
    if (alt_without_ctrl(SDL_GetModState()))
        return 0;
    int n = 0;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(utf8);
    while (*p && n < max) {
        unsigned cp;
        int extra;
        if (*p < 0x80) {
            cp = *p;
            extra = 0;
        } else if ((*p & 0xE0) == 0xC0) {
            cp = *p & 0x1F;
            extra = 1;
        } else if ((*p & 0xF0) == 0xE0) {
            cp = *p & 0x0F;
            extra = 2;
        } else if ((*p & 0xF8) == 0xF0) {
            cp = *p & 0x07;
            extra = 3;
        } else {
            ++p;  // a stray continuation byte
            continue;
        }
        ++p;
        bool ok = true;
        for (int i = 0; i < extra; ++i, ++p) {
            if ((*p & 0xC0) != 0x80) {
                ok = false;
                break;
            }
            cp = (cp << 6) | (*p & 0x3F);
        }
        // The game's text is 8-bit: Latin-1 and below get through.
        if (ok && cp <= 0xFF)
            out[n++] = host_msg{HOST_MSG_CHAR, time_ms, int(cp), 1, 0};
    }
    return n;
}
