// The race-server protocol on the wire: every message kind both ways (built
// and parsed), the password proof, the file-sending texts and the rider-info
// text. The reliable messages' in-order delivery is net_reliable, the
// server's command texts net_command.
//
// One message per datagram of at most NET_MAX_DATAGRAM bytes; the first
// byte is the kind, integers are little-endian, texts run to the end of the
// datagram without a terminating zero. Builders write into a buffer of at
// least NET_MAX_DATAGRAM + 1 bytes and return the length. Parsers take the
// datagram with its length, return 1 when it holds the kind's fixed fields
// (and its slot fields are rider slots), else 0 and the message is dropped.
// Texts they hand back point into the datagram, which the caller has
// terminated with a zero byte after its last byte (the receive buffer has
// room for it): they are the server's words, shown as text, never used as a
// format.
#pragma once
#include <cstddef>
#include <cstdint>

enum net_msg_kind {
    NET_HELLO = 0,
    NET_FULL = 1,
    NET_VERSION = 2,
    NET_CLIENT_INFO = 3,
    NET_TRACK_INFO = 4,
    NET_TRACK_ACK = 5,
    NET_RIDER_INFO = 6,
    NET_BIKE_ACK = 7,
    NET_RACE_START = 8,
    NET_WAITING = 9,
    NET_CLOCK = 10,
    NET_STATE = 11,
    NET_RESTART_REQUEST = 13,
    NET_RESTART = 14,
    NET_DISCONNECT = 15,
    NET_SERVER_MESSAGE = 16,
    NET_RELIABLE = 17,
    NET_ACK = 18,
};

enum net_reliable_kind {
    NET_R_CLIENT_INFO = 3,
    NET_R_CHAT = 19,
    NET_R_GATE = 21,
    NET_R_COMMAND = 24,
};

const int NET_DEFAULT_PORT = 19800;
const uint32_t NET_PROTOCOL_VERSION = 6;
const uint32_t NET_HELLO_CONSTANT = 17;
const int NET_MAX_DATAGRAM = 1023;
const int NET_SLOTS = 160;  // rider slots 0..159
const uint32_t NET_NO_SLOT = 160;
const int NET_FRAME_BYTES = 39;  // a packed rider frame, version 5
const int NET_FRAME_VERSION = 5;

const int NET_HELLO_BYTES = 13;
const int NET_SHORT_BYTES = 13;  // the acknowledgement-shaped messages
const int NET_BIKE_ACK_BYTES = 17;
const int NET_DISCONNECT_BYTES = 9;
const int NET_CLIENT_STATE_BYTES = 60;
const int NET_CLIENT_INFO_HEAD = 41;
const int NET_CLIENT_INFO_TEXT_MAX = 981;  // keeps the datagram within 1022 bytes
const int NET_RELIABLE_HEAD = 14;          // client reliable: header before the payload
const int NET_RELIABLE_PAYLOAD_MAX = 466;
const int NET_RELIABLE_INFO_TEXT_MAX = 464;
const int NET_SERVER_RELIABLE_HEAD = 6;
const int NET_GATE_BYTES = 12;
const int NET_TRACK_INFO_HEAD = 37;
const int NET_STATE_HEAD = 17;
const int NET_STATE_ENTRY_BYTES = 47;
const int NET_STATE_ENTRIES_MAX = 21;  // 17 + 21 * 47 = 1004 bytes
const int NET_GATE_TIMES_HEAD = 8;
const int NET_GATE_TIME_BYTES = 12;
const int NET_FILE_PART_MAX = 256;
const int NET_KNOCKOUT_ENTRIES = 16;

// Byte order of the wire.
void net_put_u32(unsigned char* at, uint32_t value);
void net_put_u16(unsigned char* at, uint16_t value);
uint32_t net_get_u32(const unsigned char* at);
uint16_t net_get_u16(const unsigned char* at);

// The kind of a datagram: its first byte when it is 0..18 read as a signed
// byte, else -1 (ignored, as is an empty datagram).
int net_msg_kind_of(const unsigned char* data, int length);

