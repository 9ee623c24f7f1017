/*
 * Packs and unpacks the messages between client and server byte by byte, low byte first, so the
 * layout does not depend on the host's byte order or struct padding. The message builders write
 * into the caller's buffer and return the number of bytes used; the parsers check the length, and
 * the kind where there is one, before they read any field, and return 0 on a mismatch. Parsed
 * texts and bodies point into the received bytes, so they last only as long as that buffer. Texts
 * are sent without a closing null. Nothing is remembered between calls.
 */
#include "game/net/net_msg.h"

#include "core/rmd160.h"

#include <cstdio>
#include <cstring>

const char NET_CMD_SENDFILE[] = "sendfile";
// An array and not a pointer, because net_build_file_part takes its length with sizeof.
const char NET_CMD_SENDPART[] = "sendpart -";
const char NET_CMD_NAMEFILE[] = "namefile ";

namespace {

// Looks at no more than the first most characters, so a longer text is cut without notice. A null
// text counts as empty.
int text_length(const char* text, int most)
{
    if (!text)
        return 0;
    int n = 0;
    while (n < most && text[n])
        n++;
    return n;
}

// [kind][a][b]: the head of every client message after the hello.
int put_head(unsigned char* out, int kind, uint32_t a, uint32_t b)
{
    out[0] = static_cast<unsigned char>(kind);
    net_put_u32(out + 1, a);
    net_put_u32(out + 5, b);
    return 9;
}

// Returns the offset just past the text, which the builders hand back as the message length. No
// null is written after it.
int put_text(unsigned char* out, int at, const char* text, int most)
{
    int n = text_length(text, most);
    if (n > 0)
        std::memcpy(out + at, text, size_t(n));
    return at + n;
}

// The length is forced into 0..most, so a negative one copies nothing and an oversized one is cut.
// As in put_text, the result is the offset after the last byte written.
int put_bytes(unsigned char* out, int at, const void* bytes, int length, int most)
{
    int n = length < 0 ? 0 : length > most ? most : length;
    if (n > 0)
        std::memcpy(out + at, bytes, size_t(n));
    return at + n;
}

// The fixed length must be at least 1, so that data[0] is read only when there is a byte to read.
// Once this returns true the caller may read the first fixed bytes without further tests.
bool is_kind(const unsigned char* data, int length, int kind, int fixed)
{
    return length >= fixed && data && data[0] == kind;
}

}  // namespace

// The low byte goes first: 0x01020304 is stored as 04 03 02 01. No alignment is needed at the
// target, which matters because most fields sit at odd offsets behind the one-byte kind.
void net_put_u32(unsigned char* at, uint32_t value)
{
    at[0] = static_cast<unsigned char>(value);
    at[1] = static_cast<unsigned char>(value >> 8);
    at[2] = static_cast<unsigned char>(value >> 16);
    at[3] = static_cast<unsigned char>(value >> 24);
}

void net_put_u16(unsigned char* at, uint16_t value)
{
    at[0] = static_cast<unsigned char>(value);
    at[1] = static_cast<unsigned char>(value >> 8);
}

// Each byte is widened to unsigned before the shift; as a plain int, a top byte of 0x80 or more
// would be shifted into the sign bit.
uint32_t net_get_u32(const unsigned char* at)
{
    return uint32_t(at[0]) | uint32_t(at[1]) << 8 | uint32_t(at[2]) << 16 | uint32_t(at[3]) << 24;
}

uint16_t net_get_u16(const unsigned char* at)
{
    return static_cast<uint16_t>(at[0] | at[1] << 8);
}

// Gives -1 for an empty message and for a kind outside 0..NET_ACK, so NET_ACK has to remain the
// highest kind. The byte is read as signed: 0xff becomes -1 and fails the lower bound.
int net_msg_kind_of(const unsigned char* data, int length)
{
    if (!data || length < 1)
        return -1;
    int kind = static_cast<signed char>(data[0]);
    return kind >= 0 && kind <= NET_ACK ? kind : -1;
}

