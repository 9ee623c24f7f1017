// The editor's event handler: mouse buttons and keys at the moment of a press
// or release, routed to the view tools, the panel, the undo ring, saving and
// export. The continuous work of a held button is ed_tick's.
#pragma once

#include <cstdint>

// 1 when the editor took the event, 0 to let the game's own keys see it.
int ed_handle_event(uint32_t code, int pressed);

// Writes billboards, timing gates, terrain, statues and "edinfo" in that
// order; the status says "Saved!" when every writer succeeded, otherwise it
// names what failed. The "s" key and the panel's "Save" button.
void ed_save_track();
