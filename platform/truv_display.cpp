/*
 * Lists the display modes, chooses one for a requested size and moves a window into and out of
 * full screen. The mode list is built once and cached; choosing a mode reads that cache without
 * building it. Entering, leaving and activation changes all mark the window paused, change display
 * and window, then unpause it. The size chosen last stays in the window so that reactivation can
 * ask for it again.
 */
#include "platform/truv_display.h"

#include "platform/host/host_window.h"
#include "platform/truv_display_test.h"
#include "platform/truv_log.h"
#include "platform/truv_mutex.h"
#include "platform/truv_window.h"

#include <cstdlib>
#include <vector>

namespace {

// Filled by truv_display_modes. While it is null, truv_display_set_mode finds no match and falls
// back to the desktop size.
display_mode* g_modes = nullptr;

bool usable_depth(int bits)
{
    return bits == 8 || bits == 15 || bits == 16 || bits == 24 || bits == 32;
}

bool listed(const display_mode* modes, int n, int w, int h, int bits)
{
    for (int i = 0; i < n; ++i)
        if (modes[i].width == w && modes[i].height == h && modes[i].bits_per_pixel == bits)
            return true;
    return false;
}

void set_paused(window* w, int paused)
{
    // The lock covers only the store, not the whole switch that runs between the two calls.
    truv_mutex_lock(w->window_mutex);
    w->paused = paused;
    truv_mutex_unlock(w->window_mutex);
}

// The display switch, the pop-up style and the full-screen size.
void enter_fullscreen(window* w, int width, int height)
{
    if (!(w->flags & WIN_FLAG_GL))
        return;
    // Down while the display and window change, so code testing the flag in between does not take
    // the switch as finished.
    w->flags &= uint8_t(~WIN_FLAG_IN_FULLSCREEN);
    truv_display_set_mode(w, width, height);
    // Uses the size truv_display_set_mode has just stored, which may be larger than the one
    // requested, so it must come after that call.
    host_window_set_popup(w->native, w->fullscreen_width, w->fullscreen_height);
    w->flags |= WIN_FLAG_IN_FULLSCREEN;
}

}  // namespace

display_mode* truv_display_make_list(const display_mode_info* registry, const display_mode_info* modes, int count)
{
    // Two extra entries: one for the registry mode and one for the all-zero end mark.
    display_mode* list = static_cast<display_mode*>(std::calloc(size_t(count) + 2, sizeof(display_mode)));
    if (!list)
        return nullptr;
    int n = 0;
    // Goes in first, so the same mode met again in the list below counts as a duplicate.
    if (registry) {
        const display_mode_info& r = *registry;
        if (usable_depth(r.bits_per_pixel)) {
            list[n++] = display_mode{r.width, r.height, r.bits_per_pixel};
            truv_log("Registry mode is %dx%dx%d@%dhz\n", r.width, r.height, r.bits_per_pixel, r.refresh);
        } else {
            truv_log("Registry mode is %dx%dx%d@%dhz (ignored)\n", r.width, r.height, r.bits_per_pixel, r.refresh);
        }
    }
    for (int i = 0; i < count; ++i) {
        const display_mode_info& m = modes[i];
        if (!usable_depth(m.bits_per_pixel)) {
            truv_log("Found mode %dx%dx%d@%dhz (ignored)\n", m.width, m.height, m.bits_per_pixel, m.refresh);
            continue;
        }
        // Modes that differ only in refresh rate collapse into one.
        if (listed(list, n, m.width, m.height, m.bits_per_pixel))
            continue;
        list[n++] = display_mode{m.width, m.height, m.bits_per_pixel};
        truv_log("Found mode %dx%dx%d@%dhz\n", m.width, m.height, m.bits_per_pixel, m.refresh);
    }
    list[n] = display_mode{0, 0, 0};
    return list;
}