// Hashes the password's characters and then the client id as four bytes, low byte first, and keeps
// the first four digest bytes. Both ends must feed the same bytes in the same order to agree. With
// the id mixed in, the same password gives different clients different proofs. A null password
// returns 0 without hashing.
uint32_t net_password_proof(const char* password, uint32_t client_id)
{
    if (!password)
        return 0;
    unsigned char id[4];
    net_put_u32(id, client_id);
    rmd160_ctx ctx;
    rmd160_init(&ctx);
    rmd160_update(&ctx, password, static_cast<int>(std::strlen(password)));
    rmd160_update(&ctx, id, 4);
    rmd160_final(&ctx);
    // Read high byte first, unlike the message fields: a digest beginning 12 34 56 78 gives
    // 0x12345678.
    uint32_t proof = uint32_t(ctx.digest[0]) << 24 | uint32_t(ctx.digest[1]) << 16 | uint32_t(ctx.digest[2]) << 8 |
                     uint32_t(ctx.digest[3]);
    std::memset(&ctx, 0, sizeof ctx);
    return proof;
}

// ---- Client to server -------------------------------------------------------

int net_build_hello(unsigned char* out, int has_password)
{
    // No field fills bytes 2 to 8, so without this they would carry whatever the buffer held
    // before.
    std::memset(out, 0, NET_HELLO_BYTES);
    out[0] = NET_HELLO;
    out[1] = has_password ? 1 : 0;
    net_put_u32(out + 9, NET_HELLO_CONSTANT);
    return NET_HELLO_BYTES;
}

// The proof ends at byte 13 and the text starts at NET_CLIENT_INFO_HEAD; clearing the head first
// leaves no stale bytes between them. A text over the maximum is cut.
int net_build_client_info(unsigned char* out, uint32_t own_slot, uint32_t client_id, uint32_t proof, const char* text)
{
    std::memset(out, 0, NET_CLIENT_INFO_HEAD);
    put_head(out, NET_CLIENT_INFO, own_slot, client_id);
    net_put_u32(out + 9, proof);
    return put_text(out, NET_CLIENT_INFO_HEAD, text, NET_CLIENT_INFO_TEXT_MAX);
}

// One layout for the kinds that carry a single number after the head. net_parse_client_msg returns
// that number in value.
int net_build_short(unsigned char* out, int kind, uint32_t own_slot, uint32_t client_id, uint32_t value)
{
    put_head(out, kind, own_slot, client_id);
    net_put_u32(out + 9, value);
    return NET_SHORT_BYTES;
}

int net_build_bike_ack(unsigned char* out, uint32_t own_slot, uint32_t client_id, uint32_t session, uint32_t last_slot)
{
    put_head(out, NET_BIKE_ACK, own_slot, client_id);
    net_put_u32(out + 9, session);
    net_put_u32(out + 13, last_slot);
    return NET_BIKE_ACK_BYTES;
}

int net_build_disconnect(unsigned char* out, uint32_t own_slot, uint32_t client_id)
{
    return put_head(out, NET_DISCONNECT, own_slot, client_id);
}

// The frame starts at byte 21: 9 bytes of head and three numbers of 4 bytes. The parser reads it
// from the same offset, so the two must change together.
int net_build_client_state(unsigned char* out, uint32_t own_slot, uint32_t client_id, uint32_t session,
                           uint32_t server_tick, uint32_t race_tick, const unsigned char frame[NET_FRAME_BYTES])
{
    put_head(out, NET_STATE, own_slot, client_id);
    net_put_u32(out + 9, session);
    net_put_u32(out + 13, server_tick);
    net_put_u32(out + 17, race_tick);
    std::memcpy(out + 21, frame, NET_FRAME_BYTES);
    return NET_CLIENT_STATE_BYTES;
}

// A payload over NET_RELIABLE_PAYLOAD_MAX is cut, and only the returned length shows it. The
// subtype keeps just its low byte.
int net_build_reliable(unsigned char* out, uint32_t own_slot, uint32_t client_id, uint32_t sequence, int subtype,
                       const void* payload, int length)
{
    put_head(out, NET_RELIABLE, own_slot, client_id);
    net_put_u32(out + 9, sequence);
    out[13] = static_cast<unsigned char>(subtype);
    return put_bytes(out, NET_RELIABLE_HEAD, payload, length, NET_RELIABLE_PAYLOAD_MAX);
}

// Has no kind byte of its own: this is a payload to be carried inside another message, read back
// by net_parse_gate.
int net_build_gate(unsigned char* out, uint32_t session, uint32_t gate_index, uint32_t tick)
{
    net_put_u32(out, session);
    net_put_u32(out + 4, gate_index);
    net_put_u32(out + 8, tick);
    return NET_GATE_BYTES;
}

