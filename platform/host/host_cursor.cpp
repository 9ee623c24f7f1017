#include "platform/host/host_cursor.h"

// Until the native window lands there is no pointer to follow.
bool host_cursor_position(host_window*, int* x, int* y)
{
    *x = 0;
    *y = 0;
    return false;
}