const display_mode* truv_display_modes()
{
    // If building fails the pointer stays null, and the next call tries again.
    if (g_modes)
        return g_modes;
    std::vector<display_mode_info> found;
    display_mode_info m;
    // The number found so far is also the next index to ask for; the first refused index ends the
    // loop.
    while (host_display_mode(int(found.size()), &m.width, &m.height, &m.bits_per_pixel, &m.refresh))
        found.push_back(m);
    display_mode_info registry;
    bool have = host_desktop_mode(&registry.width, &registry.height, &registry.bits_per_pixel, &registry.refresh);
    g_modes = truv_display_make_list(have ? &registry : nullptr, found.data(), int(found.size()));
    return g_modes;
}

bool truv_display_pick(const display_mode* modes, int width, int height, int* out_width, int* out_height)
{
    if (!modes)
        return false;
    const display_mode* best = nullptr;
    long best_excess = 0;
    for (const display_mode* m = modes; m->width || m->height || m->bits_per_pixel; ++m) {
        if (m->width < width || m->height < height)
            continue;
        // Only modes covering the request in both directions get here. For 1000x700, 1024x768 has
        // an excess of 92 and 1280x720 one of 300, so the first wins. Depth plays no part, and on
        // a tie the earlier entry stays.
        long excess = long(m->width) + m->height - width - height;
        if (!best || excess < best_excess) {
            best = m;
            best_excess = excess;
        }
    }
    if (!best)
        return false;
    *out_width = best->width;
    *out_height = best->height;
    return true;
}

bool truv_display_desktop_size(int* width, int* height)
{
    int bits, hz;
    // On failure the caller still gets a usable size, with false telling it that this is not the
    // real desktop.
    if (host_desktop_mode(width, height, &bits, &hz))
        return true;
    *width = 640;
    *height = 480;
    return false;
}

int truv_display_set_mode(window* w, int width, int height)
{
    int dw, dh;
    bool have_desktop = truv_display_desktop_size(&dw, &dh);
    int cw = dw, ch = dh;
    bool zero = width == 0 || height == 0;
    if (!zero && !truv_display_pick(g_modes, width, height, &cw, &ch)) {
        cw = dw;
        ch = dh;
    }
    // Stored before the switch and kept even if the host refuses it.
    w->fullscreen_width = cw;
    w->fullscreen_height = ch;
    // A request that comes out at the desktop's own size restores the desktop instead of setting a
    // mode. have_desktop keeps the 640x480 fallback from being taken for the real desktop.
    if (zero || (have_desktop && cw == dw && ch == dh))
        return host_display_restore(w->native) ? 1 : 0;
    return host_display_change(w->native, cw, ch) ? 1 : 0;
}

void truv_display_enter_fullscreen(window* w, int width, int height)
{
    set_paused(w, 1);
    enter_fullscreen(w, width, height);
    set_paused(w, 0);
}

void truv_display_leave_fullscreen(window* w, int width, int height)
{
    set_paused(w, 1);
    w->flags &= uint8_t(~WIN_FLAG_IN_FULLSCREEN);
    if (w->flags & WIN_FLAG_GL) {
        // Hidden until the display is back and the frame and size are set, so the steps in between
        // do not show. A width or height of 0 asks for the desktop size.
        host_window_show(w->native, HOST_SHOW_HIDDEN);
        host_display_restore(w->native);
        if (width == 0 || height == 0)
            truv_display_desktop_size(&width, &height);
        host_window_set_overlapped(w->native, width, height);
        host_window_show(w->native, HOST_SHOW_NORMAL);
    }
    set_paused(w, 0);
}

void truv_display_activate(window* w, int active)
{
    set_paused(w, 1);
    if (active) {
        // The stored size normally comes from the list, where it now matches with excess 0 and is
        // picked again.
        enter_fullscreen(w, w->fullscreen_width, w->fullscreen_height);
    } else {
        host_display_restore(w->native);
        host_window_show(w->native, HOST_SHOW_MINIMIZED);
    }
    // Stays set while away, so coming back switches again.
    w->flags |= WIN_FLAG_IN_FULLSCREEN;
    set_paused(w, 0);
}

void truv_display_reset_for_tests()
{
    // Lists handed out earlier by truv_display_modes are invalid after this; the next call there
    // builds a new one.
    std::free(g_modes);
    g_modes = nullptr;
}