// Works in two passes: the first finds the fixed length for the kind, the second reads the fields
// once the length is known to suffice. What value, value2 and value3 hold depends on the kind. On
// a 0 return, out may already be partly filled and should not be used.
int net_parse_client_msg(const unsigned char* data, int length, net_client_msg* out)
{
    std::memset(out, 0, sizeof *out);
    out->kind = net_msg_kind_of(data, length);
    out->own_slot = NET_NO_SLOT;
    int fixed;
    switch (out->kind) {
    case NET_HELLO: fixed = NET_HELLO_BYTES; break;
    case NET_CLIENT_INFO: fixed = NET_CLIENT_INFO_HEAD; break;
    case NET_TRACK_ACK:
    case NET_WAITING:
    case NET_RESTART:
    case NET_RESTART_REQUEST:
    case NET_ACK: fixed = NET_SHORT_BYTES; break;
    case NET_BIKE_ACK: fixed = NET_BIKE_ACK_BYTES; break;
    case NET_DISCONNECT: fixed = NET_DISCONNECT_BYTES; break;
    case NET_STATE: fixed = NET_CLIENT_STATE_BYTES; break;
    case NET_RELIABLE: fixed = NET_RELIABLE_HEAD; break;
    // Kinds a client does not send, and the -1 of an unreadable one, stop here, so fixed is set on
    // every path that goes on.
    default: return 0;
    }
    if (length < fixed)
        return 0;
    // A hello has no slot or client id; its byte 1 is the password flag. It must leave before the
    // common head is read, and own_slot stays NET_NO_SLOT.
    if (out->kind == NET_HELLO) {
        out->value = data[1];
        return 1;
    }
    out->own_slot = net_get_u32(data + 1);
    out->client_id = net_get_u32(data + 5);
    // NET_NO_SLOT itself is let through as "no slot yet", so a caller must rule it out before
    // using own_slot as an index.
    if (out->own_slot > NET_NO_SLOT)
        return 0;
    switch (out->kind) {
    case NET_CLIENT_INFO:
        out->value = net_get_u32(data + 9);
        out->body = data + NET_CLIENT_INFO_HEAD;
        out->body_length = length - NET_CLIENT_INFO_HEAD;
        break;
    case NET_BIKE_ACK:
        out->value = net_get_u32(data + 9);
        out->value2 = net_get_u32(data + 13);
        break;
    case NET_STATE:
        out->value = net_get_u32(data + 9);
        out->value2 = net_get_u32(data + 13);
        out->value3 = net_get_u32(data + 17);
        out->body = data + 21;
        out->body_length = NET_FRAME_BYTES;
        break;
    case NET_RELIABLE:
        out->value = net_get_u32(data + 9);
        out->value2 = data[13];
        out->body = data + NET_RELIABLE_HEAD;
        out->body_length = length - NET_RELIABLE_HEAD;
        break;
    case NET_DISCONNECT: break;
    default: out->value = net_get_u32(data + 9); break;
    }
    return 1;
}

// Bytes beyond the fixed size are ignored. When the payload is too short the three outputs are
// left untouched.
int net_parse_gate(const unsigned char* payload, int length, uint32_t* session, uint32_t* gate_index, uint32_t* tick)
{
    if (length < NET_GATE_BYTES)
        return 0;
    *session = net_get_u32(payload);
    *gate_index = net_get_u32(payload + 4);
    *tick = net_get_u32(payload + 8);
    return 1;
}

// ---- Server to client -------------------------------------------------------

int net_parse_version(const unsigned char* data, int length, net_version_msg* out)
{
    if (!is_kind(data, length, NET_VERSION, 13))
        return 0;
    out->own_slot = net_get_u32(data + 1);
    out->client_id = net_get_u32(data + 5);
    out->version = net_get_u32(data + 9);
    // Our slot indexes every per-rider table: a server naming none of them
    // has not given us a place.
    return out->own_slot < NET_SLOTS;
}

// The digest takes bytes 17 to 36. If the message is just the head, track points one past its last
// byte, so the receive buffer needs a null after the datagram before track is read as a string.
int net_parse_track_info(const unsigned char* data, int length, net_track_info_msg* out)
{
    if (!is_kind(data, length, NET_TRACK_INFO, NET_TRACK_INFO_HEAD))
        return 0;
    out->session = net_get_u32(data + 1);
    out->duration = net_get_u32(data + 5);
    out->laps = net_get_u32(data + 9);
    out->start_tick = net_get_u32(data + 13);
    std::memcpy(out->digest, data + 17, 20);
    out->track = reinterpret_cast<const char*>(data + NET_TRACK_INFO_HEAD);
    return 1;
}

