/*
 * Runs the client's side of an online race, one game step at a time. net_client_step opens the UDP
 * socket when a host is wanted, records the local rider's frame and takes in what has arrived.
 * Then it sends: a file part if one is due, the oldest queued reliable message, and either race
 * traffic or the message of the current connection state. net_state chooses that message, while
 * net_link holds the server address, timers and queues the senders share. net_reset puts the
 * connection back to its offline values.
 */
#include "game/net/net_client.h"

#include "bike/race_session.h"
#include "bike/rider_frame.h"
#include "bike/rider_gates.h"
#include "core/fs_stream.h"
#include "core/game_globals.h"
#include "core/mem.h"
#include "core/msg.h"
#include "game/net/net_hooks.h"
#include "game/net/net_link.h"
#include "game/net/net_link_test.h"
#include "game/settings/bike_setup.h"
#include "game/settings/game_lists.h"

#include <cstdlib>
#include <cstring>

namespace {

// The stalled-rider allowance until a server command changes it.
const float OFF_COURSE_BIAS = 10.0f;
const float OFF_COURSE_SCALE = 1.5f;

}  // namespace

int32_t net_socket = -1;
const char* net_connect_host = nullptr;
const char* net_password = nullptr;
int32_t net_state = 0;
uint32_t net_session = 0;
uint32_t net_client_id = 0;
uint32_t net_own_slot = NET_NO_SLOT;
int32_t net_own_gate = 160;
uint32_t net_server_tick = 0;
int32_t net_tick_estimate = 0;
uint32_t net_gates_reported = 0;
double net_fake_lag = 0.0;
int32_t net_fake_loss = 0;
int32_t net_info_changed = 0;
int32_t net_send_ready = 0;
float off_course_bias = OFF_COURSE_BIAS;
float off_course_scale = OFF_COURSE_SCALE;
net_race_params_record net_race_params = {};

int32_t net_lineup[NET_SLOTS] = {};
net_rider_description net_rider_info[NET_SLOTS] = {};
int32_t net_ping[NET_SLOTS] = {};
uint32_t net_last_tick[NET_SLOTS] = {};
net_frame_history frame_history[NET_SLOTS];

net_link_state net_link = {};

namespace {

// With no hook installed the start reports 0 and does nothing else.
int race_start_by_hook(const int32_t* lineup, int playback, int record, int32_t duration_ticks, int32_t laps,
                       int32_t line_set)
{
    return g_net_hooks.race_start ? g_net_hooks.race_start(lineup, playback, record, duration_ticks, laps, line_set)
                                  : 0;
}

}  // namespace

int (*net_race_start)(const int32_t*, int, int, int32_t, int32_t, int32_t) = race_start_by_hook;

