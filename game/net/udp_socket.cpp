/*
 * Wraps POSIX IPv4 datagram sockets and reports their failures under Windows names. A caller
 * resolves a peer address, opens a socket, then hands both to the send and receive calls;
 * resolving or opening sets the started flag on first use. Failures meet in one shared g_error: an
 * errno or lookup result is mapped to a Windows code, then to a name or a decimal number.
 * Resolving, opening, sending and receiving each clear that text first, so it has to be read
 * before the next of these calls.
 */
#include "game/net/udp_socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

int sock_started = 0;

namespace {

// Null means no text. Otherwise it points to a literal in CODE_NAMES or to g_error_number, so it
// is never freed.
const char* g_error = nullptr;
// Holds the longest int, "-2147483648", at 11 characters and its terminator. The next unnamed code
// overwrites it.
char g_error_number[16];

const int WSA_EINTR = 10004;
const int WSA_EWOULDBLOCK = 10035;
const int WSA_EMSGSIZE = 10040;

struct code_name {
    int code;
    const char* name;
};

// The codes that the Windows socket header names, spelled as there (its
// misspelling of 11024 included, since that is what people search for).
const code_name CODE_NAMES[] = {
    {6, "WSA_INVALID_HANDLE"},
    {8, "WSA_NOT_ENOUGH_MEMORY"},
    {87, "WSA_INVALID_PARAMETER"},
    {995, "WSA_OPERATION_ABORTED"},
    {996, "WSA_IO_INCOMPLETE"},
    {997, "WSA_IO_PENDING"},
    {10009, "WSAEBADF"},
    {10013, "WSAEACCES"},
    {10014, "WSAEFAULT"},
    {10022, "WSAEINVAL"},
    {10024, "WSAEMFILE"},
    {10036, "WSAEINPROGRESS"},
    {10037, "WSAEALREADY"},
    {10038, "WSAENOTSOCK"},
    {10039, "WSAEDESTADDRREQ"},
    {10040, "WSAEMSGSIZE"},
    {10041, "WSAEPROTOTYPE"},
    {10042, "WSAENOPROTOOPT"},
    {10043, "WSAEPROTONOSUPPORT"},
    {10044, "WSAESOCKTNOSUPPORT"},
    {10045, "WSAEOPNOTSUPP"},
    {10046, "WSAEPFNOSUPPORT"},
    {10047, "WSAEAFNOSUPPORT"},
    {10048, "WSAEADDRINUSE"},
    {10049, "WSAEADDRNOTAVAIL"},
    {10050, "WSAENETDOWN"},
    {10051, "WSAENETUNREACH"},
    {10052, "WSAENETRESET"},
    {10053, "WSAECONNABORTED"},
    {10054, "WSAECONNRESET"},
    {10055, "WSAENOBUFS"},
    {10056, "WSAEISCONN"},
    {10057, "WSAENOTCONN"},
    {10058, "WSAESHUTDOWN"},
    {10059, "WSAETOOMANYREFS"},
    {10060, "WSAETIMEDOUT"},
    {10061, "WSAECONNREFUSED"},
    {10062, "WSAELOOP"},
    {10063, "WSAENAMETOOLONG"},
    {10064, "WSAEHOSTDOWN"},
    {10065, "WSAEHOSTUNREACH"},
    {10066, "WSAENOTEMPTY"},
    {10067, "WSAEPROCLIM"},
    {10068, "WSAEUSERS"},
    {10069, "WSAEDQUOT"},
    {10070, "WSAESTALE"},
    {10071, "WSAEREMOTE"},
    {10091, "WSASYSNOTREADY"},
    {10092, "WSAVERNOTSUPPORTED"},
    {10093, "WSANOTINITIALISED"},
    {10101, "WSAEDISCON"},
    {10102, "WSAENOMORE"},
    {10103, "WSAECANCELLED"},
    {10104, "WSAEINVALIDPROCTABLE"},
    {10105, "WSAEINVALIDPROVIDER"},
    {10106, "WSAEPROVIDERFAILEDINIT"},
    {10107, "WSASYSCALLFAILURE"},
    {10108, "WSASERVICE_NOT_FOUND"},
    {10109, "WSATYPE_NOT_FOUND"},
    {10110, "WSA_E_NO_MORE"},
    {10111, "WSA_E_CANCELLED"},
    {10112, "WSAEREFUSED"},
    {11001, "WSAHOST_NOT_FOUND"},
    {11002, "WSATRY_AGAIN"},
    {11003, "WSANO_RECOVERY"},
    {11004, "WSANO_DATA"},
    {11005, "WSA_QOS_RECEIVERS"},
    {11006, "WSA_QOS_SENDERS"},
    {11007, "WSA_QOS_NO_SENDERS"},
    {11008, "WSA_QOS_NO_RECEIVERS"},
    {11009, "WSA_QOS_REQUEST_CONFIRMED"},
    {11010, "WSA_QOS_ADMISSION_FAILURE"},
    {11011, "WSA_QOS_POLICY_FAILURE"},
    {11012, "WSA_QOS_BAD_STYLE"},
    {11013, "WSA_QOS_BAD_OBJECT"},
    {11014, "WSA_QOS_TRAFFIC_CTRL_ERROR"},
    {11015, "WSA_QOS_GENERIC_ERROR"},
    {11016, "WSA_QOS_ESERVICETYPE"},
    {11017, "WSA_QOS_EFLOWSPEC"},
    {11018, "WSA_QOS_EPROVSPECBUF"},
    {11019, "WSA_QOS_EFILTERSTYLE"},
    {11020, "WSA_QOS_EFILTERTYPE"},
    {11021, "WSA_QOS_EFILTERCOUNT"},
    {11022, "WSA_QOS_EOBJLENGTH"},
    {11023, "WSA_QOS_EFLOWCOUNT"},
    {11024, "WSA_QOS_EUNKOWNPSOBJ"},
    {11025, "WSA_QOS_EPOLICYOBJ"},
    {11026, "WSA_QOS_EFLOWDESC"},
    {11027, "WSA_QOS_EPSFLOWSPEC"},
    {11028, "WSA_QOS_EPSFILTERSPEC"},
    {11029, "WSA_QOS_ESDMODEOBJ"},
    {11030, "WSA_QOS_ESHAPERATEOBJ"},
    {11031, "WSA_QOS_RESERVED_PETYPE"},
};

// The Windows code of a POSIX errno that has one, else 0.
int windows_code(int error)
{
    // 0 is free to mean "no counterpart", since no case returns it; sock_set_error_text then shows
    // the errno itself.
    switch (error) {
    case EINTR: return WSA_EINTR;
    case EAGAIN: return WSA_EWOULDBLOCK;
#if EWOULDBLOCK != EAGAIN
    // Where both names have one value, as on Linux, a second case label would not compile, hence
    // the guard.
    case EWOULDBLOCK: return WSA_EWOULDBLOCK;
#endif
    case ENOMEM: return 8;
    case EBADF: return 10009;
    case EACCES: return 10013;
    case EFAULT: return 10014;
    case EINVAL: return 10022;
    case EMFILE: return 10024;
    case EINPROGRESS: return 10036;
    case EALREADY: return 10037;
    case ENOTSOCK: return 10038;
    case EDESTADDRREQ: return 10039;
    case EMSGSIZE: return WSA_EMSGSIZE;
    case EPROTOTYPE: return 10041;
    case ENOPROTOOPT: return 10042;
    case EPROTONOSUPPORT: return 10043;
    case ESOCKTNOSUPPORT: return 10044;
    case EOPNOTSUPP: return 10045;
    case EPFNOSUPPORT: return 10046;
    case EAFNOSUPPORT: return 10047;
    case EADDRINUSE: return 10048;
    case EADDRNOTAVAIL: return 10049;
    case ENETDOWN: return 10050;
    case ENETUNREACH: return 10051;
    case ENETRESET: return 10052;
    case ECONNABORTED: return 10053;
    case ECONNRESET: return 10054;
    case ENOBUFS: return 10055;
    case EISCONN: return 10056;
    case ENOTCONN: return 10057;
    case ESHUTDOWN: return 10058;
    case ETOOMANYREFS: return 10059;
    case ETIMEDOUT: return 10060;
    case ECONNREFUSED: return 10061;
    case ELOOP: return 10062;
    case ENAMETOOLONG: return 10063;
    case EHOSTDOWN: return 10064;
    case EHOSTUNREACH: return 10065;
    case ENOTEMPTY: return 10066;
    case EUSERS: return 10068;
    case EDQUOT: return 10069;
    case ESTALE: return 10070;
    case EREMOTE: return 10071;
    default: return 0;
    }
}

// The Windows code of a failed name lookup.
int lookup_code(int result)
{
    // getaddrinfo has its own result codes, separate from errno. EAI_SYSTEM is handled by
    // sock_resolve before it gets here; a zero result with an empty list falls to the default,
    // 11003.
    switch (result) {
    case EAI_NONAME: return 11001;
#ifdef EAI_NODATA
    case EAI_NODATA: return 11004;
#endif
    case EAI_AGAIN: return 11002;
    case EAI_FAIL: return 11003;
    case EAI_MEMORY: return 8;
    default: return 11003;
    }
}

void start()
{
    // Nothing to start on POSIX; the flag keeps the layer's lifecycle the
    // same on every system.
    sock_started = 1;
}

// The port after the last colon, read as "%d" reads it: optional blanks and
// sign, then at least one digit; what follows the digits is not looked at.
bool read_port(const char* text, long long* port)
{
    char* end = nullptr;
    // A number too large for long long is clamped by strtoll, not refused: LLONG_MAX masked to 16
    // bits later becomes port 65535.
    long long value = std::strtoll(text, &end, 10);
    // No digits were read, so *port is left alone and the caller's default stays in force.
    if (end == text)
        return false;
    *port = value;
    return true;
}

}  // namespace