int net_parse_rider_info(const unsigned char* data, int length, net_rider_info_msg* out)
{
    if (!is_kind(data, length, NET_RIDER_INFO, 9))
        return 0;
    out->session = net_get_u32(data + 1);
    out->slot = net_get_u32(data + 5);
    out->text = reinterpret_cast<const char*>(data + 9);
    // The fields are filled in even when the slot is out of range, so the result has to be checked
    // before slot is used as an index.
    return out->slot < NET_SLOTS;
}

int net_parse_race_start(const unsigned char* data, int length, net_race_start_msg* out)
{
    if (!is_kind(data, length, NET_RACE_START, 9))
        return 0;
    out->session = net_get_u32(data + 1);
    uint32_t gate = net_get_u32(data + 5);
    // Everything from NET_NO_SLOT up becomes NET_NO_SLOT. Without the cap, 0xffffffff would turn
    // into a gate of -1.
    out->own_gate = static_cast<int32_t>(gate < NET_NO_SLOT ? gate : NET_NO_SLOT);
    out->text = reinterpret_cast<const char*>(data + 9);
    return 1;
}

int net_parse_clock(const unsigned char* data, int length, net_clock_msg* out)
{
    if (!is_kind(data, length, NET_CLOCK, 13))
        return 0;
    out->session = net_get_u32(data + 1);
    out->server_tick = net_get_u32(data + 5);
    out->echo = net_get_u32(data + 9);
    return 1;
}

// The count is only what the sender claims; present is how many entries really fit in the bytes
// received. With a count of 5 and room for 3, present is 3, and loops must run to present.
int net_parse_state(const unsigned char* data, int length, net_state_msg* out)
{
    if (!is_kind(data, length, NET_STATE, NET_STATE_HEAD))
        return 0;
    out->session = net_get_u32(data + 1);
    out->server_tick = net_get_u32(data + 5);
    out->echo = net_get_u32(data + 9);
    out->count = net_get_u32(data + 13);
    // The length is already known to cover the head, so the subtraction cannot go below zero. The
    // division drops an incomplete last entry.
    uint32_t room = uint32_t(length - NET_STATE_HEAD) / NET_STATE_ENTRY_BYTES;
    out->present = static_cast<int>(out->count < room ? out->count : room);
    out->entries = data + NET_STATE_HEAD;
    return 1;
}

// Does not check i, which must lie in 0..present-1. The frame is a pointer into the message, 8
// bytes into the entry, behind two 16-bit and one 32-bit number.
void net_state_entry_at(const net_state_msg* msg, int i, net_state_entry* out)
{
    const unsigned char* e = msg->entries + size_t(i) * NET_STATE_ENTRY_BYTES;
    out->slot = net_get_u16(e);
    out->ping = net_get_u16(e + 2);
    out->tick = net_get_u32(e + 4);
    out->frame = e + 8;
}

int net_parse_restart(const unsigned char* data, int length, uint32_t* session)
{
    if (!is_kind(data, length, NET_RESTART, 5))
        return 0;
    *session = net_get_u32(data + 1);
    return 1;
}

int net_parse_server_message(const unsigned char* data, int length, const char** text)
{
    if (!is_kind(data, length, NET_SERVER_MESSAGE, 1))
        return 0;
    *text = reinterpret_cast<const char*>(data + 1);
    return 1;
}

// The subtype is handed on as received, without a range check, and the payload may be empty.
int net_parse_server_reliable(const unsigned char* data, int length, net_server_reliable_msg* out)
{
    if (!is_kind(data, length, NET_RELIABLE, NET_SERVER_RELIABLE_HEAD))
        return 0;
    out->sequence = net_get_u32(data + 1);
    out->subtype = data[5];
    out->payload = data + NET_SERVER_RELIABLE_HEAD;
    out->payload_length = length - NET_SERVER_RELIABLE_HEAD;
    return 1;
}

// Five bytes, kind and sequence. The client's own ack is longer because it also names its slot and
// id.
int net_parse_ack(const unsigned char* data, int length, uint32_t* sequence)
{
    if (!is_kind(data, length, NET_ACK, 5))
        return 0;
    *sequence = net_get_u32(data + 1);
    return 1;
}

