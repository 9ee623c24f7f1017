// A small race server for the tests and the race_server program: one UDP
// socket on 127.0.0.1 with a port the system picks, speaking the race
// protocol through the game's own message builders and parsers. It hands
// out a slot and an id, checks the password proof, sends the track, the
// other riders' descriptions and the race start, answers with its clock,
// relays frames of its own made-up riders, acks and resends reliable
// messages (and can flood the client with reliable messages sent ahead of
// one held back), and records everything the client sent so a test can
// look.
// With `answer` off it only records: the test then speaks for it.
#pragma once

#include "game/net/net_msg.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <deque>
#include <map>
#include <string>
#include <utility>
#include <vector>

struct race_server_msg {
    net_client_msg m;
    std::vector<unsigned char> bytes;  // the whole datagram (m.body points into it)
};

struct race_server {
    int fd = -1;
    uint16_t port = 0;
    sockaddr_in client = {};
    bool have_client = false;

    // What it tells the client.
    bool answer = true;
    bool ack = true;  // off: the client's reliable messages are taken but never acked
    bool full = false;
    uint32_t slot = 3;
    uint32_t client_id = 9;
    uint32_t version = NET_PROTOCOL_VERSION;
    const char* password = nullptr;  // null: any proof will do
    uint32_t session = 44;
    uint32_t duration = 0;
    uint32_t laps = 3;
    uint32_t start_tick = 1000;
    std::string track = "starter";
    unsigned char digest[20] = {};
    std::vector<std::pair<uint32_t, std::string>> riders;  // slot, rider-info text
    uint32_t own_gate = 0;
    std::string own_text = "crf450(2013)\n7\nMe";
    uint32_t tick = 0;  // its clock, advanced by step()
    // Its riders' frames, relayed in every state message while racing.
    std::vector<uint32_t> relayed;
    unsigned char frame[NET_FRAME_BYTES] = {};

    // A ghost in slot ghost_slot (160 = none): the client's own frames and
    // gate times played back ghost_delay ticks late, a rider to race. Its
    // frames keep their own ticks, so to the client they are old news: a
    // ghost never touches the rider whose ride it is.
    uint32_t ghost_slot = NET_NO_SLOT;
    uint32_t ghost_delay = 3 * 128;
    struct ghost_frame {
        uint32_t due;
        uint32_t stamp;  // the client's race tick of the frame
        unsigned char frame[NET_FRAME_BYTES];
    };
    std::deque<ghost_frame> ghost_frames;
    std::deque<net_gate_time> ghost_gates;  // tick: when it is due, and the passage's tick
    unsigned char ghost_now[NET_FRAME_BYTES] = {};
    uint32_t ghost_stamp = 0;
    bool ghost_seen = false;

    // What it saw (record off: only what the protocol needs).
    bool record = true;
    std::vector<race_server_msg> got;
    std::vector<std::pair<int, std::string>> reliable_in;  // delivered in order: subtype, payload
    uint32_t expected_in = 0;
    uint32_t last_echo = 0;
    bool racing = false;

    // Its own reliable messages, the head resent until acked.
    struct pending {
        uint32_t sequence;
        std::vector<unsigned char> bytes;
    };
    std::deque<pending> out;
    uint32_t next_sequence = 0;

    // The flood case: reliable messages numbered past one held back (the
    // gap), paced at flood_rate a step and each resent until acked; the gap
    // goes, as the head of `out`, once all of them are acked.
    struct early_msg {
        std::vector<unsigned char> bytes;
        uint32_t sent_at;  // tick of the last send
        bool sent;
    };
    std::map<uint32_t, early_msg> early;
    bool gap_held = false;
    int flood_rate = 32;

