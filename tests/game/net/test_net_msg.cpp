// The race protocol on the wire: every message built and read against bytes
// written out by hand, the password proof, reliable ordering, the command
// texts, and that short or hostile datagrams are dropped.
#include "game/net/net_command.h"
#include "game/net/net_msg.h"
#include "game/net/net_reliable.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

using bytes = std::vector<unsigned char>;

// Copies the bytes out at once, after the build call in its first argument has run and given the
// length. That lets many cases share one output buffer, each keeping its own result when the next
// build overwrites it.
bytes built(int length, const unsigned char* out)
{
    return bytes(out, out + length);
}

// Little-endian u32 as four bytes, for writing the expected messages out.
#define U32(v) \
    (unsigned char)((v)&0xff), (unsigned char)(((v) >> 8) & 0xff), (unsigned char)(((v) >> 16) & 0xff), \
        (unsigned char)(((v) >> 24) & 0xff)

// Gives each position its own value, 0xa0 upwards, so a frame copied from a wrong offset or with a
// byte missing compares unequal.
bytes frame_bytes()
{
    bytes f(NET_FRAME_BYTES);
    for (int i = 0; i < NET_FRAME_BYTES; i++)
        f[size_t(i)] = static_cast<unsigned char>(0xa0 + i);
    return f;
}

// Takes the left side by value because it is the copy that grows and is returned; neither operand
// of the caller's expression changes.
bytes operator+(bytes a, const bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Adds no terminator. Expected messages therefore end at the last character of the text, which is
// how texts travel here.
bytes text_bytes(const std::string& t)
{
    return bytes(t.begin(), t.end());
}

// A received datagram as the client holds it: terminated after its end.
struct datagram {
    // One byte more than the longest datagram, so the terminator still has room behind a full one.
    // The constructor does not check the length, so callers must pass at most NET_MAX_DATAGRAM
    // bytes.
    unsigned char data[NET_MAX_DATAGRAM + 1];
    int length;
    explicit datagram(const bytes& b) : length(static_cast<int>(b.size()))
    {
        std::memcpy(data, b.data(), b.size());
        data[b.size()] = 0;
    }
};

}  // namespace

// Compares whole messages, so length, field order and byte order are checked together. The fields
// are little-endian u32 values behind a kind byte; the gate payload has no kind byte because it is
// carried inside a reliable message.
TEST(NetMsg, ClientMessagesByteForByte)
{
    unsigned char out[NET_MAX_DATAGRAM + 1];
    const bytes frame = frame_bytes();
    struct layout_case {
        const char* what;
        bytes got;
        bytes want;
    };
    // The elements of a braced list are evaluated in order, so each build and copy is finished
    // before the next case writes to out. Values such as 70000 and 0x10000 need more than 16 bits
    // and would expose a field that was narrowed.
    const layout_case cases[] = {
        {"hello without password", built(net_build_hello(out, 0), out), {0, 0, 0, 0, 0, 0, 0, 0, 0, U32(17)}},
        {"hello with password", built(net_build_hello(out, 1), out), {0, 1, 0, 0, 0, 0, 0, 0, 0, U32(17)}},
        {"client info", built(net_build_client_info(out, 3, 0x01020304, 0xdeadbeef, "bk\n7\nAl"), out),
         bytes{3, U32(3), U32(0x01020304), U32(0xdeadbeef)} + bytes(28, 0) + text_bytes("bk\n7\nAl")},
        {"track ack", built(net_build_short(out, NET_TRACK_ACK, 3, 9, 44), out), {5, U32(3), U32(9), U32(44)}},
        {"waiting", built(net_build_short(out, NET_WAITING, 3, 9, 44), out), {9, U32(3), U32(9), U32(44)}},
        {"restart", built(net_build_short(out, NET_RESTART, 3, 9, 45), out), {14, U32(3), U32(9), U32(45)}},
        {"restart request",
         built(net_build_short(out, NET_RESTART_REQUEST, 3, 9, 1), out),
         {13, U32(3), U32(9), U32(1)}},
        {"ack", built(net_build_short(out, NET_ACK, 160, 0, 0x10000), out), {18, U32(160), U32(0), U32(0x10000)}},
        {"bike ack", built(net_build_bike_ack(out, 3, 9, 44, 160), out), {7, U32(3), U32(9), U32(44), U32(160)}},
        {"disconnect", built(net_build_disconnect(out, 3, 9), out), {15, U32(3), U32(9)}},
        {"state", built(net_build_client_state(out, 3, 9, 44, 70000, 69990, frame.data()), out),
         bytes{11, U32(3), U32(9), U32(44), U32(70000), U32(69990)} + frame},
        {"reliable chat",
         built(net_build_reliable(out, 3, 9, 2, NET_R_CHAT, "hi", 2), out),
         {17, U32(3), U32(9), U32(2), 19, 'h', 'i'}},
        {"gate payload", built(net_build_gate(out, 44, 5, 1280), out), {U32(44), U32(5), U32(1280)}},
    };
    for (const layout_case& c : cases)
        EXPECT_EQ(c.got, c.want) << c.what;
}

