// What the trackside view shows over the scene: online, the name of the
// rider an automatic camera follows; and on a track camera the running order
// scrolling along the top (plate, name or gap to the leader) with the
// leader's lap box, chequered once he has finished. The local riders are
// left out of the order during an online race's warm-up.
#pragma once

// The overlays of the trackside view, over the scene just drawn.
void camera_draw_overlays();