// ---- Password proof -------------------------------------------------------

// The four proof bytes as the u32 the client-info message carries: the
// RIPEMD-160 digest of the password's bytes followed by the client id
// (little-endian), its first four digest bytes reversed. 0 without a
// password (null); an empty password still hashes the client id.
uint32_t net_password_proof(const char* password, uint32_t client_id);

// ---- Client to server -----------------------------------------------------

int net_build_hello(unsigned char* out, int has_password);
// The text is cut to NET_CLIENT_INFO_TEXT_MAX characters.
int net_build_client_info(unsigned char* out, uint32_t own_slot, uint32_t client_id, uint32_t proof, const char* text);
// NET_TRACK_ACK, NET_WAITING, NET_RESTART (session), NET_RESTART_REQUEST (1)
// and NET_ACK (the sequence number): [kind][own slot][client id][value].
int net_build_short(unsigned char* out, int kind, uint32_t own_slot, uint32_t client_id, uint32_t value);
int net_build_bike_ack(unsigned char* out, uint32_t own_slot, uint32_t client_id, uint32_t session, uint32_t last_slot);
int net_build_disconnect(unsigned char* out, uint32_t own_slot, uint32_t client_id);
int net_build_client_state(unsigned char* out, uint32_t own_slot, uint32_t client_id, uint32_t session,
                           uint32_t server_tick, uint32_t race_tick, const unsigned char frame[NET_FRAME_BYTES]);
// The payload is cut to NET_RELIABLE_PAYLOAD_MAX bytes.
int net_build_reliable(unsigned char* out, uint32_t own_slot, uint32_t client_id, uint32_t sequence, int subtype,
                       const void* payload, int length);
// The NET_R_GATE payload (12 bytes): gate index = gates passed - 1.
int net_build_gate(unsigned char* out, uint32_t session, uint32_t gate_index, uint32_t tick);

// What the server reads of a client's message (the race server and the
// tests use these; the fields not named are reserved).
struct net_client_msg {
    int kind;
    uint32_t own_slot;  // 160 = none yet; never above
    uint32_t client_id;
    uint32_t value;             // hello: has password; client info: proof; the short
                                // kinds: their u32; bike ack: session; state: session;
                                // reliable: sequence
    uint32_t value2;            // bike ack: last slot; state: server tick; reliable: subtype
    uint32_t value3;            // state: race tick
    const unsigned char* body;  // client info: text; state: frame; reliable: payload
    int body_length;
};
int net_parse_client_msg(const unsigned char* data, int length, net_client_msg* out);
int net_parse_gate(const unsigned char* payload, int length, uint32_t* session, uint32_t* gate_index, uint32_t* tick);

// ---- Server to client -----------------------------------------------------

struct net_version_msg {
    uint32_t own_slot;  // always a rider slot (a message naming another is dropped)
    uint32_t client_id;
    uint32_t version;
};
struct net_track_info_msg {
    uint32_t session;
    uint32_t duration;  // race ticks, 0 = laps only
    uint32_t laps;
    uint32_t start_tick;
    unsigned char digest[20];
    const char* track;  // folder name
};
struct net_rider_info_msg {
    uint32_t session;
    uint32_t slot;     // always a rider slot
    const char* text;  // rider-info text
};
struct net_race_start_msg {
    uint32_t session;
    int32_t own_gate;  // 0..160; a larger gate counts as 160 (no place)
    const char* text;
};
struct net_clock_msg {
    uint32_t session;
    uint32_t server_tick;
    uint32_t echo;  // 0 = no ping
};
struct net_state_msg {
    uint32_t session;
    uint32_t server_tick;
    uint32_t echo;
    uint32_t count;  // entries promised
    int present;     // entries the datagram holds (at most count)
    const unsigned char* entries;
};
struct net_state_entry {
    uint32_t slot;  // raw: may be 160 or above
    uint32_t ping;  // ticks
    uint32_t tick;
    const unsigned char* frame;  // NET_FRAME_BYTES
};
struct net_server_reliable_msg {
    uint32_t sequence;
    int subtype;
    const unsigned char* payload;
    int payload_length;
};

