// The line analysis race start runs: the cheapest lap chains of three cost
// modes over a full store (45 lines in every row) of a course cut like the
// starter track's, 8 first-lap and 8 normal-lap segments. Every line of a
// row joins every line of the next, so each pass does its whole work. And
// one robot's pick of its next line on the same store, which runs the
// chains eight rows ahead inside a race tick.
#include "bike/lines_analysis.h"
#include "bike/rider.h"
#include "bike/robot_step.h"
#include "core/game_globals.h"
#include "track/line_store.h"
#include "track/timing_gates.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace {

const int GATES = 8;
const int POINTS = 40;  // a segment of 10 s, a point every 32 ticks
const int RUNS = 20;
const int PICK_RUNS = 50;

void full_store()
{
    track_gate_count = GATES;
    track_gates = static_cast<timing_gate*>(std::calloc(GATES, sizeof(timing_gate)));
    lap_gates = static_cast<int*>(std::calloc(2 * GATES, sizeof(int)));
    for (int g = 0; g < GATES; g++)
        lap_gates[g] = lap_gates[GATES + g] = (g + 1) % GATES;
    lap_first_count = lap_normal_count = lap_first_segments = lap_normal_segments = GATES;
    lines_store_alloc(2 * GATES);
    unsigned seed = 1;
    for (int r = 0; r < line_store_rows; r++)
        for (int j = 0; j < LINE_SLOTS; j++) {
            line_slot& s = line_store[r * LINE_SLOTS + j];
            s.points = static_cast<line_point*>(std::malloc(sizeof(line_point) * POINTS));
            for (int k = 0; k < POINTS; k++)
                s.points[k] = {400.0f * r + 10.0f * k, 1.0f, 0.05f * j, 40.0f, 0.0f};
            s.point_count = POINTS;
            seed = seed * 1664525u + 1013904223u;
            s.uses = 5 + int(seed >> 28);
            s.sum1 = s.uses * (1200 + int((seed >> 8) & 255));
            s.sum2 = 2 * s.sum1;
            s.failures = int((seed >> 4) & 3);
            s.ticks1 = 1280;
            s.ticks2 = 2560;
            s.id = ++line_id_counter;
        }
}

}  // namespace

int main()
{
    full_store();
    lines_analyze();  // warm up
    auto start = std::chrono::steady_clock::now();
    for (int k = 0; k < RUNS; k++)
        lines_analyze();
    double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() / RUNS;
    int chained = 0;
    for (int k = 0; k < 3 * line_store_rows; k++)
        chained += line_chain_table[k] != 0;
    std::printf("lines_analyze: %.2f ms (target: <= 50 ms, a small part of a race start; 16 rows x 45 lines, %d of %d "
                "chain entries set)\n",
                ms, chained, 3 * line_store_rows);

    // A robot at the end of its line in row 15, picking for each row in turn.
    g_settings.step_length = 1.0 / 128;
    rider* robot = new rider{};
    truv_array_init(&robot->robot_line, sizeof(line_point));
    robot->personality = 1;
    for (int k = POINTS - 3; k < POINTS; k++)
        truv_array_append(&robot->robot_line, &line_store[15 * LINE_SLOTS].points[k]);
    int32_t sum = 0;
    start = std::chrono::steady_clock::now();
    for (int k = 0; k < PICK_RUNS; k++)
        for (int row = 0; row < line_store_rows; row++)
            sum += robot_pick_line(robot, row);
    ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() /
         (PICK_RUNS * line_store_rows);
    std::printf("robot_line_pick: %.3f ms (target: <= 1 ms, well inside one race tick of 7.8 ms; 8 rows ahead of "
                "45 lines, slot sum %d)\n",
                ms, int(sum));
    truv_array_free(&robot->robot_line);
    delete robot;
    track_free_timing_gates();
    return 0;
}
