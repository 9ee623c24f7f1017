// The game clock: steps per frame for given frame times, the sleep below one
// step, the 0.125 s cap, --lock-fps, --warp and the online stretch.
#include "core/game_globals.h"
#include "game/net/net_client.h"
#include "game/race/game_clock.h"
#include "game/race/game_clock_test.h"
#include "game/settings/option_values.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// A clock the test moves: each frame's drawing takes `frame_cost` seconds,
// and a sleep moves the time on by what was asked.
double fake_time = 0;
// Total of the sleeps asked for since SetUp, so a test can tell a frame that waited from one that
// did not.
double slept = 0;

double fake_now()
{
    return fake_time;
}

void fake_sleep(double seconds)
{
    slept += seconds;
    fake_time += seconds;
}

struct ClockTest : testing::Test {
    // Taken when the fixture is built, not in SetUp: a test may call SetUp again, and by then
    // game_clock_io already holds the fakes.
    game_clock_source saved = game_clock_io;
    void SetUp() override
    {
        // The fakes and the time go in before game_clock_start, so the clock starts from the fake
        // time.
        game_clock_io = {fake_now, fake_sleep};
        fake_time = 100.0;
        slept = 0;
        lock_fps = 0;
        warp_mode = 0;
        net_socket = -1;
        game_clock = game_clock_state{0, 0, 0, {}, 1.0, 0.0};
        game_clock_start();
    }
    void TearDown() override
    {
        game_clock_io = saved;
        lock_fps = 0;
        warp_mode = 0;
        net_socket = -1;
    }

    // One frame that took `cost` seconds: the steps it runs.
    int frame(double cost, std::vector<double>* times = nullptr)
    {
        fake_time += cost;
        // The call may sleep, which moves fake_time on, so the steps are counted against the time
        // it returns.
        double now = game_advance_clock();
        int steps = 0;
        double t = 0;
        // Runs until no step is due, so that none is left over for the next frame.
        while (game_clock_next_step(now, &t)) {
            steps++;
            if (times)
                times->push_back(t);
        }
        return steps;
    }
};

TEST_F(ClockTest, StepsForFrameTimes)
{
    // The cap of 0.125 s is 16 steps of 1/128 s, so 0.5 s and 3 s both give 16.
    const struct {
        const char* what;
        double cost;
        int steps;
    } cases[] = {
        {"one step", 1.0 / 128, 1},
        {"four steps", 4.0 / 128, 4},
        {"a slow frame is capped at 0.125 s", 0.5, 16},
        {"a very slow frame too", 3.0, 16},
    };
    for (const auto& c : cases) {
        // A fresh clock for each case, so that no time or sleep carries over from the one before.
        SetUp();
        EXPECT_EQ(frame(c.cost), c.steps) << c.what;
        EXPECT_EQ(slept, 0) << c.what;
    }
}

TEST_F(ClockTest, AShortFrameSleepsUntilAStepIsDue)
{
    // A step is 7.8125 ms: after 4 ms of drawing the clock sleeps the other 3.8125 ms and runs one
    // step.
    EXPECT_EQ(frame(0.004), 1);
    EXPECT_NEAR(slept, 1.0 / 128 - 0.004, 1e-9);
    EXPECT_NEAR(game_clock.sim_target, 1.0 / 128, 1e-9);
}

TEST_F(ClockTest, StepTimesEndAtTheFramesTime)
{
    std::vector<double> times;
    fake_time += 3.0 / 128;
    double now = game_advance_clock();
    double t = 0;
    while (game_clock_next_step(now, &t))
        times.push_back(t);
    ASSERT_EQ(times.size(), 3u);
    EXPECT_DOUBLE_EQ(times[2], now);
    EXPECT_DOUBLE_EQ(times[1], now - 1.0 / 128);
    EXPECT_DOUBLE_EQ(times[0], now - 2.0 / 128);
}

TEST_F(ClockTest, LockFpsAdvancesAFixedTimeAndLosesNoStep)
{
    // A frame of 1/30 s is 128/30 = 4.27 steps, so frames run 4 or 5. The fraction has to carry
    // over for 30 frames to add up to 128; the 1 ms each frame really takes does not count.
    lock_fps = 30;
    int steps = 0;
    for (int i = 0; i < 30; i++) {
        int n = frame(0.001);
        EXPECT_TRUE(n == 4 || n == 5) << "frame " << i << ": " << n;
        steps += n;
    }
    EXPECT_EQ(steps, 128) << "one second of frames is one second of steps";
    EXPECT_NEAR(game_clock.sim_target, 1.0, 1e-9);
}

TEST_F(ClockTest, WarpRunsAHundredStepsWhateverTheTime)
{
    warp_mode = 1;
    EXPECT_EQ(frame(0.001), 100);
    // The cap does not apply either: 1 s would otherwise give 16 steps.
    EXPECT_EQ(frame(1.0), 100);
    EXPECT_EQ(slept, 0);
}

TEST_F(ClockTest, OnlineWarpAndLockHaveNoEffect)
{
    warp_mode = 1;
    lock_fps = 30;
    // Any value but -1 means online here.
    net_socket = 3;
    // The server's tick is just ahead: no stretch.
    net_tick_estimate = 1;
    // Two steps for two steps' time: warp would give 100, the lock 4 or 5.
    EXPECT_EQ(frame(2.0 / 128), 2);
    // TearDown does not reset this one.
    net_tick_estimate = 0;
}

TEST_F(ClockTest, FrameHistogramAndRange)
{
    // 0.020 s is 2.56 steps.
    frame(0.020);
    EXPECT_EQ(game_clock.frame_hist[2], 1) << "20 ms is shorter than 4 steps, not shorter than 2";
    frame(0.5);
    EXPECT_EQ(game_clock.frame_hist[7], 1);
    EXPECT_NEAR(game_clock.min_frame_time, 0.020, 1e-9);
    // The range holds the capped time, not the 0.5 s the frame took.
    EXPECT_DOUBLE_EQ(game_clock.max_frame_time, 0.125);
}

TEST_F(ClockTest, GameTimeFollowsTheAdvance)
{
    // SetUp leaves game_time as it was, so only the difference is checked.
    double before = game_time;
    frame(0.5);
    EXPECT_DOUBLE_EQ(game_time - before, 0.125);
}

TEST(ClockOnline, StretchFactors)
{
    // Behind after the start, the factor stops at 1.125; before it, 0.5 s already gives 2.5 and
    // the limit is 4. Ahead, it drops by half the seconds, 1 - 0.5 / 2 = 0.75, and no lower than
    // 0.5.
    const struct {
        const char* what;
        double behind;
        int started;
        double factor;
    } cases[] = {
        {"level after the start", 0.0, 1, 1.0},
        {"0.25 s behind after the start", 0.25, 1, 1.125},
        {"far behind after the start", 5.0, 1, 1.125},
        {"0.5 s behind before the start", 0.5, 0, 2.5},
        {"far behind before the start", 3.0, 0, 4.0},
        {"0.5 s ahead", -0.5, 1, 0.75},
        {"1 s ahead", -1.0, 0, 0.5},
        {"far ahead", -9.0, 1, 0.5},
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(game_clock_online_factor(c.behind, c.started), c.factor) << c.what;
}

}  // namespace
