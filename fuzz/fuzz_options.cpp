// The command line: arguments cut at zero bytes, parsed as the game parses
// its own, with every value the options set put back afterwards.
#include "core/game_globals.h"
#include "game/game_options.h"
#include "game/net/net_client.h"
#include "game/settings/option_values.h"
#include "track/track_globals.h"

#include <cstdlib>
#include <string>
#include <vector>

// seed: text:"--track\0starter\0--debug\0--lock-fps=30\0demo.qvdemo"
// seed: text:"--chase-center\0 1,2.5,-3\0--\0-x.qvdemo\0--fugly"
// seed: text:"--roostfrequency\0 5000\0--detail\0nan\0--connect\0qorvath:host:19800"

namespace {

const settings initial_settings = g_settings;

void put_back()
{
    g_settings = initial_settings;
    std::free(track_folder);
    track_folder = nullptr;
    file_argument = record_audio_path = nullptr;
    net_connect_host = net_password = nullptr;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<std::string> words(1, "qorvath");
    words.emplace_back();
    for (size_t i = 0; i < size && words.size() < 64; i++) {
        if (data[i] == 0)
            words.emplace_back();
        else
            words.back() += char(data[i]);
    }
    std::vector<char*> argv;
    for (std::string& w : words)
        argv.push_back(&w[0]);
    argv.push_back(nullptr);
    game_parse_options(int(words.size()), argv.data());
    put_back();
    return 0;
}
