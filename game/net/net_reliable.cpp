/*
 * Puts numbered messages back in order with one expected counter and a map of early arrivals. With
 * 5 expected and 6, 7 and 9 held, the arrival of 5 delivers 5, 6 and 7, and 9 stays. A reset drops
 * what is held and starts the numbering at 0 again.
 */
#include "game/net/net_reliable.h"

#include "game/net/net_msg.h"

#include <utility>

void net_reliable_in_reset(net_reliable_in* in)
{
    in->expected = 0;
    in->held.clear();
    in->held_bytes = 0;
    in->refused = 0;
}

int net_reliable_accept(net_reliable_in* in, uint32_t sequence, const unsigned char* data, int length,
                        void (*deliver)(void* user, const unsigned char* data, int length), void* user)
{
    if (sequence < in->expected || length < 0 || length > NET_MAX_DATAGRAM)
        return 0;
    if (sequence > in->expected) {
        // A repeat of a held number must not be charged to the budget twice.
        if (in->held.count(sequence))
            return 0;
        size_t cost = size_t(length) + 1 + NET_HELD_OVERHEAD;
        if (in->held_bytes + cost > NET_HOLD_BUDGET) {
            in->refused++;
            return 0;
        }
        std::vector<unsigned char>& kept = in->held[sequence];
        kept.assign(data, data + length);
        kept.push_back(0);
        in->held_bytes += cost;
        return 0;
    }
    in->expected++;
    deliver(user, data, length);
    int delivered = 1;
    while (!in->held.empty() && in->held.begin()->first == in->expected) {
        // Moved out before the erase, so the bytes outlive the map entry during deliver.
        std::vector<unsigned char> next = std::move(in->held.begin()->second);
        in->held.erase(in->held.begin());
        int n = int(next.size()) - 1;
        in->held_bytes -= size_t(n) + 1 + NET_HELD_OVERHEAD;
        in->expected++;
        deliver(user, next.data(), n);
        delivered++;
    }
    return delivered;
}
