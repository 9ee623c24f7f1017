// The reliable messages of the race protocol as they arrive: each is acked on
// arrival, so the receiver alone puts them back in order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

// In-order delivery of the peer's reliable messages: numbers below the
// expected one are repeats, the expected one is delivered with every held
// message that then continues the run, later ones are held until the gap
// fills. Every number has been acked before it gets here, so the peer never
// sends a held one again: dropping one would stop the channel for good. A
// burst of early numbers is therefore held whole up to a byte budget (2000
// messages of the largest size fit), which still keeps a peer from making
// us keep memory without end; only past it is a message refused.
const size_t NET_HOLD_BUDGET = size_t(4) << 20;
// What holding one message costs beyond its bytes (the budget counts it, so
// a flood of tiny messages is bounded too).
const size_t NET_HELD_OVERHEAD = 64;
struct net_reliable_in {
    uint32_t expected = 0;
    // By sequence number, each with a zero byte after its end.
    std::map<uint32_t, std::vector<unsigned char>> held;
    size_t held_bytes = 0;  // the budget used
    uint32_t refused = 0;   // messages refused past the budget since the reset
};
void net_reliable_in_reset(net_reliable_in* in);
// Takes one received reliable message (the whole datagram); calls deliver
// for it and for every held one it releases, in sequence order (each with
// a zero byte after its end). Returns the number delivered.
int net_reliable_accept(net_reliable_in* in, uint32_t sequence, const unsigned char* data, int length,
                        void (*deliver)(void* user, const unsigned char* data, int length), void* user);
