/*
 * Provides the clock, sleeping and message box, with every time measured from the single start
 * reading g_start_ms.
 */
#include "platform/host/host_os.h"

#include <SDL2/SDL.h>
#include <sched.h>
#include <time.h>

#include <cerrno>

namespace {

int64_t monotonic_ms()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// Taken during static initialisation, before main, so the clock counts from
// process start.
const int64_t g_start_ms = monotonic_ms();

}  // namespace

int64_t host_clock_ms()
{
    return monotonic_ms() - g_start_ms;
}

int64_t host_sdl_stamp_ms(uint32_t sdl_ticks)
{
    int64_t now = host_clock_ms();
    // Unsigned subtraction survives the tick counter's wrap. A stamp of 105 read at tick 100 gives
    // 0xFFFFFFFB, which the next test turns into age 0.
    Uint32 age = SDL_GetTicks() - sdl_ticks;
    if (age > 0x7fffffff)
        age = 0;
    return now - int64_t(age);
}

void host_sleep_ms(int64_t ms)
{
    if (ms <= 0) {
        sched_yield();
        return;
    }
    timespec req;
    req.tv_sec = time_t(ms / 1000);
    req.tv_nsec = long(ms % 1000) * 1000000L;
    // A signal leaves the unslept time in req, so the retry sleeps only the remainder.
    while (nanosleep(&req, &req) != 0 && errno == EINTR) {
    }
}

void host_yield()
{
    sched_yield();
}

void host_message_box(const char* title, const char* text)
{
    SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_INFORMATION, title, text, nullptr);
}
