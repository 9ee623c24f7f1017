// Receiving from the race server: the socket drained every step (through
// the simulated lag and loss when they are set), the sender checked, and
// each message handled in the connection states that expect it. A message
// too short for its kind's fixed fields is dropped; every slot and count is
// checked before it indexes anything.
#include "bike/race_session.h"
#include "bike/rider_frame.h"
#include "core/game_globals.h"
#include "core/mem.h"
#include "core/msg.h"
#include "core/str_pool.h"
#include "game/net/lineup.h"
#include "game/net/net_client.h"
#include "game/net/net_link.h"
#include "game/net/net_link_test.h"
#include "game/settings/config.h"
#include "platform/truv_log.h"
#include "track/track_globals.h"
#include "track/track_list.h"

#include <netinet/in.h>

#include <cstdlib>
#include <cstring>

namespace {

// Server ticks are unsigned, our race tick and tick estimate signed: a
// tick from the server is taken at most this far, so the race clock keeps
// more than a day of headroom before it could wrap.
const uint32_t NET_TICK_MAX = 0x7f000000u;

// Values past the cap collapse onto it: 0xffffffff becomes 0x7f000000 rather than -1, so the
// result is never negative.
int32_t race_tick_of(uint32_t server_tick)
{
    return int32_t(server_tick < NET_TICK_MAX ? server_tick : NET_TICK_MAX);
}

// The round trip in race ticks: at tick 1250 an echo of 1200 gives 50. The subtraction is done in
// 64 bits because a negative race tick minus a large echo can fall below INT32_MIN.
int32_t ping_from_echo(uint32_t echo)
{
    int64_t ping = int64_t(g_race.tick) - int64_t(race_tick_of(echo));
    return int32_t(ping < INT32_MIN ? INT32_MIN : ping > INT32_MAX ? INT32_MAX : ping);
}

// Handlers check this before they index a per-slot table with net_own_slot; NET_NO_SLOT fails it.
bool own_slot_known()
{
    return net_own_slot < uint32_t(NET_SLOTS);
}

bool same_sender(const sock_addr& from)
{
    // A shorter address cannot be read as a sockaddr_in. Port and address are compared as stored,
    // both being in network byte order.
    if (from.length < int32_t(sizeof(sockaddr_in)))
        return false;
    const sockaddr_in& a = reinterpret_cast<const sockaddr_in&>(from.address);
    const sockaddr_in& b = reinterpret_cast<const sockaddr_in&>(net_link.server.address);
    return a.sin_family == AF_INET && a.sin_port == b.sin_port && a.sin_addr.s_addr == b.sin_addr.s_addr;
}

// Also zeroes last_periodic, so no value from the previous state carries over; it does so even
// when the state stays the same.
void change_state(int32_t state)
{
    net_state = state;
    net_link.last_periodic = 0;
}

void take_server_tick(uint32_t server_tick)
{
    // Zero stands for no tick taken since on_track_info cleared it, so the first tick sets the
    // race clock outright. Later ones leave g_race.tick alone.
    if (net_server_tick == 0)
        g_race.tick = race_tick_of(server_tick);
    uint32_t tick = uint32_t(race_tick_of(server_tick));
    // Datagrams can arrive out of order: after tick 500, a late 480 moves neither the server tick
    // nor the estimate back.
    if (tick > net_server_tick) {
        net_server_tick = tick;
        net_tick_estimate = int32_t(tick);
    }
    // The first clock or state message accepted while waiting is what starts the racing state.
    if (net_state == NET_S_WAITING) {
        net_print_race_length();
        net_state = NET_S_RACING;
    }
}

// Run for each accepted track info. Last ticks kept from an earlier session would make on_state
// reject the new session's lower ticks as old.
void clear_slot_tables()
{
    for (int s = 0; s < NET_SLOTS; s++) {
        net_rider_info[s] = {};
        net_lineup[s] = 0;
        net_last_tick[s] = 0;
        net_ping[s] = 0;
        for (net_history_entry& e : frame_history[s].entries)
            e.tick = NET_HISTORY_EMPTY;
        frame_history[s].newest = 0;
    }
}

void on_version(const unsigned char* data, int length)
{
    net_version_msg m;
    // Only the hello state takes a version, so a repeat that arrives later cannot change the slot
    // or client id.
    if (net_state != NET_S_HELLO || !net_parse_version(data, length, &m))
        return;
    // Taken even when the versions differ, so slot and id are already set in the disconnect state.
    net_own_slot = m.own_slot;
    net_client_id = m.client_id;
    if (m.version == NET_PROTOCOL_VERSION) {
        change_state(NET_S_CLIENT_INFO);
    } else {
        msg_print("Server version does not match client version\n");
        change_state(NET_S_DISCONNECT);
    }
}

void on_track_info(const unsigned char* data, int length)
{
    net_track_info_msg m;
    // Session 0 means none is known yet and accepts any number. After a restart net_session
    // already holds the new number, so track info of the old session is dropped.
    if (!own_slot_known() || (net_state != NET_S_CLIENT_INFO && net_state != NET_S_RESTART) ||
        !net_parse_track_info(data, length, &m) || (net_session != 0 && m.session != net_session))
        return;
    net_session = m.session;
    net_race_params.duration_ticks = m.duration;
    net_race_params.laps = m.laps;
    net_race_params.start_tick = uint32_t(race_tick_of(m.start_tick));
    std::memcpy(net_race_params.track_digest, m.digest, 20);
    // The folder becomes one the game writes into: only a plain name of an
    // installed track is taken, and then the list's own copy of it.
    int found = track_folder_name_ok(m.track) ? track_list_find(m.track) : -1;
    if (found < 0) {
        // The precision bounds a name that comes from the server and could fill most of a
        // datagram.
        msg_printf("Can't find track '%.150s'\n", m.track);
        change_state(NET_S_DISCONNECT);
        return;
    }
    net_race_params.track_folder = str_intern(track_list.folders[found]);
    change_state(NET_S_TRACK_ACK);
    // Rider descriptions are taken only from the track-ack state on, so this clears the tables
    // before the new session's first one is stored.
    clear_slot_tables();
    // 160 means no place at the gate until the race start names one.
    net_own_gate = 160;
    // NET_NO_SLOT lets the first description through whatever its slot, 0 included.
    net_link.last_rider_slot = NET_NO_SLOT;
    net_tick_estimate = 0;
    net_server_tick = 0;
    net_gates_reported = 0;
}

void on_rider_info(const unsigned char* data, int length)
{
    net_rider_info_msg m;
    if (!own_slot_known() || (net_state != NET_S_TRACK_ACK && net_state != NET_S_BIKE_ACK) ||
        !net_parse_rider_info(data, length, &m) || m.session != net_session)
        return;
    // Descriptions come with rising slots; a lower one is a stale repeat.
    if (net_link.last_rider_slot != NET_NO_SLOT && m.slot <= net_link.last_rider_slot)
        return;
    // This is the overload that takes a slot and stores the description in net_rider_info, not the
    // datagram parser called above.
    net_parse_rider_info(int(m.slot), m.text);
    net_lineup[m.slot] = LINEUP_REMOTE;
    net_link.last_rider_slot = m.slot;
    // The first description moves on from the track ack; each later one enters the same state
    // again, which restarts last_periodic.
    change_state(NET_S_BIKE_ACK);
}

void on_race_start(const unsigned char* data, int length)
{
    net_race_start_msg m;
    if (!own_slot_known() || (net_state != NET_S_TRACK_ACK && net_state != NET_S_BIKE_ACK) ||
        !net_parse_race_start(data, length, &m) || m.session != net_session)
        return;
    // Overwrites whatever a rider description put in our own slot, and has to come before
    // net_race_start is handed the lineup.
    net_lineup[net_own_slot] = LINEUP_HUMAN;
    net_parse_rider_info(int(net_own_slot), m.text);
    net_own_gate = m.own_gate;
    net_race_start(net_lineup, 0, cfg_record.value, int32_t(net_race_params.duration_ticks),
                   int32_t(net_race_params.laps), 0);
    change_state(NET_S_WAITING);
    // A digest other than the one in the track info replaces the waiting state at once, so no
    // clock message can turn it into racing.
    if (std::memcmp(track_digest, net_race_params.track_digest, 20) != 0) {
        msg_printf("Client track modified - does not match server's track (%.100s)\n",
                   net_race_params.track_folder ? net_race_params.track_folder : "");
        change_state(NET_S_DISCONNECT);
    }
}

// Shared by clock and state messages: one from session 3 that arrives when net_session is 4
// changes neither the clock nor a rider.
bool clock_expected(uint32_t session)
{
    return own_slot_known() && (net_state == NET_S_WAITING || net_state == NET_S_RACING) && session == net_session;
}

void on_clock(const unsigned char* data, int length)
{
    net_clock_msg m;
    if (!net_parse_clock(data, length, &m) || !clock_expected(m.session))
        return;
    // Worked out before take_server_tick, which may replace the race tick the ping is measured
    // with.
    if (m.echo != 0)
        net_ping[net_own_slot] = ping_from_echo(m.echo);
    take_server_tick(m.server_tick);
}

void on_state(const unsigned char* data, int length)
{
    net_state_msg m;
    if (!net_parse_state(data, length, &m) || !clock_expected(m.session))
        return;
    // Runs to the promised count so that a shortfall shows: with 10 promised and 8 present,
    // entries 0 to 7 are applied, then the return leaves the server tick untaken.
    for (uint32_t i = 0; i < m.count; i++) {
        if (i >= uint32_t(m.present)) {
            msg_print("State packet too small");
            return;
        }
        net_state_entry e;
        net_state_entry_at(&m, int(i), &e);
        if (e.slot < uint32_t(NET_SLOTS)) {
            rider_slot& slot = g_race.rider_table[e.slot];
            uint32_t tick = uint32_t(race_tick_of(e.tick));
            // Repeated or late entries are skipped per rider by comparing with that rider's own
            // last tick.
            if (slot.r && slot.kind == RIDER_REMOTE && tick > net_last_tick[e.slot]) {
                // Without a gate of our own the frame is not unpacked, but ping, last tick and
                // history are still kept. The last argument is the ticks since the previous frame:
                // 1030 after 1000 gives 30.
                if (net_own_gate != 160)
                    frame_unpack(slot.r, e.frame, NET_FRAME_BYTES, NET_FRAME_VERSION,
                                 int(tick - net_last_tick[e.slot]));
                net_ping[e.slot] = int32_t(e.ping);
                net_last_tick[e.slot] = tick;
                net_history_push(int(e.slot), tick, e.frame);
            }
        }
        if (m.echo != 0)
            net_ping[net_own_slot] = ping_from_echo(m.echo);
    }
    take_server_tick(m.server_tick);
}

void on_restart(const unsigned char* data, int length)
{
    uint32_t session;
    if (!own_slot_known() || (net_state != NET_S_WAITING && net_state != NET_S_RACING) ||
        !net_parse_restart(data, length, &session))
        return;
    // Only a higher number counts, so a repeated restart does nothing. on_track_info then expects
    // this session.
    if (session > net_session) {
        net_session = session;
        change_state(NET_S_RESTART);
    }
}

// Called by net_reliable_accept in sequence order. It parses again because a held message is kept
// as its whole datagram.
void deliver_reliable(void*, const unsigned char* data, int length)
{
    net_server_reliable_msg m;
    if (!net_parse_server_reliable(data, length, &m))
        return;
    const char* text = reinterpret_cast<const char*>(m.payload);
    switch (m.subtype) {
    // Printing as text relies on the zero byte after the payload, which both the receive buffer
    // and the held copies have.
    case NET_R_CHAT: msg_print(text); break;
    case NET_R_GATE: net_apply_gate_times(m.payload, m.payload_length); break;
    case NET_R_COMMAND: net_run_server_command(text); break;
    default: break;
    }
}

void on_reliable(const unsigned char* data, int length)
{
    net_server_reliable_msg m;
    if (!net_parse_server_reliable(data, length, &m))
        return;
    unsigned char ack[NET_MAX_DATAGRAM + 1];
    // Acked whatever its number, since a repeat may mean that the earlier ack was lost.
    net_send(ack, net_build_short(ack, NET_ACK, net_own_slot, net_client_id, m.sequence));
    // Read before the call, so that the first refusal can be told from later ones.
    uint32_t refused = net_link.held.refused;
    net_reliable_accept(&net_link.held, m.sequence, data, length, deliver_reliable, nullptr);
    // Past the budget the reliable channel cannot recover (what was refused
    // has been acked); said once a connection, not once a datagram.
    if (refused == 0 && net_link.held.refused > 0)
        truv_log("Too many reliable messages from the server ahead of a missing one: dropping them\n");
}

void on_ack(const unsigned char* data, int length)
{
    uint32_t sequence;
    reliable_node* head = net_link.send_queue;
    // Only the ack of the queue's head counts; a repeated one no longer matches and does nothing.
    if (!net_parse_ack(data, length, &sequence) || !head || head->sequence != sequence)
        return;
    net_link.send_queue = head->next;
    // Freed with std::free, so queue nodes must come from malloc.
    std::free(head);
}

// One datagram from the server, terminated after its end.
void dispatch(const unsigned char* data, int length)
{
    switch (net_msg_kind_of(data, length)) {
    case NET_FULL: msg_print("Server is full\n"); break;
    case NET_VERSION: on_version(data, length); break;
    case NET_TRACK_INFO: on_track_info(data, length); break;
    case NET_RIDER_INFO: on_rider_info(data, length); break;
    case NET_RACE_START: on_race_start(data, length); break;
    case NET_CLOCK: on_clock(data, length); break;
    case NET_STATE: on_state(data, length); break;
    case NET_RESTART: on_restart(data, length); break;
    case NET_DISCONNECT:
        msg_print("Disconnected\n");
        net_reset();
        break;
    case NET_SERVER_MESSAGE: {
        const char* text;
        if (net_parse_server_message(data, length, &text)) {
            msg_print(text);
            change_state(NET_S_DISCONNECT);
        }
        break;
    }
    case NET_RELIABLE: on_reliable(data, length); break;
    case NET_ACK: on_ack(data, length); break;
    default: break;  // our own kinds, the restart request, unknown ones
    }
}

// The next datagram through the simulated lag and loss: 1 with it copied
// out, 0 when none is due. A failed receive leaves its text in *error.
int next_delayed(unsigned char* out, int* length, sock_addr* from, const char** error)
{
    if (!net_link.fake_lag_queue) {
        size_t bytes = sizeof(fake_lag_record) * NET_FAKE_LAG_RECORDS;
        net_link.fake_lag_queue = static_cast<fake_lag_record*>(mem_alloc(int(bytes)));
        net_link.fake_lag_head = 0;
        net_link.fake_lag_count = 0;
    }
    fake_lag_record* q = net_link.fake_lag_queue;
    // Empties the socket into the ring until it is full or a receive fails; when full, further
    // datagrams stay in the socket.
    while (net_link.fake_lag_count < NET_FAKE_LAG_RECORDS) {
        fake_lag_record& r = q[(net_link.fake_lag_head + net_link.fake_lag_count) % NET_FAKE_LAG_RECORDS];
        // As long as the direct receive: a longer datagram is lost here too.
        int n = sock_recv_from(net_socket, r.bytes, NET_MAX_DATAGRAM, &r.from);
        if (n < 0) {
            *error = sock_error_text();
            break;
        }
        r.length = n;
        r.arrival = game_time;
        // The random number is 0 to 32767, so a loss of 10 drops those below 3270, about one in
        // ten. The count is not raised, and the next datagram reuses the record.
        if (net_fake_loss_rand() < net_fake_loss * 327)
            continue;
        net_link.fake_lag_count++;
    }
    if (net_link.fake_lag_count == 0)
        return 0;
    fake_lag_record& oldest = q[net_link.fake_lag_head];
    // Strictly later than the lag: arrival 1000 with lag 50 is released from 1051 on. The oldest
    // record holds back those behind it, which keeps the arrival order.
    if (!(oldest.arrival + net_fake_lag < game_time))
        return 0;
    *length = oldest.length < NET_MAX_DATAGRAM ? oldest.length : NET_MAX_DATAGRAM;
    std::memcpy(out, oldest.bytes, size_t(*length));
    *from = oldest.from;
    net_link.fake_lag_head = (net_link.fake_lag_head + 1) % NET_FAKE_LAG_RECORDS;
    net_link.fake_lag_count--;
    return 1;
}

}  // namespace

