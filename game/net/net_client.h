// The race-server client: the connection wanted and the state the rest of
// the game reads of it. Offline is net_socket == -1; every value here has
// its offline value until the client connects.
//
// Once net_connect_host is set, net_client_step (once per game step, before
// the race step) opens the socket, walks the connection states with the
// server, starts the race when the server says so, sends the local rider's
// frame every fourth tick and feeds the other riders from the frames the
// server relays. Everything the server sends is checked before it is used:
// a datagram from another address is dropped, and every slot, count, gate
// and length is range-checked. The password leaves the program only inside
// the proof and is never logged or shown.
#pragma once

#include "game/net/net_msg.h"

#include <cstdint>

const int NET_HISTORY = 128;

// The connection states; in each one the client repeats its own message.
enum net_client_state {
    NET_S_HELLO = 0,
    NET_S_CLIENT_INFO = 3,
    NET_S_TRACK_ACK = 5,
    NET_S_BIKE_ACK = 7,
    NET_S_WAITING = 9,
    NET_S_RACING = 11,
    NET_S_RESTART = 14,
    NET_S_DISCONNECT = 15,
};

extern int32_t net_socket;            // -1 = offline
extern const char* net_connect_host;  // "host[:port]" to connect to, null = none wanted
extern const char* net_password;      // null = none
extern int32_t net_state;             // the protocol's connection state, 0 = hello
extern uint32_t net_session;          // the race session, 0 = none
extern uint32_t net_client_id;        // the id the server gave us
extern uint32_t net_own_slot;         // the slot the server gave us, 160 = none
extern int32_t net_own_gate;          // 160 = no place in the race (warm-up)
extern uint32_t net_server_tick;      // the newest server tick received
extern int32_t net_tick_estimate;     // the server's tick as we estimate it, 0 before the first
extern uint32_t net_gates_reported;   // gates passed last sent to the server
extern double net_fake_lag;           // seconds, 0..1
extern int32_t net_fake_loss;         // percent, 0..100
// Set when the local rider's description may have changed (setup menus,
// console): the next racing step sends it again.
extern int32_t net_info_changed;
// Set by the server's "sendready": file parts may go out.
extern int32_t net_send_ready;
// The stalled-rider test's allowance: seconds and the factor on the
// reference rider's section time.
extern float off_course_bias;
extern float off_course_scale;

// What the server's race start gave: length, gate drop and track.
struct net_race_params_record {
    uint32_t duration_ticks;
    uint32_t laps;
    uint32_t start_tick;
    const char* track_folder;  // null = none yet
    uint8_t track_digest[20];
};
extern net_race_params_record net_race_params;

// A remote rider as the server described it (null texts = none).
struct net_rider_description {
    const char* bike;
    const char* rider_texture;
    const char* bike_texture;
    const char* wheel_texture;
    const char* head_texture;
    char plate[4];
    const char* name;
};

// The last 128 frames received for a slot, each stamped with its tick
// (all bits set = empty); `newest` indexes the newest entry.
struct net_history_entry {
    uint32_t tick;
    uint8_t frame[NET_FRAME_BYTES];
};
struct net_frame_history {
    net_history_entry entries[NET_HISTORY];
    int32_t newest;
};

const uint32_t NET_HISTORY_EMPTY = 0xffffffffu;

extern int32_t net_lineup[NET_SLOTS];
extern net_rider_description net_rider_info[NET_SLOTS];
extern int32_t net_ping[NET_SLOTS];
extern uint32_t net_last_tick[NET_SLOTS];
extern net_frame_history frame_history[NET_SLOTS];

// The client's work of one step; nothing while no connection is wanted.
void net_client_step();

// Drains the socket and handles every message (net_client_step calls it).
void net_receive();

// Closes the socket and returns the client to offline; a demo recording of
// the online race closes with it. The knockout table, the per-slot tables,
// the histories, the track and the file being sent stay as they are.
void net_reset();

// Leaves the server, when connected: one disconnect message, then offline.
void net_disconnect();

// The Multiplayer menu's disconnect: from a connection in progress the
// client says goodbye every second until the server answers; before the
// server has answered at all it goes offline at once.
void net_request_disconnect();

// The Multiplayer menu's restart request (only while racing).
void net_request_restart();

// Appends a reliable message to the send queue (the payload cut to 466
// bytes); it goes out at the next step, again every 0.5 s until acked.
void net_queue_reliable(int subtype, const void* payload, int length);

// Pushes a frame into a slot's history unless the newest entry already has
// that tick.
void net_history_push(int slot, uint32_t tick, const uint8_t frame[NET_FRAME_BYTES]);

// Fills the slot's description from a rider-info text. Bike and texture
// names are kept only when they name a known bike or a listed texture
// variant (kept as the variant's file name, which the race loads);
// anything else leaves the bike's defaults. Names are cut to 63
// characters.
void net_parse_rider_info(int slot, const char* text);

// The local rider's rider-info text, at most size - 1 characters.
void net_format_rider_info(char* buffer, int size);

// Runs one server command text.
void net_run_server_command(const char* text);

// Applies a server gate-times payload.
void net_apply_gate_times(const unsigned char* payload, int length);

// The console's "sendfile NAME": sends "@outgoing/NAME" to the server. The
// name is one plain file name (letters, digits, '_' and '.', never "." or
// ".."), so it never leads out of that folder.
void net_send_file(const char* line);