// Cutting is silent: the builders return the shortened length, and the caller gets no other sign
// that data was lost.
TEST(NetMsg, LongTextsAndPayloadsAreCut)
{
    unsigned char out[NET_MAX_DATAGRAM + 1];
    std::vector<char> payload(500, 'p');
    // The header takes 14 bytes: the kind, three u32 fields and the subtype. A result of 480 thus
    // means that 466 of the 500 payload bytes were kept.
    EXPECT_EQ(net_build_reliable(out, 3, 9, 0, NET_R_COMMAND, payload.data(), 500), 480);
    std::string text(2000, 't');
    // The text starts at offset 41: the kind, three u32 fields and 28 zero bytes. Of the 2000
    // characters 981 remain, which makes 1022 bytes in all.
    int n = net_build_client_info(out, 3, 9, 0, text.c_str());
    EXPECT_EQ(n, 41 + 981);
    EXPECT_LE(n, 1022);
    EXPECT_EQ(net_build_server_message(out, text.c_str()), NET_MAX_DATAGRAM);
}

TEST(NetMsg, PasswordProof)
{
    // Digests of the password's bytes followed by 78 56 34 12 (client id
    // 0x12345678), from an independent RIPEMD-160: "" gives 10db62cc...,
    // "secret" gives dc6f875c...; the message carries the first four bytes
    // reversed.
    EXPECT_EQ(net_password_proof(nullptr, 0x12345678), 0u);
    // An empty password still gets a real digest, unlike a null one, which yields 0 above. The two
    // must stay distinct.
    EXPECT_EQ(net_password_proof("", 0x12345678), 0x10db62ccu);
    EXPECT_EQ(net_password_proof("secret", 0x12345678), 0xdc6f875cu);
    // The client id is part of the hashed bytes, so the same password gives another proof for an
    // id that differs by one.
    EXPECT_NE(net_password_proof("secret", 0x12345679), 0xdc6f875cu);

    unsigned char out[NET_MAX_DATAGRAM + 1];
    net_build_client_info(out, 1, 0x12345678, net_password_proof("secret", 0x12345678), "");
    // The proof sits at offset 9, after the kind byte, the slot and the client id. Little-endian
    // order turns 0xdc6f875c into 5c 87 6f dc.
    EXPECT_EQ(bytes(out + 9, out + 13), (bytes{0x5c, 0x87, 0x6f, 0xdc}));
    // The password itself is nowhere in the message.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out), 41).find("secret"), std::string::npos);
}

TEST(NetMsg, KindOfFirstByte)
{
    // The whole range 0 to 18 is passed through, including 12, which the client message reader
    // refuses further down. This function judges the number alone, not whether a reader exists for
    // it.
    for (int k = 0; k <= 18; k++) {
        unsigned char b = static_cast<unsigned char>(k);
        EXPECT_EQ(net_msg_kind_of(&b, 1), k);
    }
    // 19 is the first value past the range. 128, 200 and 255 would be negative as signed chars, so
    // the byte has to be taken as unsigned.
    const unsigned char ignored[] = {19, 200, 255, 128};
    for (unsigned char b : ignored)
        EXPECT_EQ(net_msg_kind_of(&b, 1), -1) << int(b);
    EXPECT_EQ(net_msg_kind_of(ignored, 0), -1);
}