int net_parse_version(const unsigned char* data, int length, net_version_msg* out);
int net_parse_track_info(const unsigned char* data, int length, net_track_info_msg* out);
int net_parse_rider_info(const unsigned char* data, int length, net_rider_info_msg* out);
int net_parse_race_start(const unsigned char* data, int length, net_race_start_msg* out);
int net_parse_clock(const unsigned char* data, int length, net_clock_msg* out);
// present < count means the server promised more than it sent: the entries
// that fit are used, the rest of the message is not.
int net_parse_state(const unsigned char* data, int length, net_state_msg* out);
void net_state_entry_at(const net_state_msg* msg, int i, net_state_entry* out);  // i < present
int net_parse_restart(const unsigned char* data, int length, uint32_t* session);
int net_parse_server_message(const unsigned char* data, int length, const char** text);
int net_parse_server_reliable(const unsigned char* data, int length, net_server_reliable_msg* out);
int net_parse_ack(const unsigned char* data, int length, uint32_t* sequence);

int net_build_full(unsigned char* out);
int net_build_version(unsigned char* out, uint32_t own_slot, uint32_t client_id, uint32_t version);
int net_build_track_info(unsigned char* out, uint32_t session, uint32_t duration, uint32_t laps, uint32_t start_tick,
                         const unsigned char digest[20], const char* track);
int net_build_rider_info(unsigned char* out, uint32_t session, uint32_t slot, const char* text);
int net_build_race_start(unsigned char* out, uint32_t session, uint32_t own_gate, const char* text);
int net_build_clock(unsigned char* out, uint32_t session, uint32_t server_tick, uint32_t echo);
// Entries are added with net_add_state_entry; at most NET_STATE_ENTRIES_MAX.
int net_build_server_state(unsigned char* out, uint32_t session, uint32_t server_tick, uint32_t echo);
int net_add_state_entry(unsigned char* out, int length, uint16_t slot, uint16_t ping, uint32_t tick,
                        const unsigned char frame[NET_FRAME_BYTES]);
int net_build_restart(unsigned char* out, uint32_t session);
int net_build_server_disconnect(unsigned char* out);
int net_build_server_message(unsigned char* out, const char* text);
int net_build_server_reliable(unsigned char* out, uint32_t sequence, int subtype, const void* payload, int length);
int net_build_server_ack(unsigned char* out, uint32_t sequence);

// The gate times of other riders (a server NET_R_GATE payload).
struct net_gate_time {
    uint32_t slot;        // raw: may be 160 or above
    uint32_t gate_index;  // raw: the client checks it against the rider's gates
    uint32_t tick;
};
// present = the entries the payload holds, at most count.
int net_parse_gate_times(const unsigned char* payload, int length, uint32_t* session, uint32_t* count, int* present);
void net_gate_time_at(const unsigned char* payload, int i, net_gate_time* out);
int net_build_gate_times(unsigned char* out, uint32_t session, const net_gate_time* times, int count);

// ---- File sending and rider info ------------------------------------------

extern const char NET_CMD_SENDFILE[];  // "sendfile"
extern const char NET_CMD_SENDPART[];  // "sendpart -"
extern const char NET_CMD_NAMEFILE[];  // "namefile "

// "sendpart -" followed by up to NET_FILE_PART_MAX raw bytes of the file.
int net_build_file_part(unsigned char* out, const void* bytes, int length);
// "namefile " + name into the buffer; 0 when it does not fit.
int net_format_namefile(char* out, int size, const char* name);

// The rider-info text of seven fields (bike, rider texture, bike texture,
// wheel texture, head texture, plate number, name): the full form when it
// fits size, else the short form of bike, number and name (cut to fit).
void net_rider_info_text(char* out, int size, const char* const fields[7]);
