// The test race server as a program: one client at a time on 127.0.0.1,
// for trying the game's online races by hand:
//   race_server [--port N] [--track FOLDER] [--digest HEX] [--laps N]
//               [--minutes N] [--password TEXT] [--seconds N] [--flood N]
// then `qorvath --connect 127.0.0.1:N`. The client refuses a track whose
// digest differs from the server's: the game logs its track's digest as
// "Track digest HEX" when it loads the track. The player races a ghost in
// slot 1: their own ride and gate times, three seconds late. With --flood,
// once the race runs, N chat lines are sent numbered past one held back,
// then that one, then "Flood over": the client shows them in order. It
// stops by itself after --seconds (default 600).
#include "race_server.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

bool read_digest(const char* hex, unsigned char out[20])
{
    if (std::strlen(hex) != 40)
        return false;
    for (int i = 0; i < 20; i++) {
        unsigned v = 0;
        if (std::sscanf(hex + 2 * i, "%2x", &v) != 1)
            return false;
        out[i] = static_cast<unsigned char>(v);
    }
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    race_server server;
    int port = 0;
    double seconds = 600;
    int flood = 0;
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string key = argv[i];
        const char* value = argv[i + 1];
        if (key == "--port") {
            port = std::atoi(value);
        } else if (key == "--track") {
            server.track = value;
        } else if (key == "--digest") {
            if (!read_digest(value, server.digest)) {
                std::fprintf(stderr, "race_server: --digest takes 40 hexadecimal digits\n");
                return 1;
            }
        } else if (key == "--laps") {
            server.laps = uint32_t(std::atoi(value));
        } else if (key == "--minutes") {
            server.duration = uint32_t(std::atoi(value)) * 60 * 128;
        } else if (key == "--password") {
            server.password = value;
        } else if (key == "--flood") {
            flood = std::atoi(value);
        } else if (key == "--seconds") {
            seconds = std::atof(value);
        } else {
            std::fprintf(stderr, "race_server: unknown option %s\n", argv[i]);
            return 1;
        }
    }
    if (port < 0 || port > 65535 || !server.open(uint16_t(port))) {
        std::fprintf(stderr, "race_server: can't open a socket on 127.0.0.1:%d\n", port);
        return 1;
    }
    server.slot = 0;
    server.start_tick = 15 * 128;
    server.record = false;
    // Someone to race: the player's own ride, three seconds late.
    server.ghost_slot = 1;
    server.riders = {{1, "crf450(2013)\n99\nGhost"}};
    std::printf("race_server listening on %s\n", server.host().c_str());
    std::fflush(stdout);
    const auto step = std::chrono::microseconds(1000000 / 128);
    auto next = std::chrono::steady_clock::now();
    for (long ticks = 0; ticks < long(seconds * 128); ticks++) {
        server.step();
        if (flood > 0 && server.racing) {
            std::vector<std::string> texts;
            for (int i = 1; i <= flood; i++)
                texts.push_back("Flood " + std::to_string(i) + " of " + std::to_string(flood));
            server.flood("Flood: the one held back", texts);
            server.send_chat("Flood over");
            flood = 0;
        }
        next += step;
        std::this_thread::sleep_until(next);
    }
    return 0;
}