// Each message is built and compared with handwritten bytes, and the reader then works on those
// same handwritten bytes. A mistake made alike in builder and reader can therefore not cancel
// itself out.
TEST(NetMsg, ServerMessagesBuiltAndRead)
{
    unsigned char out[NET_MAX_DATAGRAM + 1];
    unsigned char digest[20];
    for (int i = 0; i < 20; i++)
        digest[i] = static_cast<unsigned char>(i + 1);
    const bytes frame = frame_bytes();

    EXPECT_EQ(built(net_build_full(out), out), bytes{1});

    const bytes version = {2, U32(7), U32(0xabcdef01), U32(6)};
    EXPECT_EQ(built(net_build_version(out, 7, 0xabcdef01, 6), out), version);
    net_version_msg v;
    // The temporary datagram dies at the end of this statement. That is enough here because the
    // fields read afterwards are plain numbers; messages with text use a named datagram that
    // outlives the checks.
    ASSERT_EQ(net_parse_version(datagram(version).data, 13, &v), 1);
    EXPECT_EQ(v.own_slot, 7u);
    EXPECT_EQ(v.client_id, 0xabcdef01u);
    EXPECT_EQ(v.version, 6u);

    // The fixed part is 37 bytes: the kind, four u32 fields and the 20-byte digest. The track name
    // is whatever follows, with no length field of its own.
    const bytes track =
        bytes{4, U32(44), U32(7680), U32(3), U32(1000)} + bytes(digest, digest + 20) + text_bytes("starter");
    EXPECT_EQ(built(net_build_track_info(out, 44, 7680, 3, 1000, digest, "starter"), out), track);
    datagram dt(track);
    net_track_info_msg t;
    ASSERT_EQ(net_parse_track_info(dt.data, dt.length, &t), 1);
    EXPECT_EQ(t.session, 44u);
    EXPECT_EQ(t.duration, 7680u);
    EXPECT_EQ(t.laps, 3u);
    EXPECT_EQ(t.start_tick, 1000u);
    EXPECT_EQ(std::memcmp(t.digest, digest, 20), 0);
    EXPECT_STREQ(t.track, "starter");

    const bytes rider = bytes{6, U32(44), U32(12)} + text_bytes("mx|a|b|c|d\n12\nBo");
    EXPECT_EQ(built(net_build_rider_info(out, 44, 12, "mx|a|b|c|d\n12\nBo"), out), rider);
    datagram dr(rider);
    net_rider_info_msg r;
    ASSERT_EQ(net_parse_rider_info(dr.data, dr.length, &r), 1);
    EXPECT_EQ(r.session, 44u);
    EXPECT_EQ(r.slot, 12u);
    EXPECT_STREQ(r.text, "mx|a|b|c|d\n12\nBo");

    const bytes start = bytes{8, U32(44), U32(5)} + text_bytes("mx\n1\nMe");
    EXPECT_EQ(built(net_build_race_start(out, 44, 5, "mx\n1\nMe"), out), start);
    datagram ds(start);
    net_race_start_msg s;
    ASSERT_EQ(net_parse_race_start(ds.data, ds.length, &s), 1);
    EXPECT_EQ(s.session, 44u);
    EXPECT_EQ(s.own_gate, 5);
    EXPECT_STREQ(s.text, "mx\n1\nMe");

    // The tick has its top bit set, so it must come back as an unsigned 32-bit value and not be
    // sign-extended or clamped.
    const bytes clock = {10, U32(44), U32(0x80000001u), U32(300)};
    EXPECT_EQ(built(net_build_clock(out, 44, 0x80000001u, 300), out), clock);
    net_clock_msg c;
    ASSERT_EQ(net_parse_clock(datagram(clock).data, 13, &c), 1);
    EXPECT_EQ(c.session, 44u);
    EXPECT_EQ(c.server_tick, 0x80000001u);
    EXPECT_EQ(c.echo, 300u);

    // The header is 17 bytes and ends with the entry count. Each entry has a 16-bit slot, a 16-bit
    // ping, a 32-bit tick and the frame, so 0x1234 appears as 34 12.
    const bytes state = bytes{11, U32(44), U32(9000), U32(8990), U32(2)} + bytes{4, 0, 20, 0, U32(8996)} + frame +
                        bytes{159, 0, 0x34, 0x12, U32(8999)} + frame;
    // The length is threaded through the calls: the header returns 17, and each added entry takes
    // the current length and returns the new one. Adding also raises the count in the header,
    // which is why no total is passed here.
    int n = net_build_server_state(out, 44, 9000, 8990);
    n = net_add_state_entry(out, n, 4, 20, 8996, frame.data());
    n = net_add_state_entry(out, n, 159, 0x1234, 8999, frame.data());
    EXPECT_EQ(built(n, out), state);
    datagram dst(state);
    net_state_msg st;
    ASSERT_EQ(net_parse_state(dst.data, dst.length, &st), 1);
    EXPECT_EQ(st.session, 44u);
    EXPECT_EQ(st.server_tick, 9000u);
    EXPECT_EQ(st.echo, 8990u);
    EXPECT_EQ(st.count, 2u);
    // count is what the message claims, present is how many entries the datagram really holds.
    // Loops over the entries must be bounded by present.
    ASSERT_EQ(st.present, 2);
    net_state_entry e;
    net_state_entry_at(&st, 1, &e);
    EXPECT_EQ(e.slot, 159u);
    EXPECT_EQ(e.ping, 0x1234u);
    EXPECT_EQ(e.tick, 8999u);
    EXPECT_EQ(bytes(e.frame, e.frame + NET_FRAME_BYTES), frame);

    // Kind 14 goes both ways with different layouts: 5 bytes from the server, 13 from a client.
    // State, disconnect, reliable and ack messages differ by direction too, so the reader must be
    // chosen by who sent the datagram.
    const bytes restart = {14, U32(45)};
    EXPECT_EQ(built(net_build_restart(out, 45), out), restart);
    uint32_t session = 0;
    ASSERT_EQ(net_parse_restart(datagram(restart).data, 5, &session), 1);
    EXPECT_EQ(session, 45u);

    EXPECT_EQ(built(net_build_server_disconnect(out), out), bytes{15});

    // The hex escape stops at the S, which is not a hex digit, and gives the kind byte 16. The
    // percent signs must arrive unchanged: the text is data and is not to be used as a format.
    const bytes message = text_bytes("\x10Server closing %s%n");
    EXPECT_EQ(built(net_build_server_message(out, "Server closing %s%n"), out), message);
    datagram dm(message);
    const char* text = nullptr;
    ASSERT_EQ(net_parse_server_message(dm.data, dm.length, &text), 1);
    EXPECT_STREQ(text, "Server closing %s%n");

    // The server's reliable header is 6 bytes: the kind, the sequence and a one-byte subtype. It
    // lacks the slot and client id that the client's form carries.
    const bytes reliable = bytes{17, U32(3), 24} + text_bytes("no_arcade");
    EXPECT_EQ(built(net_build_server_reliable(out, 3, NET_R_COMMAND, "no_arcade", 9), out), reliable);
    datagram drl(reliable);
    net_server_reliable_msg rl;
    ASSERT_EQ(net_parse_server_reliable(drl.data, drl.length, &rl), 1);
    EXPECT_EQ(rl.sequence, 3u);
    EXPECT_EQ(rl.subtype, NET_R_COMMAND);
    EXPECT_EQ(rl.payload_length, 9);
    EXPECT_STREQ(reinterpret_cast<const char*>(rl.payload), "no_arcade");

    const bytes ack = {18, U32(3)};
    EXPECT_EQ(built(net_build_server_ack(out, 3), out), ack);
    uint32_t sequence = 0;
    ASSERT_EQ(net_parse_ack(datagram(ack).data, 5, &sequence), 1);
    EXPECT_EQ(sequence, 3u);

    // These bytes have no kind byte: they start with the session and the count, followed by 12
    // bytes for each time. A gate index of 0xffffffff is passed through unchanged.
    const net_gate_time times[] = {{4, 2, 700}, {200, 0xffffffffu, 9}};
    const bytes gates = {U32(44), U32(2), U32(4), U32(2), U32(700), U32(200), U32(0xffffffffu), U32(9)};
    EXPECT_EQ(built(net_build_gate_times(out, 44, times, 2), out), gates);
    uint32_t count = 0;
    int present = 0;
    ASSERT_EQ(net_parse_gate_times(gates.data(), int(gates.size()), &session, &count, &present), 1);
    EXPECT_EQ(session, 44u);
    EXPECT_EQ(present, 2);
    net_gate_time g;
    net_gate_time_at(gates.data(), 1, &g);
    EXPECT_EQ(g.slot, 200u);
    EXPECT_EQ(g.gate_index, 0xffffffffu);
    EXPECT_EQ(g.tick, 9u);
}

