// "@config" from the user folder: read into the widget records and written
// back (the writer meets whatever the reader let in).
#include "fuzz_files.h"
#include "game/settings/bike_setup.h"
#include "game/settings/config.h"

#include <string>

// seed: text:"laps=7\r\nskill=Expert\nslot19=Human\nthrottle_key=(-1.000000,1.000000)joystick-a-x\nbike=kx250f\n"
// seed: text:"use_fbo=No\nrender_texture=Shaders/Direct\nserver_name_hist00=host\nfov=nan\nmessage_lines=99999\n"
// seed: text:"xres=1e9\nbrake_key=(k)\nstability=50\nroll_damping=12\nnumber=12345\nname=\0x\nlaps\n"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool ready = [] {
        setup_init_bike_choice();
        return true;
    }();
    (void)ready;
    fuzz_files({{"config", std::string(reinterpret_cast<const char*>(data), size), true}});
    config_read();
    config_write();
    return 0;
}
