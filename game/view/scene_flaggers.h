// The track's people on billboards, brought up to date for each race scene:
// the starter, who walks to his place and shows the start's stages; the lap
// board, which shows halfway, the last lap and the finish of the leader; and
// the marshals, who show their alert texture while a gate they watch has a
// fallen rider next. A changed texture starts its animation at the race tick.
#pragma once

// Each timing gate flagged when a fallen rider has it next; each marshal
// shows its alert texture while a gate it watches is flagged.
void scene_update_marshals();

// The starter, the lap board and the marshals for the race tick.
void scene_update_flaggers();