namespace {

// Every history starts empty.
struct empty_histories {
    // Zeroed entries would read as frames of tick 0, and net_history_push would then drop a real
    // tick 0 as a repeat.
    empty_histories()
    {
        for (net_frame_history& h : frame_history)
            for (net_history_entry& e : h.entries)
                e.tick = NET_HISTORY_EMPTY;
    }
} empty_histories_at_start;

rider* own_rider()
{
    // A slot number outside the table gives null, so callers test the result before using the
    // rider.
    if (net_own_slot >= uint32_t(NET_SLOTS))
        return nullptr;
    return g_race.rider_table[net_own_slot].r;
}

// The short messages all carry who we are.
int send_short(int kind, uint32_t value)
{
    unsigned char out[NET_MAX_DATAGRAM + 1];
    return net_send(out, net_build_short(out, kind, net_own_slot, net_client_id, value));
}

int send_hello()
{
    unsigned char out[NET_MAX_DATAGRAM + 1];
    return net_send(out, net_build_hello(out, net_password != nullptr));
}

int send_client_info()
{
    char text[NET_CLIENT_INFO_TEXT_MAX + 1];
    net_format_rider_info(text, sizeof text);
    // The proof is made from the password and net_client_id, so it can be computed only once the
    // server has assigned the id.
    uint32_t proof = net_password_proof(net_password, net_client_id);
    unsigned char out[NET_MAX_DATAGRAM + 1];
    int length = net_build_client_info(out, net_own_slot, net_client_id, proof, text);
    int sent = net_send(out, length);
    std::memset(out, 0, sizeof out);
    return sent;
}

int send_disconnect()
{
    unsigned char out[NET_MAX_DATAGRAM + 1];
    return net_send(out, net_build_disconnect(out, net_own_slot, net_client_id));
}

// Each failure clears net_connect_host, which ends the attempt; otherwise every following step
// would try again and print the same message. Success returns 1 even if the first hello could not
// be sent, because send_periodic repeats it a second later.
int connect_to_server()
{
    if (!fixed_files_ok) {
        msg_print("Fixed file mismatch\n");
        net_connect_host = nullptr;
        return 0;
    }
    // net_send takes its destination from net_link.server, so this comes before the first hello.
    // Resolving before opening the socket also means a bad address leaves no socket to close.
    if (!sock_resolve(&net_link.server, net_connect_host, NET_DEFAULT_PORT)) {
        msg_print("Can't resolve address\n");
        net_connect_host = nullptr;
        return 0;
    }
    int sock = sock_open_udp();
    if (sock == -1) {
        msg_print("Can't create socket\n");
        net_connect_host = nullptr;
        return 0;
    }
    net_socket = sock;
    net_state = NET_S_HELLO;
    net_link.last_periodic = game_time;
    if (send_hello())
        msg_print("Contacting server\n");
    return 1;
}

void send_file_part()
{
    // The next part is read only once the server has taken what went
    // before: a server that stops acking would otherwise have the whole file
    // queued in memory, and a denial would leave those parts going out.
    if (!net_send_ready || !net_link.outgoing_file || game_time < net_link.next_part || net_link.send_queue)
        return;
    // Parts go out at least 0.25 s apart, however quickly the server acknowledges them.
    net_link.next_part = game_time + 0.25;
    unsigned char part[NET_FILE_PART_MAX];
    int n = fs_read(net_link.outgoing_file, part, NET_FILE_PART_MAX);
    if (n > 0) {
        unsigned char payload[NET_RELIABLE_PAYLOAD_MAX];
        net_queue_reliable(NET_R_COMMAND, payload, net_build_file_part(payload, part, n));
        return;
    }
    // A read of 0 or less ends the transfer. Clearing the pointer makes later steps return early,
    // and the closing text joins the same queue, so its sequence number follows those of the
    // parts.
    fs_close(net_link.outgoing_file);
    net_link.outgoing_file = nullptr;
    net_queue_reliable(NET_R_COMMAND, net_link.outgoing_text, int(std::strlen(net_link.outgoing_text)));
}

void resend_reliable()
{
    // Only the head is sent, so messages behind it wait until it leaves the queue. A new node has
    // next_send 0 and is due at once; sent at 10.0, it goes again on the first step past 10.5.
    reliable_node* head = net_link.send_queue;
    if (!head || head->next_send >= game_time)
        return;
    head->next_send = game_time + 0.5;
    net_send(head->bytes, head->length);
}

void send_periodic()
{
    // At most one message a second leaves here, whichever state the connection is in.
    if (game_time < net_link.last_periodic + 1.0)
        return;
    net_link.last_periodic = game_time;
    switch (net_state) {
    case NET_S_HELLO:
        if (send_hello())
            msg_print("Contacting server\n");
        break;
    case NET_S_CLIENT_INFO:
        if (send_client_info())
            msg_print("Sending client info\n");
        // The text just built already holds the current description, so an earlier change needs no
        // separate message once racing starts.
        net_info_changed = 0;
        break;
    case NET_S_TRACK_ACK:
        if (send_short(NET_TRACK_ACK, net_session))
            msg_print("Sending track acknowledgment\n");
        break;
    case NET_S_BIKE_ACK: {
        unsigned char out[NET_MAX_DATAGRAM + 1];
        int length = net_build_bike_ack(out, net_own_slot, net_client_id, net_session, net_link.last_rider_slot);
        if (net_send(out, length))
            msg_printf("Sending bike acknowledgment %d\n", int(net_link.last_rider_slot));
        break;
    }
    case NET_S_WAITING: send_short(NET_WAITING, net_session); break;
    case NET_S_RESTART:
        if (send_short(NET_RESTART, net_session))
            msg_print("Sending restart\n");
        break;
    case NET_S_DISCONNECT:
        if (send_disconnect())
            msg_print("Disconnecting\n");
        break;
    default: break;
    }
}

void step_racing()
{
    rider* r = own_rider();
    if (r && net_own_gate != 160) {
        int32_t count = rider_get_gate_count(r);
        // A changed count queues one message for the newest gate: count 5 after 4 sends gate index
        // 4 and its tick. Remembering the count keeps the same gate from being queued again at the
        // next step.
        if (count > 0 && uint32_t(count) != net_gates_reported) {
            net_gates_reported = uint32_t(count);
            unsigned char payload[NET_GATE_BYTES];
            int32_t tick = rider_gate_tick(r, count - 1);
            net_build_gate(payload, net_session, uint32_t(count - 1), uint32_t(tick));
            net_queue_reliable(NET_R_GATE, payload, NET_GATE_BYTES);
        } else if (count <= 0) {
            // Without this, a new start whose first count equals the last one reported would look
            // already sent.
            net_gates_reported = 0;
        }
        // True at ticks 0, 4, 8 and so on. The state bypasses the reliable queue, so a lost frame
        // is not resent; the next one takes its place.
        if ((g_race.tick & 3) == 0) {
            uint8_t frame[FRAME_BYTES];
            frame_pack(r, frame);
            unsigned char out[NET_MAX_DATAGRAM + 1];
            net_send(out, net_build_client_state(out, net_own_slot, net_client_id, net_session, net_server_tick,
                                                 uint32_t(g_race.tick), frame));
        }
    }
    // While the menu is still editing the rider the flag stays set, so the change is sent after
    // editing ends. A missing hook counts as not editing.
    if (net_info_changed && !(g_net_hooks.menu_editing_rider && g_net_hooks.menu_editing_rider())) {
        char text[NET_RELIABLE_INFO_TEXT_MAX + 1];
        net_format_rider_info(text, sizeof text);
        net_queue_reliable(NET_R_CLIENT_INFO, text, int(std::strlen(text)));
        net_info_changed = 0;
    }
}

// What net_reset wipes, by what it belongs to; the knockout table, the
// per-slot tables, the histories, the track and the file being sent outlive
// a connection.

// The socket, the server wanted, and the online recording that the
// connection fed.
void close_connection()
{
    if (net_socket != -1)
        sock_close(net_socket);
    if (g_net_hooks.demo_close_online_recording)
        g_net_hooks.demo_close_online_recording();
    // With no host wanted, net_client_step returns at once instead of reconnecting at the next
    // step.
    net_connect_host = nullptr;
    net_socket = -1;
    net_state = 0;
}

// Who the server said we are, and the race it gave us.
void forget_session()
{
    net_session = 0;
    net_client_id = 0;
    net_own_slot = NET_NO_SLOT;
    net_own_gate = 160;
    net_tick_estimate = 0;
    net_server_tick = 0;
    net_gates_reported = 0;
    net_race_params.duration_ticks = 0;
    net_race_params.laps = 0;
    net_race_params.start_tick = 0;
    net_info_changed = 0;
}

// What the server's commands changed.
void undo_server_commands()
{
    no_arcade = 0;
    off_course_bias = OFF_COURSE_BIAS;
    off_course_scale = OFF_COURSE_SCALE;
}

// The link's sequence numbers, timers and queues; datagrams held back by
// the simulated lag belong to the old connection too.
void empty_link()
{
    net_link.next_sequence = 0;
    net_link.last_periodic = 0;
    net_free_queues();
    net_link.fake_lag_head = 0;
    net_link.fake_lag_count = 0;
}

}  // namespace