int net_build_full(unsigned char* out)
{
    out[0] = NET_FULL;
    return 1;
}

int net_build_version(unsigned char* out, uint32_t own_slot, uint32_t client_id, uint32_t version)
{
    put_head(out, NET_VERSION, own_slot, client_id);
    net_put_u32(out + 9, version);
    return 13;
}

// The text is limited to what the head leaves of NET_MAX_DATAGRAM, so the whole message never
// exceeds one datagram.
int net_build_track_info(unsigned char* out, uint32_t session, uint32_t duration, uint32_t laps, uint32_t start_tick,
                         const unsigned char digest[20], const char* track)
{
    out[0] = NET_TRACK_INFO;
    net_put_u32(out + 1, session);
    net_put_u32(out + 5, duration);
    net_put_u32(out + 9, laps);
    net_put_u32(out + 13, start_tick);
    std::memcpy(out + 17, digest, 20);
    return put_text(out, NET_TRACK_INFO_HEAD, track, NET_MAX_DATAGRAM - NET_TRACK_INFO_HEAD);
}

// In the server's messages the two numbers of put_head are not a slot and client id; here they are
// the session and the slot described.
int net_build_rider_info(unsigned char* out, uint32_t session, uint32_t slot, const char* text)
{
    put_head(out, NET_RIDER_INFO, session, slot);
    return put_text(out, 9, text, NET_MAX_DATAGRAM - 9);
}

int net_build_race_start(unsigned char* out, uint32_t session, uint32_t own_gate, const char* text)
{
    put_head(out, NET_RACE_START, session, own_gate);
    return put_text(out, 9, text, NET_MAX_DATAGRAM - 9);
}

int net_build_clock(unsigned char* out, uint32_t session, uint32_t server_tick, uint32_t echo)
{
    put_head(out, NET_CLOCK, session, server_tick);
    net_put_u32(out + 9, echo);
    return 13;
}

// Starts with a count of zero. Entries are then added by net_add_state_entry, each call being
// given the length that the one before returned.
int net_build_server_state(unsigned char* out, uint32_t session, uint32_t server_tick, uint32_t echo)
{
    put_head(out, NET_STATE, session, server_tick);
    net_put_u32(out + 9, echo);
    net_put_u32(out + 13, 0);
    return NET_STATE_HEAD;
}

// Reads and raises the count inside the message itself, so out must have been started by
// net_build_server_state. When the entry limit or the datagram is full it writes nothing and
// returns the same length, which is how a caller can tell.
int net_add_state_entry(unsigned char* out, int length, uint16_t slot, uint16_t ping, uint32_t tick,
                        const unsigned char frame[NET_FRAME_BYTES])
{
    uint32_t count = net_get_u32(out + 13);
    if (count >= uint32_t(NET_STATE_ENTRIES_MAX) || length + NET_STATE_ENTRY_BYTES > NET_MAX_DATAGRAM)
        return length;
    unsigned char* e = out + length;
    net_put_u16(e, slot);
    net_put_u16(e + 2, ping);
    net_put_u32(e + 4, tick);
    std::memcpy(e + 8, frame, NET_FRAME_BYTES);
    net_put_u32(out + 13, count + 1);
    return length + NET_STATE_ENTRY_BYTES;
}

int net_build_restart(unsigned char* out, uint32_t session)
{
    out[0] = NET_RESTART;
    net_put_u32(out + 1, session);
    return 5;
}

int net_build_server_disconnect(unsigned char* out)
{
    out[0] = NET_DISCONNECT;
    return 1;
}

int net_build_server_message(unsigned char* out, const char* text)
{
    out[0] = NET_SERVER_MESSAGE;
    return put_text(out, 1, text, NET_MAX_DATAGRAM - 1);
}

int net_build_server_reliable(unsigned char* out, uint32_t sequence, int subtype, const void* payload, int length)
{
    out[0] = NET_RELIABLE;
    net_put_u32(out + 1, sequence);
    out[5] = static_cast<unsigned char>(subtype);
    return put_bytes(out, NET_SERVER_RELIABLE_HEAD, payload, length, NET_MAX_DATAGRAM - NET_SERVER_RELIABLE_HEAD);
}

