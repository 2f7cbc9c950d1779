// IPv4 datagram sockets. A socket is a descriptor; kNoSocket (-1) means none (0 is a real one).
// To stop a thread blocked on a socket, call SocketShutdown from another thread: the wait or
// read ends at once. Close the descriptor only after that thread has left, so a recycled
// descriptor never reaches it.
#pragma once
#include <cstddef>
#include <cstdint>

namespace platform {

constexpr int kNoSocket = -1;

enum class WaitResult { Ready, TimedOut, Failed };

// A new close-on-exec IPv4 datagram socket, or kNoSocket.
int UdpSocketCreate();
// Binds to the port (0: any free one) on every local address; no address reuse.
bool UdpSocketBind(int socket, uint16_t port);
// The local port the socket is bound to (after a bind or the first send).
bool SocketLocalPort(int socket, uint16_t* port);
bool SocketSetReceiveBuffer(int socket, int bytes);
bool SocketSetSendBuffer(int socket, int bytes);

// One datagram to the address (four bytes in network order) and port; bytes sent or -1.
int64_t UdpSendTo(int socket, const void* data, size_t length, const uint8_t address[4], uint16_t port);

// Waits until the socket can be read: timeoutMs < 0 without limit, 0 only looks.
// A socket shut down by SocketShutdown counts as readable (its read then returns 0 bytes).
WaitResult SocketWaitReadable(int socket, int timeoutMs);
// The same over several sockets; *index is the first readable one in array order.
// A kNoSocket entry is skipped.
WaitResult SocketWaitAnyReadable(const int* sockets, int count, int timeoutMs, int* index);

struct DatagramInfo {
    uint8_t address[4];   // sender, network order
    uint16_t port;        // sender's port
    size_t fullLength;    // length of the datagram as it arrived
    bool truncated;       // it was longer than the buffer and was cut
};
// Reads one datagram without waiting, cut to size bytes; bytes stored, or -1 when nothing could
// be read. info may be null.
int64_t UdpReceiveFrom(int socket, void* buffer, size_t size, DatagramInfo* info);

// Wakes every thread waiting on or reading the socket; the descriptor stays valid.
void SocketShutdown(int socket);
void SocketClose(int socket);

// Host name or dotted quad to the first IPv4 address found; false and out untouched on failure.
// A name longer than 253 characters, or with a label longer than 63, fails without a lookup.
bool ResolveIpv4(const char* host, uint8_t address[4]);
// Strict dotted quad ("a.b.c.d", each 0-255); false and out untouched otherwise.
bool ParseIpv4(const char* text, uint8_t address[4]);

}  // namespace platform
