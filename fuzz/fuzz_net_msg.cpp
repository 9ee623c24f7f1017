// Race-server datagrams: every message reader the client and a server use,
// on one datagram as it arrives (terminated after its end, as the receive
// buffer is), with what a reader hands back then walked as the client
// would: state entries, gate times, command texts, reliable ordering.
#include "game/net/net_command.h"
#include "game/net/net_msg.h"
#include "game/net/net_reliable.h"

#include <cstring>

// seed: text:"\x02\x03\x00\x00\x00\x09\x00\x00\x00\x06\x00\x00\x00"
// seed: text:"\x04\x2c\x00\x00\x00\x00\x1e\x00\x00\x03\x00\x00\x00\xe8\x03\x00\x00\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a\x0b\x0c\x0d\x0e\x0f\x10\x11\x12\x13\x14starter"
// seed: text:"\x06\x2c\x00\x00\x00\x04\x00\x00\x00mx|red|blue|spoke|lid\n12\nBo"
// seed: text:"\x08\x2c\x00\x00\x00\x05\x00\x00\x00mx\n1\nMe"
// seed: text:"\x0a\x2c\x00\x00\x00\x28\x23\x00\x00\x1e\x23\x00\x00"
// seed: text:"\x0b\x2c\x00\x00\x00\x28\x23\x00\x00\x1e\x23\x00\x00\x02\x00\x00\x00\x04\x00\x14\x00\x24\x23\x00\x00abcdefghijklmnopqrstuvwxyz0123456789ABC"
// seed: text:"\x11\x00\x00\x00\x00\x18knockout 5 7"
// seed: text:"\x11\x01\x00\x00\x00\x15\x2c\x00\x00\x00\x01\x00\x00\x00\x04\x00\x00\x00\x02\x00\x00\x00\xbc\x02\x00\x00"
// seed: text:"\x11\x02\x00\x00\x00\x18off_course_bias 12.5"
// seed: text:"\x10Server closing"
// seed: text:"\x0e\x2d\x00\x00\x00"
// seed: text:"\x12\x03\x00\x00\x00"
// seed: text:"\x03\x03\x00\x00\x00\x09\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00mx\n1\nMe"
// seed: text:"\x07\x03\x00\x00\x00\x09\x00\x00\x00\x2c\x00\x00\x00\xa0\x00\x00\x00"

namespace {

net_reliable_in g_in;
unsigned g_sum;

void deliver(void*, const unsigned char* data, int length)
{
    net_server_reliable_msg m;
    if (!net_parse_server_reliable(data, length, &m))
        return;
    if (m.subtype == NET_R_COMMAND || m.subtype == NET_R_CHAT) {
        net_command c;
        net_parse_command(reinterpret_cast<const char*>(m.payload), &c);
        g_sum += unsigned(c.kind);
    } else if (m.subtype == NET_R_GATE) {
        uint32_t session, count;
        int present;
        if (net_parse_gate_times(m.payload, m.payload_length, &session, &count, &present)) {
            for (int i = 0; i < present; i++) {
                net_gate_time g;
                net_gate_time_at(m.payload, i, &g);
                g_sum += g.slot + g.gate_index + g.tick;
            }
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size)
{
    if (size > size_t(NET_MAX_DATAGRAM))
        return 0;  // the socket never delivers such a datagram
    unsigned char data[NET_MAX_DATAGRAM + 1];
    std::memcpy(data, bytes, size);
    data[size] = 0;
    int length = static_cast<int>(size);
    net_msg_kind_of(data, length);

    net_version_msg v;
    net_parse_version(data, length, &v);
    net_track_info_msg t;
    if (net_parse_track_info(data, length, &t))
        g_sum += unsigned(std::strlen(t.track));
    net_rider_info_msg r;
    if (net_parse_rider_info(data, length, &r))
        g_sum += unsigned(std::strlen(r.text)) + r.slot;
    net_race_start_msg s;
    if (net_parse_race_start(data, length, &s))
        g_sum += unsigned(std::strlen(s.text)) + unsigned(s.own_gate);
    net_clock_msg c;
    net_parse_clock(data, length, &c);
    net_state_msg st;
    if (net_parse_state(data, length, &st)) {
        for (int i = 0; i < st.present; i++) {
            net_state_entry e;
            net_state_entry_at(&st, i, &e);
            for (int k = 0; k < NET_FRAME_BYTES; k++)
                g_sum += e.frame[k];
        }
    }
    uint32_t u;
    net_parse_restart(data, length, &u);
    net_parse_ack(data, length, &u);
    const char* text;
    if (net_parse_server_message(data, length, &text))
        g_sum += unsigned(std::strlen(text));
    net_server_reliable_msg m;
    if (net_parse_server_reliable(data, length, &m)) {
        // Now and then a fresh connection, so both delivery and holding run.
        if (m.sequence % 97 == 0)
            net_reliable_in_reset(&g_in);
        net_reliable_accept(&g_in, m.sequence, data, length, deliver, nullptr);
    }

    net_client_msg cm;
    if (net_parse_client_msg(data, length, &cm)) {
        for (int i = 0; i < cm.body_length; i++)
            g_sum += cm.body[i];
        uint32_t session, gate, tick;
        if (cm.kind == NET_RELIABLE && cm.value2 == NET_R_GATE)
            net_parse_gate(cm.body, cm.body_length, &session, &gate, &tick);
    }
    net_command cmd;
    net_parse_command(reinterpret_cast<const char*>(data), &cmd);
    return 0;
}
