// Engine sounds: the class default ".braap" files, their sound tables and
// the raw samples those list. Each sample is a few engine firings made here:
// a pulse that rings a handful of decaying resonances (the cylinder, the
// pipe, the airbox) over band-limited noise, recorded at a row's rpm and a
// column's load. Two-strokes ring high and buzz with every revolution;
// four-strokes thump low every other one and vary from firing to firing.
#include "tools/datagen/datagen.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

const double RATE = 44100.0;
const double PI = 3.14159265358979323846;
const int FIRINGS = 4;  // recorded firings per sample

struct mode {
    double hz;     // at the row's rpm of 6000, scaled with rpm to a part
    double decay;  // per second
    double gain;
};

struct engine_kind {
    const char* table;   // the table's file
    const char* prefix;  // of its sample files
    double firings_per_rev;
    std::vector<double> rows;  // rpm
    std::vector<mode> modes;
    double noise;      // share of noise in a firing
    double noise_cut;  // one-pole low-pass corner, Hz
    double variation;  // firing-to-firing amplitude spread
};

// A small deterministic generator: the same noise on every machine.
struct lcg {
    uint32_t state;
    double next()  // -1..1
    {
        state = state * 1664525u + 1013904223u;
        return double(state >> 8) / 8388608.0 - 1.0;
    }
};

std::string sample_file(const engine_kind& k, double rpm, double load, uint32_t seed)
{
    const int period = int(std::lround(RATE * 60.0 / (rpm * k.firings_per_rev)));
    const int n = period * FIRINGS;
    std::vector<double> out(size_t(n), 0.0);
    lcg rng{seed};
    double pitch = 0.6 + 0.4 * rpm / 6000.0;  // resonances rise a little with the revs
    double lp = 0.0;
    double a = std::exp(-2.0 * PI * k.noise_cut / RATE);
    for (int f = 0; f < FIRINGS; f++) {
        double strength = (0.35 + 0.65 * load) * (1.0 + k.variation * rng.next());
        for (int i = 0; i < period; i++) {
            double t = i / RATE;
            double s = 0.0;
            for (const mode& m : k.modes)
                s += m.gain * std::exp(-m.decay * t) * std::sin(2.0 * PI * m.hz * pitch * t);
            // Noise shaped by the firing's envelope, then band-limited.
            double env = std::exp(-k.modes[0].decay * 0.7 * t);
            lp = (1.0 - a) * rng.next() * env + a * lp;
            s = strength * ((1.0 - k.noise) * s + k.noise * 4.0 * lp);
            out[size_t(f * period + i)] = s;
        }
    }
    std::string bytes;
    bytes.reserve(size_t(n) * 2);
    for (double v : out) {
        long q = std::lround(std::fmax(-1.0, std::fmin(1.0, v * 0.6)) * 32767.0);
        uint16_t u = uint16_t(int16_t(q));
        bytes.push_back(char(u & 0xff));
        bytes.push_back(char(u >> 8));
    }
    return bytes;
}

void write_table(saf_writer* archive, const engine_kind& k)
{
    const double columns[2] = {0.0, 1.0};
    std::string text = "SOUNDTABLE " + std::to_string(k.rows.size()) + " 2\n";
    char line[256];
    for (double r : k.rows) {
        std::snprintf(line, sizeof line, "%.0f ", r);
        text += line;
    }
    text += "\n0 1\n";
    uint32_t seed = 1;
    for (size_t r = 0; r < k.rows.size(); r++)
        for (int c = 0; c < 2; c++) {
            std::snprintf(line, sizeof line, "%s_%.0f_%d.raw", k.prefix, k.rows[r], c);
            datagen_add(archive, line, sample_file(k, k.rows[r], columns[c], seed++ * 2654435761u));
            // The four-stroke's firings come in a shuffled order, so that no
            // two neighbours sound alike.
            text += k.firings_per_rev < 1.0 ? "0 2 1 3 -1 " : "-1 ";
            text += std::to_string(FIRINGS) + " @" + line + "\n";
        }
    datagen_add(archive, k.table, text);
}

}  // namespace

void datagen_sounds(saf_writer* archive)
{
    const engine_kind two_stroke = {"engine2t.tbl",
                                    "engine2t",
                                    1.0,
                                    {3000, 6000, 9000, 12000},
                                    {{2400, 90, 0.5}, {3700, 140, 0.3}, {900, 40, 0.35}},
                                    0.35,
                                    5000,
                                    0.05};
    const engine_kind four_stroke = {"engine4t.tbl",
                                     "engine4t",
                                     0.5,
                                     {2500, 5000, 8000, 11000},
                                     {{180, 25, 0.7}, {620, 60, 0.35}, {1500, 120, 0.15}},
                                     0.2,
                                     2500,
                                     0.15};
    const engine_kind big_four = {"engine4t_big.tbl",
                                  "engine4t_big",
                                  0.5,
                                  {2000, 4500, 7000, 9500},
                                  {{120, 18, 0.8}, {450, 45, 0.35}, {1100, 100, 0.12}},
                                  0.22,
                                  1800,
                                  0.2};
    write_table(archive, two_stroke);
    write_table(archive, four_stroke);
    write_table(archive, big_four);

    struct braap {
        const char* file;
        const char* text;
    };
    const braap files[] = {
        {"default50.braap",
         "# 50 cc two-stroke: a short pipe and a high idle\n"
         "soundtable @engine2t.tbl\npipe 1.2 0.25 -0.7\nminrpm 2000\nlowtorque -3.5\nhightorque 1.5\n"
         "bias 0 60 -40 20\nscale 1 1.01 0.99\n"},
        {"default125.braap", "# 125 cc two-stroke\nsoundtable @engine2t.tbl\npipe 1.75 0.3 -0.75\nminrpm 1500\n"
                             "lowtorque -3.5\nhightorque 3.5\nbias 0 40 -30\nscale 1\n"},
        {"default250.braap",
         "# 250 cc two-stroke: a longer pipe\nsoundtable @engine2t.tbl\npipe 2.3 0.45 -0.75\nminrpm 1300\n"
         "lowtorque -5\nhightorque 6\nbias 0 30 -20\nscale 0.97\n"},
        {"default250f.braap", "# 250 cc four-stroke\nsoundtable @engine4t.tbl\npipe 5 0.9182072 -0.85\nminrpm 1200\n"
                              "lowtorque -3\nhightorque 5\nbias 0 -50 30 10\nscale 1 0.99 1.01\n"},
        {"default450f.braap", "# 450 cc four-stroke: slow and heavy\nsoundtable @engine4t_big.tbl\npipe 5.5 1.1 -0.85\n"
                              "minrpm 1000\nlowtorque -4\nhightorque 8\nbias 0 -70 40 20 -10\nscale 1 0.98 1.02\n"},
    };
    for (const braap& b : files)
        datagen_add(archive, b.file, b.text);
}
