#include "bike/robot_drive.h"

#include <cstring>

#include "bike/lines_analysis.h"
#include "bike/rider.h"
#include "platform/truv_log.h"

const robot_personality robot_personality_table[ROBOT_PERSONALITIES] = {
    {"empty", 0, 0, 0.0f, 0.0f, 0.0f},
    {"orun", LINE_MODE_TIME, LINE_MODE_TIME, 1.0f, 0.2f, 0.4f},
    {"vexa", LINE_MODE_SAFE, LINE_MODE_TIME_SAFER, 10.0f, 0.2f, 0.4f},
    {"tolk", LINE_MODE_TIME_SAFER, LINE_MODE_TIME, 10.0f, 0.0f, 0.1f},
    {"tester", LINE_MODE_EXPLORE, LINE_MODE_EXPLORE, 1.0f, 0.2f, 0.4f},
};

void robot_set_personality(rider* r, const char* name)
{
    for (int i = 1; i < ROBOT_PERSONALITIES; i++)
        if (name && std::strcmp(name, robot_personality_table[i].name) == 0) {
            r->personality = i;
            return;
        }
    r->personality = 1;
    truv_log("auto pilot personality '%s' not found\n", name ? name : "");
}