// One reader serves all client kinds and fills shared fields, so the meaning of value, value2 and
// value3 depends on kind. In the nested calls the builder runs first and fills out, and its result
// is the length to read.
TEST(NetMsg, ClientMessagesRead)
{
    unsigned char out[NET_MAX_DATAGRAM + 1];
    const bytes frame = frame_bytes();
    net_client_msg m;

    // A hello carries no slot, so the reader reports NET_NO_SLOT. Here value holds the password
    // flag.
    ASSERT_EQ(net_parse_client_msg(out, net_build_hello(out, 1), &m), 1);
    EXPECT_EQ(m.kind, NET_HELLO);
    EXPECT_EQ(m.value, 1u);
    EXPECT_EQ(m.own_slot, NET_NO_SLOT);

    // Slot 160 is accepted from a client, although the version message refuses it as an assigned
    // slot. In this kind value is the password proof, and the body is the text behind the 41 fixed
    // bytes.
    ASSERT_EQ(net_parse_client_msg(out, net_build_client_info(out, 160, 0, 77, "mx\n1\nMe"), &m), 1);
    EXPECT_EQ(m.kind, NET_CLIENT_INFO);
    EXPECT_EQ(m.value, 77u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(m.body), size_t(m.body_length)), "mx\n1\nMe");

    ASSERT_EQ(net_parse_client_msg(out, net_build_bike_ack(out, 3, 9, 44, 7), &m), 1);
    EXPECT_EQ(m.kind, NET_BIKE_ACK);
    EXPECT_EQ(m.own_slot, 3u);
    EXPECT_EQ(m.client_id, 9u);
    EXPECT_EQ(m.value, 44u);
    EXPECT_EQ(m.value2, 7u);

    // For a state, value is the session, value2 the client's tick and value3 the echoed tick; the
    // frame is the body.
    ASSERT_EQ(net_parse_client_msg(out, net_build_client_state(out, 3, 9, 44, 100, 96, frame.data()), &m), 1);
    EXPECT_EQ(m.kind, NET_STATE);
    EXPECT_EQ(m.value2, 100u);
    EXPECT_EQ(m.value3, 96u);
    EXPECT_EQ(bytes(m.body, m.body + m.body_length), frame);

    unsigned char gate[NET_GATE_BYTES];
    net_build_gate(gate, 44, 5, 1280);
    // Two layers are read in turn: the outer message yields the sequence in value and the subtype
    // in value2, and its 12-byte body then goes to the gate reader. The subtype has to be checked
    // before the body is interpreted.
    ASSERT_EQ(net_parse_client_msg(out, net_build_reliable(out, 3, 9, 8, NET_R_GATE, gate, 12), &m), 1);
    EXPECT_EQ(m.kind, NET_RELIABLE);
    EXPECT_EQ(m.value, 8u);
    EXPECT_EQ(m.value2, uint32_t(NET_R_GATE));
    uint32_t session, index, tick;
    ASSERT_EQ(net_parse_gate(m.body, m.body_length, &session, &index, &tick), 1);
    EXPECT_EQ(index, 5u);
    EXPECT_EQ(tick, 1280u);

    ASSERT_EQ(net_parse_client_msg(out, net_build_short(out, NET_ACK, 3, 9, 12), &m), 1);
    EXPECT_EQ(m.kind, NET_ACK);
    EXPECT_EQ(m.value, 12u);

    // A client claiming a slot beyond the riders' is not read.
    EXPECT_EQ(net_parse_client_msg(out, net_build_disconnect(out, 161, 9), &m), 0);
}

