// What the server's reliable messages do (commands and other riders' gate
// times) and the console's file sending.
#include "bike/bike_hooks.h"
#include "bike/race_session.h"
#include "bike/rider_controls.h"
#include "bike/rider_gates.h"
#include "core/fs_stream.h"
#include "core/msg.h"
#include "game/net/net_client.h"
#include "game/net/net_command.h"
#include "game/net/net_link.h"
#include "game/settings/bike_setup.h"

#include <cctype>
#include <cstring>
#include <string>

namespace {

// Joined in front of the name by net_send_file. Its length also takes part in the length limit
// there.
const char OUTGOING_FOLDER[] = "@outgoing/";

bool is_blank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Clears the pointer along with the close, so a second call finds no file and closes nothing
// twice.
void stop_sending()
{
    if (net_link.outgoing_file)
        fs_close(net_link.outgoing_file);
    net_link.outgoing_file = nullptr;
    net_link.outgoing_text[0] = 0;
}

}  // namespace

// net_parse_command clears the whole struct before it fills it, and each case reads just the field
// that its kind sets. Text that matches no form ends in the default case and changes nothing.
void net_run_server_command(const char* text)
{
    net_command c;
    switch (net_parse_command(text, &c)) {
    case NET_CMD_NO_ARCADE:
        no_arcade = 1;
        if (cfg_arcade.value)
            msg_print("Arcade physics disabled");
        // The flag alone does not reach riders already in the table, so the local ones are
        // switched here. Slots with no rider are passed over.
        for (rider_slot& slot : g_race.rider_table)
            if (slot.r && slot.kind == RIDER_LOCAL)
                rider_set_arcade(slot.r, 0);
        break;
    case NET_CMD_OFF_COURSE_BIAS: off_course_bias = c.value; break;
    case NET_CMD_OFF_COURSE_SCALE: off_course_scale = c.value; break;
    // The byte count is the table's own, so c.knockout must be at least as large. The parser
    // repeats the last number for entries the text leaves out: "knockout 5 7" gives 5, 7, 7 and so
    // on to the end.
    case NET_CMD_KNOCKOUT: std::memcpy(knockout_table, c.knockout, sizeof knockout_table); break;
    case NET_CMD_SEND_READY: net_send_ready = 1; break;
    case NET_CMD_SEND_DENIED:
        msg_print("Send file denied");
        net_send_ready = 0;
        stop_sending();
        break;
    default: break;
    }
}

// A payload that is too short or belongs to another session is dropped whole. After that each
// entry is judged alone, so a bad one does not stop those behind it.
void net_apply_gate_times(const unsigned char* payload, int length)
{
    uint32_t session, count;
    int present;
    if (!net_parse_gate_times(payload, length, &session, &count, &present) || session != net_session)
        return;
    for (int i = 0; i < present; i++) {
        net_gate_time g;
        net_gate_time_at(payload, i, &g);
        // The range test must stay first, because the last test uses the slot as an index. Our own
        // slot is skipped, so the server's times never replace the ones recorded here.
        if (g.slot >= uint32_t(NET_SLOTS) || g.slot == net_own_slot || !g_race.rider_table[g.slot].r)
            continue;
        // The record grows to hold the index: one beyond what any course
        // reaches is a corrupt entry, not a passage.
        if (g.gate_index >= uint32_t(RIDER_GATE_INDEX_LIMIT))
            continue;
        rider* r = g_race.rider_table[g.slot].r;
        // Capped before the cast so the signed tick stays positive: 0xffffffff becomes 0x7f000000
        // instead of -1.
        int32_t tick = int32_t(g.tick < 0x7f000000u ? g.tick : 0x7f000000u);
        rider_set_gate_tick(r, int32_t(g.gate_index), tick);
        rider_truncate_gates(r, int32_t(g.gate_index) + 1);
    }
    if (g_bike_hooks.race_update_results)
        g_bike_hooks.race_update_results();
}

// Takes the whole console line, skips its first word and uses the rest as the name. The name runs
// to the end of the line, so even a trailing blank is refused. The name checks come before the
// running transfer is closed, so a refused name leaves that transfer alone.
void net_send_file(const char* line)
{
    const char* p = line;
    while (is_blank(*p))
        p++;
    while (*p && !is_blank(*p))
        p++;
    while (is_blank(*p))
        p++;
    const char* name = p;
    for (const char* c = name; *c; c++) {
        if (!std::isalnum(static_cast<unsigned char>(*c)) && *c != '_' && *c != '.') {
            msg_print("Filename may only contain alphanumeric characters, '_' or '.'");
            return;
        }
    }
    // The name must fit behind either prefix, so the longer one counts: 10 characters for the
    // folder against 9 for "namefile ". The limit is the size of outgoing_text, which is why the
    // result of net_format_namefile needs no test below.
    size_t prefix = std::strlen(OUTGOING_FOLDER);
    if (std::strlen(NET_CMD_NAMEFILE) > prefix)
        prefix = std::strlen(NET_CMD_NAMEFILE);
    if (prefix + std::strlen(name) + 1 > size_t(NET_MAX_DATAGRAM + 1)) {
        msg_print("Filename too long");
        return;
    }
    if (net_link.outgoing_file) {
        fs_close(net_link.outgoing_file);
        net_link.outgoing_file = nullptr;
        msg_print("Stopping previous transfer");
    }
    // No name, "." and ".." name the folder itself or the one above it.
    std::string path = std::string(OUTGOING_FOLDER) + name;
    bool plain = *name && std::strcmp(name, ".") != 0 && std::strcmp(name, "..") != 0;
    net_link.outgoing_file = plain ? fs_open(path.c_str(), "rb") : nullptr;
    if (!net_link.outgoing_file) {
        net_link.outgoing_text[0] = 0;
        msg_print("Can't open file");
        return;
    }
    net_format_namefile(net_link.outgoing_text, sizeof net_link.outgoing_text, name);
    if (net_socket != -1)
        net_queue_reliable(NET_R_COMMAND, NET_CMD_SENDFILE, int(std::strlen(NET_CMD_SENDFILE)));
    else
        msg_print("Not connected to server");
    msg_print("Sending file");
}
