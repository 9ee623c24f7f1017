#include "core/mem.h"

#include "core/game_globals.h"
#include "platform/truv_audio.h"
#include "platform/truv_log.h"
#include "platform/truv_msgbox.h"
#include "platform/truv_window.h"

#include <sys/sysinfo.h>

#include <cstdlib>

void mem_fatal_out_of_memory()
{
    // Give the sound card and the screen back before the box waits for the
    // player; nothing is saved on this path.
    if (game_audio)
        truv_audio_close(game_audio);
    if (game_window)
        truv_gl_window_close(game_window);
    truv_message_box("Error", "Out of virtual memory");
    std::exit(1);
}

void* mem_alloc(int size)
{
    if (size < 0)
        mem_fatal_out_of_memory();
    void* p = std::malloc(size > 0 ? static_cast<size_t>(size) : 1);
    if (!p)
        mem_fatal_out_of_memory();
    return p;
}

int mem_working_set_range(unsigned long long physical_bytes, unsigned* min_bytes, unsigned* max_bytes)
{
    const unsigned long long MIB = 1024ull * 1024ull;
    if (physical_bytes < 64 * MIB)
        return 0;
    unsigned long long cap = physical_bytes < 2048 * MIB ? physical_bytes : 2048 * MIB;
    unsigned long long max = cap - 32 * MIB;
    unsigned long long min = max < 1024 * MIB ? max : 1024 * MIB;
    *min_bytes = static_cast<unsigned>(min);
    *max_bytes = static_cast<unsigned>(max);
    return 1;
}

void mem_tune_working_set()
{
    struct sysinfo info {};
    unsigned long long physical = 0;
    if (sysinfo(&info) == 0)
        physical = static_cast<unsigned long long>(info.totalram) * info.mem_unit;
    unsigned min = 0, max = 0;
    if (!mem_working_set_range(physical, &min, &max)) {
        truv_log("Working set left alone - less than 64 MB physical memory\n");
        return;
    }
    truv_log("Setting working set range to %u - %u\n", min, max);
    // The kernel decides residency on its own; there is no range to set, so
    // say plainly that nothing changed.
    truv_log("Working set update failed\n");
}