TEST(NetMsg, ShortMessagesOfEveryKindAreDropped)
{
    // Every kind one byte short of its fixed fields (the longest datagram
    // that must still be refused), and the shortest one that is read.
    unsigned char data[NET_MAX_DATAGRAM + 1];
    // Zeros keep the slot fields in range and the counts empty, so a refusal below can come only
    // from the length or the kind byte.
    std::memset(data, 0, sizeof data);
    struct short_case {
        int kind;
        int fixed;
        // The readers take different result types, so each is wrapped in a lambda with its own
        // local result. The table can then treat them all as a function of data and length.
        std::function<int(const unsigned char*, int)> parse;
    };
    const short_case server[] = {
        {NET_VERSION, 13,
         [](const unsigned char* d, int n) {
             net_version_msg m;
             return net_parse_version(d, n, &m);
         }},
        {NET_TRACK_INFO, 37,
         [](const unsigned char* d, int n) {
             net_track_info_msg m;
             return net_parse_track_info(d, n, &m);
         }},
        {NET_RIDER_INFO, 9,
         [](const unsigned char* d, int n) {
             net_rider_info_msg m;
             return net_parse_rider_info(d, n, &m);
         }},
        {NET_RACE_START, 9,
         [](const unsigned char* d, int n) {
             net_race_start_msg m;
             return net_parse_race_start(d, n, &m);
         }},
        {NET_CLOCK, 13,
         [](const unsigned char* d, int n) {
             net_clock_msg m;
             return net_parse_clock(d, n, &m);
         }},
        {NET_STATE, 17,
         [](const unsigned char* d, int n) {
             net_state_msg m;
             return net_parse_state(d, n, &m);
         }},
        {NET_RESTART, 5,
         [](const unsigned char* d, int n) {
             uint32_t u;
             return net_parse_restart(d, n, &u);
         }},
        {NET_SERVER_MESSAGE, 1,
         [](const unsigned char* d, int n) {
             const char* t;
             return net_parse_server_message(d, n, &t);
         }},
        {NET_RELIABLE, 6,
         [](const unsigned char* d, int n) {
             net_server_reliable_msg m;
             return net_parse_server_reliable(d, n, &m);
         }},
        {NET_ACK, 5,
         [](const unsigned char* d, int n) {
             uint32_t u;
             return net_parse_ack(d, n, &u);
         }},
    };
    for (const short_case& k : server) {
        data[0] = static_cast<unsigned char>(k.kind);
        EXPECT_EQ(k.parse(data, k.fixed - 1), 0) << "kind " << k.kind;
        EXPECT_EQ(k.parse(data, k.fixed), 1) << "kind " << k.kind;
        // The wrong kind is never read as this one.
        data[0] = static_cast<unsigned char>(k.kind == NET_ACK ? NET_FULL : NET_ACK);
        // The length is the largest allowed, so the refusal must come from the kind byte. The ack
        // row needs another wrong kind, since NET_ACK is its own.
        EXPECT_EQ(k.parse(data, NET_MAX_DATAGRAM), 0) << "kind " << k.kind;
    }
    // These sizes belong to the client's layouts. A state needs 60 bytes here, 21 of fields and a
    // 39-byte frame, against 17 for the server's header with no entries.
    const int client[][2] = {{NET_HELLO, 13},           {NET_CLIENT_INFO, 41}, {NET_TRACK_ACK, 13},
                             {NET_BIKE_ACK, 17},        {NET_WAITING, 13},     {NET_STATE, 60},
                             {NET_RESTART_REQUEST, 13}, {NET_RESTART, 13},     {NET_DISCONNECT, 9},
                             {NET_RELIABLE, 14},        {NET_ACK, 13}};
    net_client_msg m;
    for (const auto& k : client) {
        data[0] = static_cast<unsigned char>(k[0]);
        EXPECT_EQ(net_parse_client_msg(data, k[1] - 1, &m), 0) << "kind " << k[0];
        EXPECT_EQ(net_parse_client_msg(data, k[1], &m), 1) << "kind " << k[0];
    }
    // Kinds a client never sends.
    const int server_only[] = {
        NET_FULL, NET_VERSION, NET_TRACK_INFO, NET_RIDER_INFO, NET_RACE_START, NET_CLOCK, NET_SERVER_MESSAGE, 12, 19};
    // Again the full length is given, so only the kind can cause the refusal. The value 12 passes
    // net_msg_kind_of but is not a client message.
    for (int k : server_only) {
        data[0] = static_cast<unsigned char>(k);
        EXPECT_EQ(net_parse_client_msg(data, NET_MAX_DATAGRAM, &m), 0) << "kind " << k;
    }
    uint32_t session, count, u;
    int present;
    // Both payloads lack a kind byte, so length is the only test: the gate times need 8 bytes for
    // session and count, and a single gate needs 12.
    EXPECT_EQ(net_parse_gate_times(data, 7, &session, &count, &present), 0);
    EXPECT_EQ(net_parse_gate(data, 11, &session, &count, &u), 0);
}

