// The socket layer: resolving host texts, the error names, and real
// datagrams over the loopback (nothing here leaves the machine).
#include "game/net/udp_socket.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace {

const sockaddr_in& ipv4(const sock_addr& a)
{
    return *reinterpret_cast<const sockaddr_in*>(&a.address);
}

std::string dotted(const sock_addr& a)
{
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &ipv4(a).sin_addr, text, sizeof text);
    return text;
}

int port_of(const sock_addr& a)
{
    return ntohs(ipv4(a).sin_port);
}

// A socket bound to an ephemeral port on 127.0.0.1, and its address.
int bound_socket(sock_addr* where)
{
    int s = sock_open_udp();
    sockaddr_in in;
    std::memset(&in, 0, sizeof in);
    in.sin_family = AF_INET;
    in.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(s, reinterpret_cast<sockaddr*>(&in), sizeof in) != 0)
        return -1;
    socklen_t length = sizeof where->address;
    std::memset(where, 0, sizeof *where);
    getsockname(s, reinterpret_cast<sockaddr*>(&where->address), &length);
    where->length = static_cast<int32_t>(length);
    return s;
}

}  // namespace

TEST(UdpSocket, ReadsHostAndPort)
{
    // Only how the text is cut: a failed lookup would ask the name servers.
    struct split_case {
        const char* what;
        const char* text;
        const char* host;
        int port;
    };
    const split_case cases[] = {
        {"port named", "race.example:19800", "race.example", 19800},
        {"default port", "race.example", "race.example", 19800},
        {"letters after the colon: the whole text is the name", "race.example:abc", "race.example:abc", 19800},
        {"only the last colon cuts", "a:b:7", "a:b", 7},
        {"port keeps its low 16 bits", "a:65543", "a", 7},
        {"read as a number is read", "a: 12x", "a", 12},
        {"empty port", "a:", "a:", 19800},
    };
    for (const split_case& c : cases) {
        int port = -1;
        int length = sock_split_host(c.text, 19800, &port);
        EXPECT_EQ(std::string(c.text, size_t(length)), c.host) << c.what;
        EXPECT_EQ(port, c.port) << c.what;
    }
}

TEST(UdpSocket, ResolvesLocalHosts)
{
    struct resolve_case {
        const char* what;
        const char* text;
        int port;
    };
    const resolve_case cases[] = {
        {"port named", "127.0.0.1:19800", 19800},
        {"default port", "127.0.0.1", 19800},
        {"other port", "127.0.0.1:7", 7},
        {"a name", "localhost:4000", 4000},
        {"port keeps its low 16 bits", "127.0.0.1:65543", 7},
    };
    for (const resolve_case& c : cases) {
        sock_addr a;
        std::memset(&a, 0xab, sizeof a);
        ASSERT_EQ(sock_resolve(&a, c.text, 19800), 1) << c.what;
        EXPECT_EQ(a.length, 16) << c.what;
        EXPECT_EQ(ipv4(a).sin_family, AF_INET) << c.what;
        EXPECT_EQ(dotted(a), "127.0.0.1") << c.what;
        EXPECT_EQ(port_of(a), c.port) << c.what;
        EXPECT_EQ(sock_error_text(), nullptr) << c.what;
    }
}

TEST(UdpSocket, ErrorNames)
{
    struct name_case {
        int code;
        const char* text;  // null = no error
    };
    const name_case cases[] = {
        {10004, nullptr},
        {10035, nullptr},
        {10054, "WSAECONNRESET"},
        {10040, "WSAEMSGSIZE"},
        {11001, "WSAHOST_NOT_FOUND"},
        {11031, "WSA_QOS_RESERVED_PETYPE"},
        {6, "WSA_INVALID_HANDLE"},
        {10093, "WSANOTINITIALISED"},
        {12345, "12345"},
        {10072, "10072"},
        {-3, "-3"},
    };
    for (const name_case& c : cases) {
        sock_set_error_code(c.code);
        if (!c.text)
            EXPECT_EQ(sock_error_text(), nullptr) << c.code;
        else
            EXPECT_STREQ(sock_error_text(), c.text) << c.code;
    }
    struct errno_case {
        int error;
        const char* text;
    };
    const errno_case posix[] = {
        {EAGAIN, nullptr},   {EINTR, nullptr}, {ECONNREFUSED, "WSAECONNREFUSED"}, {ECONNRESET, "WSAECONNRESET"},
        {EBADF, "WSAEBADF"}, {ENOEXEC, "8"},  // no Windows name: its own number, not the name of code 8
    };
    for (const errno_case& c : posix) {
        errno = c.error;
        sock_set_error_text();
        if (!c.text)
            EXPECT_EQ(sock_error_text(), nullptr) << c.error;
        else
            EXPECT_STREQ(sock_error_text(), c.text) << c.error;
    }
}

