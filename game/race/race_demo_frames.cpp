/*
 * Takes the recorded riders' frames for one tick: online the network layer writes what it holds,
 * offline each rider is packed to 39 bytes straight into the demo, which is then flushed.
 */
#include "game/race/race_demo_frames.h"

#include "bike/race_session.h"
#include "bike/rider_frame.h"
#include "game/net/net_client.h"
#include "game/race/demo.h"

#include <cstdint>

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
