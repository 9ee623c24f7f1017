// The UDP socket layer of the network client.
#pragma once

// Ends the socket layer at exit (its body comes later).
void sock_shutdown();