int sock_split_host(const char* text, int default_port, int* port)
{
    // With "host:70000" the length is 4 and the port 70000 - 65536 = 4464. With "host:abc" the
    // length is 8, the colon included, and the default port applies.
    int length = static_cast<int>(std::strlen(text));
    long long number = default_port;
    const char* colon = std::strrchr(text, ':');
    if (colon && read_port(colon + 1, &number))
        length = static_cast<int>(colon - text);
    *port = static_cast<int>(static_cast<unsigned long long>(number) & 0xffffu);
    return length;
}

const char* sock_error_text()
{
    return g_error;
}

void sock_set_error_code(int code)
{
    g_error = nullptr;
    // Both codes are normal for a non-blocking socket, so the text stays null and a polling caller
    // can tell an idle socket from a real failure.
    if (code == WSA_EINTR || code == WSA_EWOULDBLOCK)
        return;
    for (const code_name& c : CODE_NAMES) {
        if (c.code == code) {
            g_error = c.name;
            return;
        }
    }
    // Not in the table: 12345, for example, becomes the text "12345".
    std::snprintf(g_error_number, sizeof g_error_number, "%d", code);
    g_error = g_error_number;
}

void sock_set_error_text()
{
    // errno is copied first, before another library call can change it.
    int error = errno;
    int code = windows_code(error);
    if (code != 0) {
        sock_set_error_code(code);
        return;
    }
    // Here the number is the POSIX errno, not a Windows code: EPERM on Linux gives "1".
    std::snprintf(g_error_number, sizeof g_error_number, "%d", error);
    g_error = g_error_number;
}

