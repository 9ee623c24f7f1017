#include "platform/truv_window.h"

#include "platform/host/host_os.h"

// The window itself lands next; until then a window has no messages.
void truv_pump_messages(window* w)
{
    if (w && (w->flags & WIN_FLAG_THREADED))
        host_yield();
}
