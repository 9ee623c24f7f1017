#include "bike/rider_crash.h"

#include "bike/race_session.h"
#include "bike/rider.h"
#include "bike/rider_feet.h"

#include <cstdint>
#include <cstring>

namespace {

const int32_t CRASH_STEPS = 512;

}  // namespace

void rider_crash(rider* r)
{
    dJointAttach(r->joint[RIDER_JOINT_RIDER], nullptr, nullptr);
    std::memset(&r->joint_feedback[RIDER_JOINT_RIDER], 0, sizeof r->joint_feedback[RIDER_JOINT_RIDER]);

    rider_place_loose_feet(r);

    int32_t entry =
        r->crash_count < 0 ? 0 : (r->crash_count > KNOCKOUT_ENTRIES - 1 ? KNOCKOUT_ENTRIES - 1 : r->crash_count);
    if (r->crash_count < INT32_MAX)
        r->crash_count++;
    // The race server sends the knockout entries: one that would end the
    // crash before it began, or run the counter past its range, is held in.
    int64_t steps = int64_t(knockout_table[entry]) + CRASH_STEPS;
    if (steps < 1)
        steps = 1;
    if (steps > INT32_MAX)
        steps = INT32_MAX;
    r->crash_counter = int32_t(steps);
}