// Returns 1 only when the socket accepted the datagram, which is not proof of delivery. Offline it
// returns 0 without a message, and callers print their progress lines only on 1.
int net_send(const void* bytes, int length)
{
    if (net_socket == -1)
        return 0;
    if (sock_send_to(net_socket, bytes, length, &net_link.server) >= 0)
        return 1;
    if (const char* error = sock_error_text())
        msg_printf("sendto error (%.100s)", error);
    return 0;
}

void net_history_push(int slot, uint32_t tick, const uint8_t frame[NET_FRAME_BYTES])
{
    if (slot < 0 || slot >= NET_SLOTS)
        return;
    net_frame_history& h = frame_history[slot];
    // An index outside the ring falls back to 0. The write goes one past the newest entry and
    // wraps: after 127 comes (127 + 1) % 128 = 0. Only the newest entry is checked for a repeated
    // tick, not older ones.
    int32_t at = h.newest >= 0 && h.newest < NET_HISTORY ? h.newest : 0;
    if (h.entries[at].tick == tick)
        return;
    at = (at + 1) % NET_HISTORY;
    h.newest = at;
    h.entries[at].tick = tick;
    std::memcpy(h.entries[at].frame, frame, NET_FRAME_BYTES);
}

void net_client_step()
{
    if (!net_connect_host)
        return;
    if (net_socket == -1 && !connect_to_server())
        return;
    // The estimate runs on by one each step between server messages. Zero means no tick is known
    // yet and must stay zero; the upper bound keeps the increment from overflowing.
    if (net_tick_estimate > 0 && net_tick_estimate < INT32_MAX)
        net_tick_estimate++;
    // A local rider with a place in the race is recorded in the same table as the remote ones. If
    // the race tick has not moved since the last step, the push is dropped as a repeat.
    if (net_own_gate < 160) {
        if (rider* r = own_rider()) {
            uint8_t frame[FRAME_BYTES];
            frame_pack(r, frame);
            net_history_push(int(net_own_slot), uint32_t(g_race.tick), frame);
        }
    }
    net_receive();
    // Handling a message can take the client offline, and then nothing more may be sent in this
    // step.
    if (net_socket == -1)
        return;
    send_file_part();
    resend_reliable();
    // Tested after net_receive, so a state change that arrived in this step already selects the
    // right sender.
    if (net_state == NET_S_RACING)
        step_racing();
    else
        send_periodic();
}