int net_fake_loss_rand()
{
    // A linear congruential step whose unsigned overflow wraps by design. Bits 16 to 30 are
    // returned: seed 0 becomes 2531011 and yields 38.
    net_link.fake_loss_seed = net_link.fake_loss_seed * 214013u + 2531011u;
    return int((net_link.fake_loss_seed >> 16) & 0x7fff);
}

void net_receive()
{
    const char* error = nullptr;
    // The socket is tested again before each datagram, because a handler may have closed it.
    while (net_socket != -1) {
        unsigned char data[NET_MAX_DATAGRAM + 1];
        int length = 0;
        sock_addr from = {};
        if (net_fake_lag != 0 || net_fake_loss != 0) {
            if (!next_delayed(data, &length, &from, &error))
                break;
        } else {
            length = sock_recv_from(net_socket, data, NET_MAX_DATAGRAM, &from);
            if (length < 0) {
                error = sock_error_text();
                break;
            }
        }
        // A datagram from elsewhere is skipped without ending the drain.
        if (!same_sender(from))
            continue;
        // The receive is limited to NET_MAX_DATAGRAM, so this byte fits even after the longest
        // datagram.
        data[length] = 0;
        dispatch(data, length);
    }
    // Printed only after the loop, so delayed datagrams that are due are handled first.
    if (error)
        msg_print(error);
}