TEST(UdpSocket, EmptyReceiveHasNoErrorText)
{
    int s = sock_open_udp();
    ASSERT_GE(s, 0);
    char buffer[1024];
    sock_addr from;
    EXPECT_EQ(sock_recv_from(s, buffer, 1023, &from), -1);
    EXPECT_EQ(sock_error_text(), nullptr);
    sock_close(s);
}

TEST(UdpSocket, DatagramsOverTheLoopback)
{
    sock_addr server_addr;
    int server = bound_socket(&server_addr);
    ASSERT_GE(server, 0);
    int client = sock_open_udp();
    ASSERT_GE(client, 0);

    // The client reaches the server through a resolved text, as the game does.
    sock_addr to;
    std::string host = "127.0.0.1:" + std::to_string(port_of(server_addr));
    ASSERT_EQ(sock_resolve(&to, host.c_str(), 19800), 1);
    const char hello[] = "hello there";
    ASSERT_EQ(sock_send_to(client, hello, 11, &to), 11);

    char buffer[1024];
    sock_addr from;
    int got = -1;
    for (int tries = 0; tries < 2000 && got < 0; tries++)
        got = sock_recv_from(server, buffer, 1023, &from);
    ASSERT_EQ(got, 11);
    EXPECT_EQ(std::memcmp(buffer, hello, 11), 0);
    EXPECT_EQ(from.length, 16);
    EXPECT_EQ(dotted(from), "127.0.0.1");

    // The answer goes back to the sender's address as received.
    ASSERT_EQ(sock_send_to(server, "ok", 2, &from), 2);
    got = -1;
    for (int tries = 0; tries < 2000 && got < 0; tries++)
        got = sock_recv_from(client, buffer, 1023, &from);
    EXPECT_EQ(got, 2);
    EXPECT_EQ(port_of(from), port_of(server_addr));

    // A datagram longer than the capacity is lost with its name, and the
    // next one arrives whole.
    char big[1024];
    std::memset(big, 'x', sizeof big);
    ASSERT_EQ(sock_send_to(client, big, 1024, &to), 1024);
    ASSERT_EQ(sock_send_to(client, big, 1023, &to), 1023);
    got = -1;
    for (int tries = 0; tries < 2000 && got < 0 && !sock_error_text(); tries++)
        got = sock_recv_from(server, buffer, 1023, &from);
    EXPECT_EQ(got, -1);
    EXPECT_STREQ(sock_error_text(), "WSAEMSGSIZE");
    got = sock_recv_from(server, buffer, 1023, &from);
    EXPECT_EQ(got, 1023);

    sock_close(client);
    sock_close(server);
}

TEST(UdpSocket, FailedSendNamesItsError)
{
    sock_addr to;
    ASSERT_EQ(sock_resolve(&to, "127.0.0.1:9", 19800), 1);
    int s = sock_open_udp();
    ASSERT_GE(s, 0);
    sock_close(s);
    EXPECT_EQ(sock_send_to(s, "x", 1, &to), -1);
    EXPECT_STREQ(sock_error_text(), "WSAEBADF");
    // The next call starts with no error.
    ASSERT_EQ(sock_resolve(&to, "127.0.0.1", 19800), 1);
    EXPECT_EQ(sock_error_text(), nullptr);
}

TEST(UdpSocket, ShutdownTwice)
{
    sock_shutdown();
    EXPECT_EQ(sock_started, 0);
    sock_addr a;
    ASSERT_EQ(sock_resolve(&a, "127.0.0.1", 19800), 1);
    EXPECT_EQ(sock_started, 1);
    sock_shutdown();
    EXPECT_EQ(sock_started, 0);
    sock_shutdown();
    EXPECT_EQ(sock_started, 0);
    // The layer starts again for a later connection.
    int s = sock_open_udp();
    EXPECT_GE(s, 0);
    EXPECT_EQ(sock_started, 1);
    sock_close(s);
}
