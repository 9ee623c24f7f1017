/*
 * Provides the socket layer's exit call, which does nothing.
 */
#include "game/udp_socket.h"

void sock_shutdown()
{
}
