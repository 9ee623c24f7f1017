// The controls: what only the tests reach.
#pragma once

// Back to no sticky dab.
void controls_reset_dab();
