// The network client's receiving: datagrams from a server on 127.0.0.1
// handed to net_receive as the game step would, in a connection state the
// input's first byte picks, so every message kind meets the state that
// acts on it (rider descriptions, commands, gate times, frames, the
// reliable ordering). The rest of the input is the datagrams, cut by
// FUZZ_PART_MARK.
#include "bike/race_session.h"
#include "core/game_globals.h"
#include "fuzz_files.h"
#include "game/net/net_client.h"
#include "game/net/net_link.h"
#include "game/net/net_link_test.h"
#include "track/track_list.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <string>

// seed: text:"\x09\x0a\x2c\x00\x00\x00\x28\x23\x00\x00\x1e\x23\x00\x00"
// seed: text:"\x0b\x0b\x2c\x00\x00\x00\x28\x23\x00\x00\x1e\x23\x00\x00\x02\x00\x00\x00\x04\x00\x14\x00\x24\x23\x00\x00abcdefghijklmnopqrstuvwxyz0123456789ABC"
// seed: text:"\x05\x06\x2c\x00\x00\x00\x04\x00\x00\x00kx450f(2013)|default|red|x|y\n12\nBo"
// seed: text:"\x07\x08\x2c\x00\x00\x00\x05\x00\x00\x00crf450(2013)\n1\nMe"
// seed: text:"\x03\x04\x2c\x00\x00\x00\x00\x1e\x00\x00\x03\x00\x00\x00\xe8\x03\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00starter"
// seed: text:"\x0b\x11\x00\x00\x00\x00\x18knockout 5 7"
// seed: text:"\x0b\x11\x01\x00\x00\x00\x18sendready"
// seed: text:"\x0b\x11\x00\x00\x00\x00\x15\x2c\x00\x00\x00\x01\x00\x00\x00\x04\x00\x00\x00\x02\x00\x00\x00\xbc\x02\x00\x00"
// seed: text:"\x0b\x11\x02\x00\x00\x00\x13hi\x00\x00\x00\n--part--\n\x00\x00\x00\x11\x00\x00\x00\x00\x18no_arcade"
// seed: text:"\x00\x02\x03\x00\x00\x00\x09\x00\x00\x00\x06\x00\x00\x00"
// seed: text:"\x0e\x10Server closing"

namespace {

const char* FOLDERS[] = {"starter"};
int server_fd = -1;
sockaddr_in client_address = {};
std::string host;

int no_race(const int32_t*, int, int, int32_t, int32_t, int32_t)
{
    return 1;
}

bool open_server()
{
    server_fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (server_fd < 0 || bind(server_fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0)
        return false;
    socklen_t n = sizeof a;
    getsockname(server_fd, reinterpret_cast<sockaddr*>(&a), &n);
    fcntl(server_fd, F_SETFL, fcntl(server_fd, F_GETFL) | O_NONBLOCK);
    host = "127.0.0.1:" + std::to_string(ntohs(a.sin_port));
    return true;
}

// A connected client whose address the server knows (from its hello).
bool connect_client()
{
    if (net_socket != -1)
        return true;
    net_connect_host = host.c_str();
    net_client_step();
    unsigned char b[2048];
    socklen_t n = sizeof client_address;
    bool heard = false;
    while (recvfrom(server_fd, b, sizeof b, 0, reinterpret_cast<sockaddr*>(&client_address), &n) >= 0)
        heard = true;
    return net_socket != -1 && heard;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool ready = false;
    if (!ready) {
        fuzz_files({});
        g_settings.step_length = 1.0 / 128;
        track_list.count = 1;
        track_list.folders = FOLDERS;
        track_list.long_names = FOLDERS;
        net_race_start = no_race;
        if (!open_server())
            return 0;
        ready = true;
    }
    if (size < 1 || !connect_client())
        return 0;
    static const int32_t states[] = {NET_S_HELLO,   NET_S_CLIENT_INFO, NET_S_TRACK_ACK, NET_S_BIKE_ACK,
                                     NET_S_WAITING, NET_S_RACING,      NET_S_RESTART,   NET_S_DISCONNECT};
    net_state = states[data[0] % 8];
    net_own_slot = net_state == NET_S_HELLO ? NET_NO_SLOT : 3;
    net_session = 44;
    std::vector<std::string> parts = fuzz_parts(data + 1, size - 1, 8);
    for (const std::string& p : parts)
        sendto(server_fd, p.data(), p.size(), 0, reinterpret_cast<const sockaddr*>(&client_address),
               sizeof client_address);
    game_time += 1.0 / 128;
    net_receive();
    return 0;
}