int net_build_server_ack(unsigned char* out, uint32_t sequence)
{
    out[0] = NET_ACK;
    net_put_u32(out + 1, sequence);
    return 5;
}

// Splits claimed and usable entries as net_parse_state does: a count of 0xffffffff with bytes for
// two entries gives a present of 2. Session and count are left untouched when the head is
// incomplete.
int net_parse_gate_times(const unsigned char* payload, int length, uint32_t* session, uint32_t* count, int* present)
{
    if (length < NET_GATE_TIMES_HEAD)
        return 0;
    *session = net_get_u32(payload);
    *count = net_get_u32(payload + 4);
    uint32_t room = uint32_t(length - NET_GATE_TIMES_HEAD) / NET_GATE_TIME_BYTES;
    *present = static_cast<int>(*count < room ? *count : room);
    return 1;
}

// Like net_state_entry_at it trusts i, so stay below the present count from net_parse_gate_times.
// Slot and gate index are raw values that the caller has to check.
void net_gate_time_at(const unsigned char* payload, int i, net_gate_time* out)
{
    const unsigned char* e = payload + NET_GATE_TIMES_HEAD + size_t(i) * NET_GATE_TIME_BYTES;
    out->slot = net_get_u32(e);
    out->gate_index = net_get_u32(e + 4);
    out->tick = net_get_u32(e + 8);
}

int net_build_gate_times(unsigned char* out, uint32_t session, const net_gate_time* times, int count)
{
    // Both heads are taken off because this payload travels inside a server reliable message.
    // Entries beyond the limit are left out, and the count written is the reduced one.
    const int most = (NET_MAX_DATAGRAM - NET_SERVER_RELIABLE_HEAD - NET_GATE_TIMES_HEAD) / NET_GATE_TIME_BYTES;
    if (count > most)
        count = most;
    net_put_u32(out, session);
    net_put_u32(out + 4, uint32_t(count));
    for (int i = 0; i < count; i++) {
        unsigned char* e = out + NET_GATE_TIMES_HEAD + i * NET_GATE_TIME_BYTES;
        net_put_u32(e, times[i].slot);
        net_put_u32(e + 4, times[i].gate_index);
        net_put_u32(e + 8, times[i].tick);
    }
    return NET_GATE_TIMES_HEAD + count * NET_GATE_TIME_BYTES;
}

// ---- File sending and rider info -------------------------------------------

int net_build_file_part(unsigned char* out, const void* bytes, int length)
{
    // The minus one leaves out the closing null, so the file's bytes follow directly on the dash.
    // The returned length includes these 10 characters; an empty part is the prefix alone.
    int n = static_cast<int>(sizeof NET_CMD_SENDPART) - 1;
    std::memcpy(out, NET_CMD_SENDPART, size_t(n));
    return put_bytes(out, n, bytes, length, NET_FILE_PART_MAX);
}

int net_format_namefile(char* out, int size, const char* name)
{
    // Counts the closing null: "a.trk" needs 9 + 5 + 1 = 15 bytes, so a size of 14 is refused and
    // out stays unchanged. The unbounded copies below rely on this test.
    size_t need = std::strlen(NET_CMD_NAMEFILE) + std::strlen(name) + 1;
    if (size <= 0 || need > size_t(size))
        return 0;
    std::strcpy(out, NET_CMD_NAMEFILE);
    std::strcat(out, name);
    return 1;
}

// Writes all seven fields if they fit and otherwise only the first and the last two, so a long
// description loses its middle fields first. The short form can still be cut by snprintf, but it
// is always closed with a null. A null field counts as empty.
void net_rider_info_text(char* out, int size, const char* const fields[7])
{
    if (size <= 0)
        return;
    const char* f[7];
    // The six separators of the full form, four bars and two line breaks. Seven fields of 10
    // characters make 76, and the strict comparison below then asks for a size of at least 77,
    // which leaves room for the null.
    size_t total = 6;
    for (int i = 0; i < 7; i++) {
        f[i] = fields[i] ? fields[i] : "";
        total += std::strlen(f[i]);
    }
    size_t room = size_t(size);
    if (total < room) {
        std::snprintf(out, room, "%s|%s|%s|%s|%s\n%s\n%s", f[0], f[1], f[2], f[3], f[4], f[5], f[6]);
    } else {
        std::snprintf(out, room, "%s\n%s\n%s", f[0], f[5], f[6]);
    }
}