TEST(NetMsg, FieldsOutOfRange)
{
    unsigned char out[NET_MAX_DATAGRAM + 1];
    net_version_msg v;
    // 159 is the highest slot a server may assign. Anything above it makes the whole message
    // unread instead of being clamped.
    EXPECT_EQ(net_parse_version(out, net_build_version(out, 159, 1, 6), &v), 1);
    EXPECT_EQ(net_parse_version(out, net_build_version(out, 160, 1, 6), &v), 0);
    EXPECT_EQ(net_parse_version(out, net_build_version(out, 0xffffffffu, 1, 6), &v), 0);
    // A version is read whole: the right low byte is not enough.
    ASSERT_EQ(net_parse_version(out, net_build_version(out, 1, 1, 0x106), &v), 1);
    EXPECT_NE(v.version, NET_PROTOCOL_VERSION);

    net_rider_info_msg r;
    EXPECT_EQ(net_parse_rider_info(out, net_build_rider_info(out, 1, 160, "x"), &r), 0);
    // As a signed number 0x80000000 would be negative and pass a plain "below 160" test, so the
    // slot must be compared unsigned.
    EXPECT_EQ(net_parse_rider_info(out, net_build_rider_info(out, 1, 0x80000000u, "x"), &r), 0);

    net_race_start_msg s;
    // Unlike a slot, a gate out of range does not make the message unread. Values from 160 up all
    // become 160, so 0xffffffff must not turn into -1.
    const uint32_t gates[][2] = {{0, 0}, {159, 159}, {160, 160}, {161, 160}, {0x80000000u, 160}, {0xffffffffu, 160}};
    for (const auto& g : gates) {
        ASSERT_EQ(net_parse_race_start(out, net_build_race_start(out, 1, g[0], ""), &s), 1);
        EXPECT_EQ(s.own_gate, int32_t(g[1])) << g[0];
    }

    // Counts beyond the datagram: only the entries it holds.
    unsigned char frame[NET_FRAME_BYTES] = {};
    int n = net_build_server_state(out, 1, 2, 0);
    n = net_add_state_entry(out, n, 1, 0, 5, frame);
    // Overwrites the count at offset 13, behind the kind byte and three u32 fields, with a number
    // the datagram cannot hold.
    net_put_u32(out + 13, 0xffffffffu);
    net_state_msg st;
    // The length is one byte short of a second entry: 64 + 46 - 17 leaves 93 bytes, and 93 / 47
    // gives one whole entry.
    ASSERT_EQ(net_parse_state(out, n + 46, &st), 1);
    EXPECT_EQ(st.present, 1);
    EXPECT_LT(uint32_t(st.present), st.count);
    ASSERT_EQ(net_parse_state(out, 17, &st), 1);
    EXPECT_EQ(st.present, 0);

    // A state message never takes more entries than fit a datagram.
    n = net_build_server_state(out, 1, 2, 0);
    // Once the next entry would not fit, the length comes back unchanged and the count stays put.
    // 21 entries make 1004 bytes, so the last nine calls add nothing.
    for (int i = 0; i < 30; i++)
        n = net_add_state_entry(out, n, 1, 0, 5, frame);
    EXPECT_EQ(n, 17 + 21 * 47);
    EXPECT_EQ(net_get_u32(out + 13), 21u);

    unsigned char payload[40] = {};
    net_put_u32(payload + 4, 0x7fffffffu);
    uint32_t session, count;
    int present;
    // After the 8-byte header 29 bytes remain: two entries of 12 and 5 spare bytes, which are
    // ignored. The claimed count times 12 would overflow 32 bits, so it cannot be relied on for a
    // size check.
    ASSERT_EQ(net_parse_gate_times(payload, 8 + 12 * 2 + 5, &session, &count, &present), 1);
    EXPECT_EQ(present, 2);
}

namespace {

struct delivered {
    std::vector<std::string> texts;
};

// Receives the pointer given last to net_reliable_accept as user, and copies the bytes, so the
// texts do not depend on the receiver's buffers after the callback returns.
void collect(void* user, const unsigned char* data, int length)
{
    static_cast<delivered*>(user)->texts.emplace_back(reinterpret_cast<const char*>(data), size_t(length));
}

}  // namespace

TEST(NetMsg, ReliableMessagesInOrderOnce)
{
    static net_reliable_in in;
    net_reliable_in_reset(&in);
    delivered got;
    // The result is the number of messages delivered by this call, which can be 0 for a held or
    // repeated one and more than 1 when a gap closes.
    auto take = [&](uint32_t q, const std::string& t) {
        return net_reliable_accept(&in, q, reinterpret_cast<const unsigned char*>(t.data()), int(t.size()), collect,
                                   &got);
    };
    EXPECT_EQ(take(0, "zero"), 1);
    EXPECT_EQ(take(2, "two"), 0);
    EXPECT_EQ(take(2, "two again"), 0);
    // Number 1 fills the gap, so it and the held number 2 are delivered in the same call. The
    // first copy of 2 wins: "two again" never appears.
    EXPECT_EQ(take(1, "one"), 2);
    EXPECT_EQ(take(1, "one again"), 0);
    EXPECT_EQ(take(0, "zero again"), 0);
    EXPECT_EQ(got.texts, (std::vector<std::string>{"zero", "one", "two"}));
    EXPECT_EQ(in.expected, 3u);

    // Numbers far ahead, and one past 2^32 - 16, are held, never delivered
    // out of turn; the run goes on.
    for (uint32_t q = 4; q < 100000; q += 7)
        take(q, "far");
    // Runs 16 times and stops when q wraps from 0xffffffff to 0.
    for (uint32_t q = 0xfffffff0u; q != 0; q++)
        take(q, "wrapped");
    EXPECT_LE(in.held_bytes, NET_HOLD_BUDGET);
    got.texts.clear();
    EXPECT_EQ(take(3, "three"), 2);
    EXPECT_EQ(got.texts, (std::vector<std::string>{"three", "far"}));  // 4 was held, 5 never came
    EXPECT_EQ(in.expected, 5u);
}

