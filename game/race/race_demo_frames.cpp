#include "game/race/race_demo_frames.h"

#include <cstdint>

#include "bike/race_session.h"
#include "bike/rider_frame.h"
#include "game/net/net_client.h"
#include "game/race/demo.h"
#include "game/race/engine_sound.h"

namespace {

void frame_to_demo(rider* r)
{
    uint8_t frame[39];
    frame_pack(r, frame);
    demo_write_bytes(frame, 39);
}

}  // namespace

void race_record_demo_frames()
{
    if (!demo_writing())
        return;
    if (net_socket != -1) {
        demo_write_net_frames();
        return;
    }
    for (const rider_slot& s : g_race.rider_table)
        if (s.r && (s.kind == RIDER_LOCAL || s.kind == RIDER_ROBOT))
            frame_to_demo(s.r);
    demo_flush();
}

// Each demo rider's next frame into its slot; riders without a slot are
// read past.
void race_play_demo_frames()
{
    if (!demo_reading())
        return;
    int remaining = demo_rider_count;
    int size = frame_size_for_version(demo_version);
    if (size <= 0)
        size = 39;
    uint8_t frame[39];
    for (int s = 0; s < RIDER_SLOTS && remaining > 0; s++) {
        rider_slot& slot = g_race.rider_table[s];
        if (!slot.r || slot.kind != RIDER_REMOTE)
            continue;
        if (demo_read_bytes(frame, size) == size) {
            frame_unpack(slot.r, frame, size_t(size), demo_version, 1);
            engine_sound_slots[s].volume_factor = 1.0f;
        } else {
            engine_sound_slots[s].volume_factor = 0.0f;
        }
        remaining--;
    }
    for (; remaining > 0; remaining--)
        demo_read_bytes(frame, size);
}
