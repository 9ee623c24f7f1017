// The program until the game's own main loop arrives: the window "Qorvath"
// with its OpenGL context, frames paced by the clock, and an orderly exit on
// SIGINT or SIGTERM.
#include "core/font.h"
#include "core/fs_startup.h"
#include "core/game_globals.h"
#include "core/gl_caps.h"
#include "core/text.h"
#include "platform/truv_clock.h"
#include "platform/truv_event.h"
#include "platform/truv_log.h"
#include "platform/truv_msgbox.h"
#include "platform/truv_window.h"
#include "track/track_hooks.h"

#include "qv_base_digest.h"

#include <GL/gl.h>

#include <csignal>

namespace {

volatile std::sig_atomic_t g_stop = 0;

void on_signal(int)
{
    g_stop = 1;
}

}  // namespace

int main()
{
    struct sigaction sa = {};
    sa.sa_handler = on_signal;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);

    // The base archive the build generated is the one the game accepts.
    fs_set_base_digest(QV_BASE_ARCHIVE_DIGEST);
    if (!fs_startup()) {
        truv_message_box("Problem starting Qorvath", "Can't find game data\n");
        truv_log(nullptr);
        return 1;
    }
    truv_log("Qorvath starting\n");
    track_fill_core_hooks();
    game_window = truv_gl_window_open("Qorvath", 800, 600, 16, 0, 16, 0, 0);
    if (!game_window) {
        truv_log("Can't open the window\n");
        // The player may have started us from a terminal: say why there too.
        truv_message_box("Error", "Can't open the window\n%s", truv_last_error());
        truv_log(nullptr);
        return 1;
    }

    // One frame per 1/60 s, whatever the swap does.
    const int64_t frame_ms = 16;
    int64_t next = truv_clock_ms();
    long frames = 0;
    while (!g_stop) {
        uint32_t code;
        int pressed;
        while (truv_event_next(game_window, &code, &pressed)) {
        }
        if (frame_info* f = truv_frame_begin(game_window)) {
            glViewport(0, 0, f->width, f->height);
            float shade = float(frames % 120) / 240.0f;
            glClearColor(0.1f, 0.2f + shade, 0.4f, 1.0f);
            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
            if (frames == 0) {
                gl_detect_caps();
                font_load_all();
            }
            glMatrixMode(GL_PROJECTION);
            glLoadIdentity();
            glOrtho(0, f->width, 0, f->height, -1, 1);
            glMatrixMode(GL_MODELVIEW);
            glLoadIdentity();
            glTranslatef(16.0f, float(f->height - 48), 0.0f);
            glScalef(32.0f, 32.0f, 1.0f);
            text_draw_shadow(1.0f, 1.0f, 1.0f, 1.0f, "Qorvath");
            truv_frame_end(game_window);
            if (frames++ == 0)
                truv_log("First frame drawn\n");
        }
        next += frame_ms;
        int64_t wait = next - truv_clock_ms();
        if (wait < 0) {
            next = truv_clock_ms();
            wait = 0;
        }
        truv_sleep(int(wait / 1000), int(wait % 1000) * 1000);
    }

    truv_log("Stopping after %ld frames\n", frames);
    truv_gl_window_close(game_window);
    game_window = nullptr;
    truv_log(nullptr);
    return 0;
}