TEST(NetMsg, ABurstOfEarlyReliableMessagesIsHeldWholeWithinTheBudget)
{
    static net_reliable_in in;
    net_reliable_in_reset(&in);
    delivered got;
    std::string big(NET_MAX_DATAGRAM, 'x');
    auto take = [&](uint32_t q, const std::string& t) {
        return net_reliable_accept(&in, q, reinterpret_cast<const unsigned char*>(t.data()), int(t.size()), collect,
                                   &got);
    };
    // Replaces as many leading x's as the number has digits. Every message stays at the full size
    // but has its own content, so a mix-up in order would show.
    auto numbered = [&](uint32_t q) { return std::to_string(q) + big.substr(std::to_string(q).size()); };

    // 2000 of the largest messages ahead of a missing one, then the gap.
    for (uint32_t q = 1; q <= 2000; q++)
        EXPECT_EQ(take(q, numbered(q)), 0);
    EXPECT_EQ(in.refused, 0u);
    EXPECT_EQ(in.held.size(), 2000u);
    EXPECT_EQ(take(0, numbered(0)), 2001);
    ASSERT_EQ(got.texts.size(), 2001u);
    for (uint32_t q = 0; q <= 2000; q++)
        EXPECT_EQ(got.texts[q], numbered(q)) << q;
    EXPECT_EQ(in.expected, 2001u);
    EXPECT_EQ(in.held_bytes, 0u) << "the budget is free again";

    // Past the budget a message is refused and counted; what was held is
    // still delivered in order, tiny messages pay their bookkeeping too.
    got.texts.clear();
    // Number 2001 is left out on purpose. It is the one expected next, so everything from 2002 on
    // has to be held.
    uint32_t q = 2002;
    while (in.refused == 0)
        take(q++, "y");
    // q was already advanced past the refused message, hence the minus one.
    uint32_t refused_at = q - 1;
    EXPECT_GT(refused_at - 2002, 10000u);
    EXPECT_LE(in.held_bytes, NET_HOLD_BUDGET);
    take(q++, "z");
    EXPECT_EQ(in.refused, 2u);
    // The call delivers 2001 itself and the held run from 2002 to refused_at - 1, which together
    // make refused_at - 2001 messages.
    EXPECT_EQ(take(2001, "gap"), int(refused_at - 2001));
    // A refused message is not skipped: its number becomes the next expected one, and delivery
    // waits there until it is sent again.
    EXPECT_EQ(in.expected, refused_at);
    EXPECT_EQ(got.texts.size(), size_t(refused_at - 2001));
    net_reliable_in_reset(&in);
    EXPECT_EQ(in.refused, 0u);
    EXPECT_TRUE(in.held.empty());
}

TEST(NetMsg, ServerCommands)
{
    struct command_case {
        const char* text;
        int kind;
        float value;
    };
    // Matching differs by command. no_arcade tolerates no blank on either side, while senddenied
    // is matched as a word, with leading blanks and further words allowed. The off_course commands
    // need a finite number straight after the name, with or without a blank, and ignore what
    // follows it; 0x1p3 is 8, and 1e99 is refused because it does not fit a float.
    const command_case cases[] = {
        {"no_arcade", NET_CMD_NO_ARCADE, 0},
        {" no_arcade", NET_CMD_NONE, 0},
        {"no_arcade ", NET_CMD_NONE, 0},
        {"off_course_bias 12.5", NET_CMD_OFF_COURSE_BIAS, 12.5f},
        {"off_course_bias   -3", NET_CMD_OFF_COURSE_BIAS, -3.0f},
        {"off_course_bias2.5e1", NET_CMD_OFF_COURSE_BIAS, 25.0f},
        {"off_course_bias nan", NET_CMD_NONE, 0},
        {"off_course_bias inf", NET_CMD_NONE, 0},
        {"off_course_bias 1e99", NET_CMD_NONE, 0},
        {"off_course_bias", NET_CMD_NONE, 0},
        {"off_course_scale 2", NET_CMD_OFF_COURSE_SCALE, 2.0f},
        {"off_course_scale .5x", NET_CMD_OFF_COURSE_SCALE, 0.5f},
        {"off_course_scale 0x1p3", NET_CMD_OFF_COURSE_SCALE, 8.0f},
        {"off_course_scale -nan", NET_CMD_NONE, 0},
        {"sendready", NET_CMD_SEND_READY, 0},
        {" sendready", NET_CMD_NONE, 0},
        {"senddenied", NET_CMD_SEND_DENIED, 0},
        {" senddenied now", NET_CMD_SEND_DENIED, 0},
        {"senddeniedx", NET_CMD_NONE, 0},
        {"%s%s%n", NET_CMD_NONE, 0},
        {"", NET_CMD_NONE, 0},
    };
    for (const command_case& c : cases) {
        net_command cmd;
        EXPECT_EQ(net_parse_command(c.text, &cmd), c.kind) << c.text;
        // The other commands carry no number, so the 0 in their rows is a filler and is not
        // compared.
        if (c.kind == NET_CMD_OFF_COURSE_BIAS || c.kind == NET_CMD_OFF_COURSE_SCALE) {
            EXPECT_EQ(cmd.value, c.value) << c.text;
        }
    }
}