int sock_resolve(sock_addr* out, const char* name, int default_port)
{
    if (!sock_started)
        start();
    g_error = nullptr;
    std::memset(out, 0, sizeof *out);
    out->length = static_cast<int32_t>(sizeof(sockaddr_in));

    // sock_split_host runs strlen and strrchr on the text, which need a real string.
    if (!name)
        name = "";
    int port = 0;
    // Copied because getaddrinfo wants a terminated string, while in "host:port" a colon follows
    // the host part. The same call fills port, which sin_port needs below.
    std::string host(name, size_t(sock_split_host(name, default_port, &port)));

    sockaddr_in* in = reinterpret_cast<sockaddr_in*>(&out->address);
    in->sin_family = AF_INET;
    in->sin_port = htons(static_cast<uint16_t>(port));

    addrinfo hints;
    std::memset(&hints, 0, sizeof hints);
    // IPv4 only, which is what makes the cast of ai_addr to sockaddr_in valid below.
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* found = nullptr;
    int result = getaddrinfo(host.c_str(), nullptr, &hints, &found);
    if (result != 0 || !found) {
        // EAI_SYSTEM means the reason is in errno; the other results carry it themselves. On
        // failure the family and port stay filled in, with a zero address.
        sock_set_error_code(result == EAI_SYSTEM ? windows_code(errno) : lookup_code(result));
        return 0;
    }
    // Takes the first address found. It is already in network byte order, so unlike the port it is
    // copied unconverted.
    in->sin_addr = reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr;
    freeaddrinfo(found);
    return 1;
}

