// The UDP socket layer of the network client: resolving "host[:port]" to an
// IPv4 address, one non-blocking datagram socket, sending and receiving one
// datagram, and a readable name for the last failure. Nothing else in the
// game touches sockets.
//
// Failures return 0 or -1 and leave a text in sock_error_text(). The texts
// are the names the players and server admins already know from the Windows
// builds ("WSAECONNRESET", "WSAEMSGSIZE", "WSAHOST_NOT_FOUND", ...), or the
// bare number of a code that has no name. "Would block" and "interrupted"
// leave no text: a failed receive with no text just means nothing was
// waiting.
#pragma once
#include <sys/socket.h>

#include <cstdint>

// The address of the peer. length is 16 (an IPv4 address) after
// sock_resolve and what the system reported after sock_recv_from.
struct sock_addr {
    int32_t length;
    sockaddr_storage address;  // AF_INET, port and address in network byte order
};

// 1 once the layer has been started (by sock_resolve or sock_open_udp),
// 0 again after sock_shutdown.
extern int sock_started;

// Fills the address from "host", "host:port" (the last colon separates the
// port; a port above 65535 keeps its low 16 bits) or a dotted address. When
// the text after the last colon is not a number, the whole text is the host
// name and default_port applies. The only call here that may block (on the
// name lookup). 1, or 0 when the host is not found.
int sock_resolve(sock_addr* out, const char* host, int default_port);

// How sock_resolve reads a host text: the length of its host part and the
// port (low 16 bits) that applies.
int sock_split_host(const char* text, int default_port, int* port);

// One unbound, non-blocking IPv4 datagram socket; -1 on failure.
int sock_open_udp();

// Bytes sent, or -1.
int sock_send_to(int sock, const void* bytes, int length, const sock_addr* to);

// Receives one datagram of at most capacity bytes and its sender. -1 when
// nothing was received: no error text when nothing was waiting. A longer
// datagram is lost with "WSAEMSGSIZE" (callers pass one byte less than their
// buffer, so that they can always terminate it).
int sock_recv_from(int sock, void* buffer, int capacity, sock_addr* from);

void sock_close(int sock);

// At program exit; does nothing when the layer was never started.
void sock_shutdown();

// The text of the last failure, or null.
const char* sock_error_text();

// Sets the last error text from the current errno.
void sock_set_error_text();

// Sets the last error text for one of the Windows socket codes (10054,
// 11001, ...): null for 10004 and 10035, the code's name, or its number.
void sock_set_error_code(int code);