TEST(NetMsg, KnockoutTable)
{
    struct knockout_case {
        const char* text;
        int kind;
        int32_t first, second, last;
    };
    // The table has 16 places, and the last number read fills the rest: "5 7" gives 5 and then
    // fifteen times 7. Reading stops at the first word that is no number, a 17th number is
    // dropped, and no numbers at all give zeros. Oversized values are clamped, at the top to
    // INT32_MAX - 512 and not to INT32_MAX.
    const knockout_case cases[] = {
        {"knockout 5 7", NET_CMD_KNOCKOUT, 5, 7, 7},
        {"knockout", NET_CMD_KNOCKOUT, 0, 0, 0},
        {"  knockout\t-4", NET_CMD_KNOCKOUT, -4, -4, -4},
        {"knockoutx 5", NET_CMD_NONE, 0, 0, 0},
        {"knockout 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17", NET_CMD_KNOCKOUT, 1, 2, 16},
        {"knockout 3 x 9", NET_CMD_KNOCKOUT, 3, 3, 3},
        {"knockout 99999999999 -99999999999", NET_CMD_KNOCKOUT, INT32_MAX - 512, INT32_MIN, INT32_MIN},
    };
    for (const knockout_case& c : cases) {
        net_command cmd;
        ASSERT_EQ(net_parse_command(c.text, &cmd), c.kind) << c.text;
        if (c.kind != NET_CMD_KNOCKOUT)
            continue;
        EXPECT_EQ(cmd.knockout[0], c.first) << c.text;
        EXPECT_EQ(cmd.knockout[1], c.second) << c.text;
        EXPECT_EQ(cmd.knockout[15], c.last) << c.text;
    }
}

TEST(NetMsg, FileSendingTexts)
{
    // A 600-byte file goes out as parts of 256, 256 and 88 bytes, each behind
    // "sendpart -", and ends with the name.
    std::vector<unsigned char> file(600);
    for (size_t i = 0; i < file.size(); i++)
        file[i] = static_cast<unsigned char>(i * 7);
    unsigned char part[NET_MAX_DATAGRAM + 1];
    std::vector<int> lengths;
    bytes joined;
    for (size_t at = 0; at < file.size(); at += NET_FILE_PART_MAX) {
        // Passes all that is left of the file, 600, 344 and then 88 bytes; the builder itself cuts
        // a part to NET_FILE_PART_MAX.
        int n = net_build_file_part(part, file.data() + at, int(file.size() - at));
        lengths.push_back(n - 10);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(part), 10), "sendpart -");
        joined.insert(joined.end(), part + 10, part + n);
    }
    EXPECT_EQ(lengths, (std::vector<int>{256, 256, 88}));
    EXPECT_EQ(joined, bytes(file.begin(), file.end()));

    char name[64];
    ASSERT_EQ(net_format_namefile(name, sizeof name, "lap_1.txt"), 1);
    EXPECT_STREQ(name, "namefile lap_1.txt");
    // "namefile lap_1.txt" has 18 characters and needs 19 bytes with its terminator, so a size of
    // 18 is refused instead of cutting the name.
    EXPECT_EQ(net_format_namefile(name, 18, "lap_1.txt"), 0);
    EXPECT_STREQ(NET_CMD_SENDFILE, "sendfile");

    // Parts travel as reliable commands, within the payload limit.
    unsigned char out[NET_MAX_DATAGRAM + 1];
    // Only the length counts here. The 10-byte prefix and 256 bytes of data stay below the
    // 466-byte payload limit, so nothing is cut and the 14-byte header is simply added.
    EXPECT_EQ(net_build_reliable(out, 1, 2, 3, NET_R_COMMAND, part, 10 + 256), 14 + 266);
}

TEST(NetMsg, RiderInfoText)
{
    const char* fields[7] = {"mx250", "red", "blue", "spoke", "lid", "12", "Bo"};
    // Room for 981 characters and the terminator, the same text length at which
    // net_build_client_info cuts.
    char out[982];
    net_rider_info_text(out, sizeof out, fields);
    EXPECT_STREQ(out, "mx250|red|blue|spoke|lid\n12\nBo");
    // 24 characters of fields + 6 separators: a size of 30 no longer holds
    // the full form with its terminator.
    net_rider_info_text(out, 31, fields);
    EXPECT_STREQ(out, "mx250|red|blue|spoke|lid\n12\nBo");
    // When the full form does not fit, the four middle fields are dropped together with their
    // separators. The number and name survive, and no field is cut in half.
    net_rider_info_text(out, 30, fields);
    EXPECT_STREQ(out, "mx250\n12\nBo");
    // Null and empty fields both become empty text but keep their separators, so the position of
    // each field stays the same. The "%s" must come out as written.
    const char* empty[7] = {"mx", nullptr, "", nullptr, nullptr, "", "%s"};
    net_rider_info_text(out, sizeof out, empty);
    EXPECT_STREQ(out, "mx||||\n\n%s");
}