int sock_open_udp()
{
    if (!sock_started)
        start();
    g_error = nullptr;
    int sock = socket(AF_INET, SOCK_DGRAM, 0);
    if (sock < 0) {
        sock_set_error_text();
        return -1;
    }
    // Adds O_NONBLOCK to the flags already set. Without it sock_recv_from would wait for a
    // datagram instead of returning -1 at once.
    int flags = fcntl(sock, F_GETFL, 0);
    if (flags < 0 || fcntl(sock, F_SETFL, flags | O_NONBLOCK) < 0) {
        // Comes before close, which may change errno.
        sock_set_error_text();
        close(sock);
        return -1;
    }
    return sock;
}

int sock_send_to(int sock, const void* bytes, int length, const sock_addr* to)
{
    g_error = nullptr;
    // A negative length is sent as an empty datagram; converted directly to size_t it would become
    // a huge count.
    ssize_t sent = sendto(sock, bytes, static_cast<size_t>(length < 0 ? 0 : length), 0,
                          reinterpret_cast<const sockaddr*>(&to->address), static_cast<socklen_t>(to->length));
    if (sent < 0) {
        sock_set_error_text();
        return -1;
    }
    return static_cast<int>(sent);
}

int sock_recv_from(int sock, void* buffer, int capacity, sock_addr* from)
{
    g_error = nullptr;
    // In and out: the room for the sender's address going in, its actual size coming back.
    socklen_t length = sizeof from->address;
    // MSG_TRUNC makes Linux report a longer datagram's real length instead of
    // quietly cutting it; such a datagram is lost, as the protocol expects.
    ssize_t got = recvfrom(sock, buffer, static_cast<size_t>(capacity < 0 ? 0 : capacity), MSG_TRUNC,
                           reinterpret_cast<sockaddr*>(&from->address), &length);
    if (got < 0) {
        sock_set_error_text();
        return -1;
    }
    // With a capacity of 1000, a 1200-byte datagram returns 1200 and is refused here. An empty
    // datagram returns 0, which is distinct from the -1 of nothing waiting.
    if (got > capacity) {
        sock_set_error_code(WSA_EMSGSIZE);
        return -1;
    }
    from->length = static_cast<int32_t>(length);
    return static_cast<int>(got);
}

void sock_close(int sock)
{
    // The system may give the same number to a later socket, so the caller must forget it. The
    // last error text is kept.
    close(sock);
}

void sock_shutdown()
{
    // Clears only the flag: open sockets stay open until sock_close, and a later resolve or open
    // sets it again.
    sock_started = 0;
}
