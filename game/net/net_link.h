// The network client's own link state, shared by its files (connection and
// step, receiving, rider descriptions and commands): the server's address,
// the timers, the reliable queues both ways, the file being sent and the
// simulated lag queue. Nothing outside the client reads it but its tests.
#pragma once

#include "game/net/net_msg.h"
#include "game/net/net_reliable.h"
#include "game/net/udp_socket.h"

#include <cstdint>

struct stream;

// One of our reliable messages waiting for the server's ack.
struct reliable_node {
    double next_send;  // game time; 0 = at the next step
    reliable_node* next;
    uint32_t sequence;
    int32_t length;
    unsigned char bytes[NET_RELIABLE_HEAD + NET_RELIABLE_PAYLOAD_MAX];
};

const int NET_FAKE_LAG_RECORDS = 1024;

struct fake_lag_record {
    double arrival;
    unsigned char bytes[NET_MAX_DATAGRAM + 1];
    int32_t length;
    sock_addr from;
};

struct net_link_state {
    sock_addr server;
    double last_periodic;        // game time of the last periodic message
    uint32_t next_sequence;      // of our reliable messages
    uint32_t last_rider_slot;    // the highest slot described so far, 160 = none
    reliable_node* send_queue;   // oldest first, only the head is in flight
    net_reliable_in held;        // the server's reliable messages, in order
    stream* outgoing_file;       // the file being sent, null = none
    char outgoing_text[NET_MAX_DATAGRAM + 1];  // "namefile NAME"
    double next_part;            // game time of the next file part
    fake_lag_record* fake_lag_queue;  // NET_FAKE_LAG_RECORDS, made on first use
    int32_t fake_lag_head;   // the oldest record
    int32_t fake_lag_count;
    uint32_t fake_loss_seed;     // the simulated loss's own generator
};

extern net_link_state net_link;

// Sends one datagram to the server; on failure prints "sendto error (...)"
// when the socket layer has an error text. 1 when it went out.
int net_send(const void* bytes, int length);

// The simulated loss's generator: 0..32767.
int net_fake_loss_rand();

// Empties both reliable queues.
void net_free_queues();

// The race-length text printed when racing starts.
void net_print_race_length();
