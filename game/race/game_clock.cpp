/*
 * Measures real time against the last pass and banks it as simulated time, which the caller then
 * draws off one fixed step at a time. game_clock_start must come first, since each advance is
 * measured from last_real. After an advance, game_clock_next_step is called until it returns 0.
 */
#include "game/race/game_clock.h"

#include "core/game_globals.h"
#include "game/net/net_client.h"
#include "game/race/game_clock_test.h"
#include "game/race/race.h"
#include "game/settings/option_values.h"
#include "platform/truv_clock.h"

#include <algorithm>
#include <cmath>

namespace {

const double MAX_ADVANCE = 0.125;

double real_now()
{
    int s = 0, us = 0;
    truv_clock(&s, &us);
    return s + us * 1e-6;
}

void real_sleep(double seconds)
{
    if (seconds <= 0.0)
        return;
    int whole = static_cast<int>(seconds);
    truv_sleep(whole, static_cast<int>((seconds - whole) * 1e6));
}

// With a step of 1/128 s, a 0.02 s frame is too long for buckets 0 and 1 (0.0156 s) and lands in 2
// (0.03125 s).
int hist_bucket(double w, double step)
{
    for (int j = 0; j < 7; j++) {
        if (w < step * std::ldexp(1.0, j))
            return j;
    }
    return 7;
}

}  // namespace

game_clock_state game_clock = {0.0, 0.0, 0.0, {}, 1.0, 0.0};
game_clock_source game_clock_io = {real_now, real_sleep};

void game_clock_start()
{
    game_clock.last_real = game_clock_io.now();
    game_clock.sim_target = 0.0;
    game_clock.sim_done = 0.0;
}

// Half a second ahead gives 0.75; 0.0625 s behind gives 1.0625 once started, 1.1875 before.
double game_clock_online_factor(double behind, int started)
{
    if (behind >= 0.0) {
        if (started)
            return 1.0 + 0.125 * std::clamp(8.0 * behind, 0.0, 1.0);
        return 1.0 + 3.0 * std::min(behind, 1.0);
    }
    return 0.5 + 0.5 * std::clamp(behind + 1.0, 0.0, 1.0);
}

double game_advance_clock()
{
    const double step = g_settings.step_length;
    const bool online = net_socket != -1;
    double now = 0.0, v = 0.0;
    bool first = true;
    for (;;) {
        now = game_clock_io.now();
        double w = now - game_clock.last_real;
        // Counted once per call, so retries after a sleep don't add entries.
        if (first)
            game_clock.frame_hist[hist_bucket(w, step)]++;
        first = false;
        if (!online && lock_fps > 0.0f) {
            double frame = 1.0 / lock_fps;
            if (frame > w) {
                game_clock_io.sleep(frame - w);
                now = game_clock_io.now();
            }
            v = frame;
            break;
        }
        if (!online && warp_mode) {
            v = 100.0 * step;
            break;
        }
        // last_real stays put, so w keeps growing across retries even if a sleep ends early.
        if (w < step) {
            game_clock_io.sleep(step - w);
            continue;
        }
        v = std::min(w, MAX_ADVANCE);
        break;
    }
    game_clock.min_frame_time = std::min(game_clock.min_frame_time, v);
    game_clock.max_frame_time = std::max(game_clock.max_frame_time, v);
    if (online) {
        double behind = (net_tick_estimate - race_current_tick() - 1) * step;
        v *= game_clock_online_factor(behind, race_current_tick() >= race_gate_drop_tick());
    }
    game_clock.sim_target += v;
    game_clock.last_real = now;
    game_time += v;
    return now;
}

// The last step may overshoot: a 0.01 s target takes two 1/128 s steps, the second stamped about
// 0.0056 s after now.
int game_clock_next_step(double now, double* step_time)
{
    if (!(game_clock.sim_done < game_clock.sim_target))
        return 0;
    game_clock.sim_done += g_settings.step_length;
    *step_time = now - (game_clock.sim_target - game_clock.sim_done);
    return 1;
}
