// Placeholder until the keyboard table lands: no key is mapped.
#include "platform/host/host_keymap.h"

int host_keymap_set1(int)
{
    return -1;
}

const char* host_keymap_name(int)
{
    return "";
}
