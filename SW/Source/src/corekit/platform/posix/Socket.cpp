// POSIX (BSD) datagram sockets.
#include "platform/Socket.h"

#include <cerrno>
#include <cstring>
#include <ctime>

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/types.h>
#include <unistd.h>

namespace platform {

namespace {

constexpr int kMaxPollSockets = 1024;

int64_t MonotonicNowMs() {
    struct timespec now;
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

sockaddr_in MakeAddress(const uint8_t address[4], uint16_t port) {
    sockaddr_in out;
    std::memset(&out, 0, sizeof out);
    out.sin_family = AF_INET;
    out.sin_port = htons(port);
    std::memcpy(&out.sin_addr.s_addr, address, 4);
    return out;
}

// poll() that survives signals: the remaining time is recomputed after an interruption.
int PollRetrying(struct pollfd* fds, nfds_t count, int timeoutMs) {
    // Fixed once before the loop, so repeated signals cannot stretch the wait.
    const int64_t deadline = timeoutMs >= 0 ? MonotonicNowMs() + timeoutMs : 0;
    int wait = timeoutMs < 0 ? -1 : timeoutMs;
    for (;;) {
        int n = ::poll(fds, count, wait);
        if (n >= 0 || errno != EINTR) return n;
        if (timeoutMs >= 0) {
            // With 100 ms asked for and 30 gone, 70 are left. A passed deadline becomes 0, one
            // last poll without blocking, because a negative value would wait for ever.
            int64_t left = deadline - MonotonicNowMs();
            wait = left > 0 ? static_cast<int>(left) : 0;
        }
    }
}

// Hang-ups and errors count as readable too, so a waiter wakes up when the socket is shut down and
// not only when data arrives.
bool Readable(short revents) {
    return (revents & (POLLIN | POLLHUP | POLLERR | POLLRDHUP)) != 0;
}

// A host name of at most 253 characters in labels of at most 63: a longer text is no name any
// lookup can find, so it is refused before one is asked.
bool FitsHostNameLimits(const char* host) {
    size_t total = 0;
    size_t label = 0;
    for (const char* p = host; *p != '\0'; ++p) {
        if (++total > 253) return false;
        // A dot ends the label but still counts toward the total: "a.bc" has 4 characters, in
        // labels of 1 and 2.
        label = *p == '.' ? 0 : label + 1;
        if (label > 63) return false;
    }
    return true;
}

}  // namespace

int UdpSocketCreate() {
    int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    // Every failure becomes kNoSocket. SOCK_CLOEXEC keeps the descriptor from passing to a program
    // started with exec.
    return fd >= 0 ? fd : kNoSocket;
}

// Binds on all local interfaces. Port 0 lets the system pick a free port, which SocketLocalPort
// can then report.
bool UdpSocketBind(int socket, uint16_t port) {
    if (socket < 0) return false;
    static const uint8_t kAny[4] = {0, 0, 0, 0};
    sockaddr_in address = MakeAddress(kAny, port);
    return ::bind(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
}

// Gives the port in host byte order and leaves the output untouched on failure.
bool SocketLocalPort(int socket, uint16_t* port) {
    if (socket < 0 || port == nullptr) return false;
    sockaddr_in address;
    socklen_t length = sizeof address;
    if (::getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length) != 0) return false;
    *port = ntohs(address.sin_port);
    return true;
}

// Linux doubles the requested size and caps it at a system limit, so success does not promise
// exactly this many bytes.
bool SocketSetReceiveBuffer(int socket, int bytes) {
    return socket >= 0 && ::setsockopt(socket, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes) == 0;
}

bool SocketSetSendBuffer(int socket, int bytes) {
    return socket >= 0 && ::setsockopt(socket, SOL_SOCKET, SO_SNDBUF, &bytes, sizeof bytes) == 0;
}

int64_t UdpSendTo(int socket, const void* data, size_t length, const uint8_t address[4], uint16_t port) {
    // Null data is allowed with length 0, since an empty datagram is valid; a result of 0 is
    // therefore a success, and only -1 is a failure.
    if (socket < 0 || (data == nullptr && length > 0) || address == nullptr) return -1;
    sockaddr_in target = MakeAddress(address, port);
    for (;;) {
        ssize_t n = ::sendto(socket, data, length, MSG_NOSIGNAL,
                             reinterpret_cast<const sockaddr*>(&target), sizeof target);
        if (n >= 0) return static_cast<int64_t>(n);
        if (errno != EINTR) return -1;
    }
}

WaitResult SocketWaitReadable(int socket, int timeoutMs) {
    int index = 0;
    // The index can only be 0 here, so it is dropped.
    return SocketWaitAnyReadable(&socket, 1, timeoutMs, &index);
}

// Reports the first ready socket in array order, so earlier entries win when several are ready.
// The index is written only with Ready and may be null.
WaitResult SocketWaitAnyReadable(const int* sockets, int count, int timeoutMs, int* index) {
    if (sockets == nullptr || count <= 0 || count > kMaxPollSockets) return WaitResult::Failed;
    // A fixed array on the stack, which is why a larger count is refused above.
    struct pollfd fds[kMaxPollSockets];
    int live = 0;
    for (int i = 0; i < count; ++i) {
        // A negative descriptor is ignored by poll().
        fds[i].fd = sockets[i];
        fds[i].events = POLLIN | POLLRDHUP;
        fds[i].revents = 0;
        if (sockets[i] >= 0) ++live;
    }
    // With only negative descriptors poll would sleep until the timeout, or for ever without one.
    if (live == 0) return WaitResult::Failed;
    int n = PollRetrying(fds, static_cast<nfds_t>(count), timeoutMs);
    if (n < 0) return WaitResult::Failed;
    if (n == 0) return WaitResult::TimedOut;
    for (int i = 0; i < count; ++i) {
        // POLLNVAL marks a descriptor that is not open. The scan stops at the first result, so
        // such an entry gives Failed only if no ready socket comes before it.
        if ((fds[i].revents & POLLNVAL) != 0) return WaitResult::Failed;
        if (Readable(fds[i].revents)) {
            if (index != nullptr) *index = i;
            return WaitResult::Ready;
        }
    }
    return WaitResult::Failed;
}

// Does not block: with nothing queued it returns -1, just as for an error, so wait for readability
// first. The result is the number of bytes stored, which may be less than the datagram held.
int64_t UdpReceiveFrom(int socket, void* buffer, size_t size, DatagramInfo* info) {
    if (socket < 0 || (buffer == nullptr && size > 0)) return -1;
    sockaddr_in sender;
    for (;;) {
        // Cleared on each round, so the sender reads as zeros if the call fills in no address.
        std::memset(&sender, 0, sizeof sender);
        socklen_t length = sizeof sender;
        // MSG_TRUNC makes the result the datagram's full length even when it was cut.
        ssize_t n = ::recvfrom(socket, buffer, size, MSG_DONTWAIT | MSG_TRUNC,
                               reinterpret_cast<sockaddr*>(&sender), &length);
        if (n < 0) {
            if (errno == EINTR) continue;
            return -1;
        }
        size_t full = static_cast<size_t>(n);
        // A datagram of 2000 bytes read into a buffer of 1500 gives full 2000, stored 1500 and
        // truncated set.
        size_t stored = full < size ? full : size;
        if (info != nullptr) {
            std::memcpy(info->address, &sender.sin_addr.s_addr, 4);
            info->port = ntohs(sender.sin_port);
            info->fullLength = full;
            info->truncated = full > size;
        }
        return static_cast<int64_t>(stored);
    }
}

void SocketShutdown(int socket) {
    // On an unconnected datagram socket this reports ENOTCONN but still wakes every waiter.
    if (socket >= 0) ::shutdown(socket, SHUT_RDWR);
}

void SocketClose(int socket) {
    if (socket >= 0) ::close(socket);
}

// inet_pton takes only four decimal parts with dots, so "10.1" is refused; the output changes only
// on success.
bool ParseIpv4(const char* text, uint8_t address[4]) {
    if (text == nullptr || address == nullptr) return false;
    struct in_addr parsed;
    if (::inet_pton(AF_INET, text, &parsed) != 1) return false;
    std::memcpy(address, &parsed.s_addr, 4);
    return true;
}

// Numeric text is answered without a lookup. Otherwise getaddrinfo may block the caller while it
// asks a name server, and the first IPv4 result is used.
bool ResolveIpv4(const char* host, uint8_t address[4]) {
    if (host == nullptr || address == nullptr || *host == '\0') return false;
    if (ParseIpv4(host, address)) return true;
    if (!FitsHostNameLimits(host)) return false;
    struct addrinfo hints;
    std::memset(&hints, 0, sizeof hints);
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    struct addrinfo* found = nullptr;
    if (::getaddrinfo(host, nullptr, &hints, &found) != 0 || found == nullptr) return false;
    bool ok = false;
    for (struct addrinfo* entry = found; entry != nullptr; entry = entry->ai_next) {
        if (entry->ai_family == AF_INET && entry->ai_addr != nullptr) {
            const sockaddr_in* in = reinterpret_cast<const sockaddr_in*>(entry->ai_addr);
            std::memcpy(address, &in->sin_addr.s_addr, 4);
            ok = true;
            break;
        }
    }
    ::freeaddrinfo(found);
    return ok;
}

}  // namespace platform
