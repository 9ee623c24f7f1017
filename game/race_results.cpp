#include "game/race.h"

// Until the results arrive every section takes the one minute of a section
// no rider rode (its body comes later).
int32_t race_avg_section_time(int32_t a, int32_t b)
{
    return 7680;
}
