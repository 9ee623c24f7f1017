#include "track/ground_mmx.h"

int ground_mmx = 0;

void ground_detect_mmx()
{
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
    ground_mmx = __builtin_cpu_supports("mmx") ? 1 : 0;
#else
    ground_mmx = 0;
#endif
}