// The number is taken here and the node goes to the tail, so queue order is sequence order. Slot
// and client id are written into the bytes now, and a resend repeats exactly the same datagram.
// The queue owns the node from here on.
void net_queue_reliable(int subtype, const void* payload, int length)
{
    reliable_node* node = static_cast<reliable_node*>(mem_alloc(sizeof(reliable_node)));
    std::memset(node, 0, sizeof *node);
    node->sequence = net_link.next_sequence++;
    node->length = net_build_reliable(node->bytes, net_own_slot, net_client_id, node->sequence, subtype, payload,
                                      length);
    reliable_node** end = &net_link.send_queue;
    while (*end)
        end = &(*end)->next;
    *end = node;
}

void net_free_queues()
{
    while (reliable_node* node = net_link.send_queue) {
        // The head moves on before its node is freed, so the link is not read from freed memory,
        // and the queue ends up null.
        net_link.send_queue = node->next;
        std::free(node);
    }
    net_reliable_in_reset(&net_link.held);
}

// Sends nothing, so a server that should be told must be told first, while the socket, slot and id
// are still set.
void net_reset()
{
    close_connection();
    forget_session();
    undo_server_commands();
    empty_link();
}

void net_disconnect()
{
    if (net_socket != -1) {
        if (send_disconnect())
            msg_print("Disconnecting\n");
        sock_close(net_socket);
        // Marks the socket as closed, so that close_connection inside net_reset does not close it
        // a second time.
        net_socket = -1;
    }
    net_reset();
}

void net_request_disconnect()
{
    if (net_socket == -1)
        return;
    if (net_state != NET_S_HELLO) {
        net_state = NET_S_DISCONNECT;
        // A zero timer makes the goodbye due at the next send_periodic rather than up to a second
        // later.
        net_link.last_periodic = 0;
        return;
    }
    msg_print("Disconnected\n");
    net_reset();
}

void net_request_restart()
{
    if (net_socket == -1 || net_state != NET_S_RACING)
        return;
    // Sent once and not queued, so a lost request is not repeated.
    if (send_short(NET_RESTART_REQUEST, 1))
        msg_print("Requesting restart\n");
}

void net_print_race_length()
{
    // The race was started with the server's length.
    int32_t d = int32_t(net_race_params.duration_ticks);
    int32_t laps = int32_t(net_race_params.laps);
    if (d <= 0) {
        msg_printf("%d laps", int(laps));
        return;
    }
    // Ticks become seconds, then minutes, and adding 0.5 before the cut rounds to the nearest.
    // With a step of 1/128 s, 76800 ticks are 600 s and print as 10 minutes; 11520 ticks are 90 s,
    // or 1.5 minutes, and print as 2.
    int m = int(double(d) * g_settings.step_length * (1.0 / 60.0) + 0.5);
    if (laps <= 0)
        msg_printf("%d minutes", m);
    else
        msg_printf("%d minutes + %d laps", m, int(laps));
}