    bool open(uint16_t want_port = 0)
    {
        fd = socket(AF_INET, SOCK_DGRAM, 0);
        if (fd < 0)
            return false;
        sockaddr_in a = {};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(want_port);
        if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0)
            return false;
        socklen_t n = sizeof a;
        getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n);
        port = ntohs(a.sin_port);
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
        return true;
    }
    void close()
    {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
    ~race_server() { close(); }

    std::string host() const { return "127.0.0.1:" + std::to_string(port); }

    void send(const unsigned char* bytes, int length)
    {
        if (have_client)
            sendto(fd, bytes, size_t(length), 0, reinterpret_cast<const sockaddr*>(&client), sizeof client);
    }
    void send(const std::vector<unsigned char>& bytes) { send(bytes.data(), int(bytes.size())); }

    void send_reliable_numbered(uint32_t sequence, int subtype, const void* payload, int length)
    {
        unsigned char b[NET_MAX_DATAGRAM + 1];
        send(b, net_build_server_reliable(b, sequence, subtype, payload, length));
    }
    // Queued in order; the head goes now and again at every step until acked.
    void send_reliable(int subtype, const void* payload, int length)
    {
        unsigned char b[NET_MAX_DATAGRAM + 1];
        int n = net_build_server_reliable(b, next_sequence, subtype, payload, length);
        out.push_back({next_sequence++, std::vector<unsigned char>(b, b + n)});
        if (out.size() == 1 && !gap_held)
            send(out.front().bytes);
    }
    void send_command(const std::string& text) { send_reliable(NET_R_COMMAND, text.data(), int(text.size())); }
    void send_chat(const std::string& text) { send_reliable(NET_R_CHAT, text.data(), int(text.size())); }

    // The gap's message, then `texts` as chat lines numbered after it and
    // sent before it. Reliable messages queued later follow the gap.
    void flood(const std::string& gap_text, const std::vector<std::string>& texts)
    {
        unsigned char b[NET_MAX_DATAGRAM + 1];
        int n = net_build_server_reliable(b, next_sequence, NET_R_CHAT, gap_text.data(), int(gap_text.size()));
        out.push_back({next_sequence++, std::vector<unsigned char>(b, b + n)});
        gap_held = true;
        for (const std::string& t : texts) {
            n = net_build_server_reliable(b, next_sequence, NET_R_CHAT, t.data(), int(t.size()));
            early[next_sequence++] = {std::vector<unsigned char>(b, b + n), 0, false};
        }
    }

    void send_track_info()
    {
        unsigned char b[NET_MAX_DATAGRAM + 1];
        send(b, net_build_track_info(b, session, duration, laps, start_tick, digest, track.c_str()));
    }
    void send_race_start()
    {
        unsigned char b[NET_MAX_DATAGRAM + 1];
        send(b, net_build_race_start(b, session, own_gate, own_text.c_str()));
    }
    void send_rider_info(uint32_t s, const std::string& text)
    {
        unsigned char b[NET_MAX_DATAGRAM + 1];
        send(b, net_build_rider_info(b, session, s, text.c_str()));
    }
    void send_clock(uint32_t echo)
    {
        unsigned char b[NET_MAX_DATAGRAM + 1];
        send(b, net_build_clock(b, session, tick, echo));
    }
    void send_state(uint32_t echo)
    {
        unsigned char b[NET_MAX_DATAGRAM + 1];
        int n = net_build_server_state(b, session, tick, echo);
        for (uint32_t s : relayed)
            n = net_add_state_entry(b, n, uint16_t(s), 12, tick, frame);
        while (!ghost_frames.empty() && ghost_frames.front().due <= tick) {
            std::memcpy(ghost_now, ghost_frames.front().frame, NET_FRAME_BYTES);
            ghost_stamp = ghost_frames.front().stamp;
            ghost_frames.pop_front();
            ghost_seen = true;
        }
        if (ghost_slot < NET_NO_SLOT && ghost_seen)
            n = net_add_state_entry(b, n, uint16_t(ghost_slot), 0, ghost_stamp, ghost_now);
        send(b, n);
    }

    void handle(const unsigned char* data, int length)
    {
        net_client_msg parsed;
        if (!net_parse_client_msg(data, length, &parsed))
            return;
        if (!record)
            got.clear();
        got.emplace_back();
        race_server_msg& r = got.back();
        r.bytes.assign(data, data + length);
        net_parse_client_msg(r.bytes.data(), length, &r.m);
        const net_client_msg& m = r.m;
        unsigned char b[NET_MAX_DATAGRAM + 1];
        if (m.kind == NET_RELIABLE && ack) {
            send(b, net_build_server_ack(b, m.value));
            if (m.value == expected_in) {
                expected_in++;
                if (record)
                    reliable_in.push_back({int(m.value2), std::string(reinterpret_cast<const char*>(m.body),
                                                                      size_t(m.body_length))});
                uint32_t gs, gate, gt;
                if (ghost_slot < NET_NO_SLOT && m.value2 == NET_R_GATE &&
                    net_parse_gate(m.body, m.body_length, &gs, &gate, &gt))
                    ghost_gates.push_back({ghost_slot, gate, gt + ghost_delay});
            }
        }
        if (m.kind == NET_ACK)
            early.erase(m.value);
        if (m.kind == NET_ACK && !out.empty() && out.front().sequence == m.value) {
            out.pop_front();
            if (!out.empty())
                send(out.front().bytes);
        }
        if (m.kind == NET_STATE) {
            last_echo = m.value3;
            if (ghost_slot < NET_NO_SLOT && ghost_frames.size() < 4096) {
                ghost_frames.push_back({tick + ghost_delay, m.value3, {}});
                std::memcpy(ghost_frames.back().frame, m.body, NET_FRAME_BYTES);
            }
        }
        if (!answer)
            return;
        switch (m.kind) {
        case NET_HELLO:
            // A new client: the old one's race and reliable numbering end.
            racing = false;
            ghost_frames.clear();
            ghost_gates.clear();
            ghost_seen = false;
            expected_in = 0;
            out.clear();
            next_sequence = 0;
            early.clear();
            gap_held = false;
            if (full)
                send(b, net_build_full(b));
            else
                send(b, net_build_version(b, slot, client_id, version));
            break;
        case NET_CLIENT_INFO: {
            uint32_t want = password ? net_password_proof(password, client_id) : m.value;
            if (m.value != want) {
                send(b, net_build_server_message(b, "Wrong password\n"));
                break;
            }
            send_track_info();
            break;
        }
        case NET_TRACK_ACK:
            for (const auto& rd : riders)
                send_rider_info(rd.first, rd.second);
            if (riders.empty())
                send_race_start();
            break;
        case NET_BIKE_ACK:
            if (!riders.empty() && m.value2 == riders.back().first)
                send_race_start();
            break;
        case NET_WAITING:
            racing = true;
            send_clock(0);
            break;
        case NET_DISCONNECT: send(b, net_build_server_disconnect(b)); break;
        default: break;
        }
    }

    // Everything waiting, then the clock and the relayed frames while racing.
    void step()
    {
        unsigned char data[2048];
        for (;;) {
            sockaddr_in from = {};
            socklen_t n = sizeof from;
            ssize_t got_bytes = recvfrom(fd, data, sizeof data, 0, reinterpret_cast<sockaddr*>(&from), &n);
            if (got_bytes < 0)
                break;
            client = from;
            have_client = true;
            handle(data, int(got_bytes));
        }
        tick++;
        if (answer && racing && (tick & 3) == 0)
            send_state(last_echo);
        while (!ghost_gates.empty() && ghost_gates.front().tick <= tick) {
            unsigned char payload[NET_GATE_TIMES_HEAD + NET_GATE_TIME_BYTES];
            send_reliable(NET_R_GATE, payload, net_build_gate_times(payload, session, &ghost_gates.front(), 1));
            ghost_gates.pop_front();
        }
        send_early();
        if (!out.empty() && !gap_held && (tick & 63) == 0)
            send(out.front().bytes);
    }

    // The flood's messages not yet sent, or not acked within 64 ticks; once
    // all are acked, the gap.
    void send_early()
    {
        if (!gap_held)
            return;
        int sent = 0;
        for (auto& e : early) {
            if (sent >= flood_rate)
                break;
            if (e.second.sent && tick - e.second.sent_at < 64)
                continue;
            send(e.second.bytes);
            e.second.sent = true;
            e.second.sent_at = tick;
            sent++;
        }
        if (early.empty()) {
            gap_held = false;
            if (!out.empty())
                send(out.front().bytes);
        }
    }

    // What the client sent of one kind, in order.
    std::vector<const race_server_msg*> of_kind(int kind) const
    {
        std::vector<const race_server_msg*> v;
        for (const race_server_msg& r : got)
            if (r.m.kind == kind)
                v.push_back(&r);
        return v;
    }
};
