/*
 * Sends and receives datagrams over one descriptor that other threads may close at any time.
 * Sending and receiving bracket their system calls with Enter and Leave, which count the users
 * under the lock, so the lock is not held while a call waits. CloseLocked takes the descriptor out
 * of use at once, but closes it only when nobody is counted; otherwise it is parked until the last
 * Leave. Bind and Open both replace a descriptor held before.
 */
#include "aUdpSocket.h"

#include "platform/Socket.h"

namespace {

bool ValidPort(int port, bool zeroAllowed) { return port >= (zeroAllowed ? 0 : 1) && port <= 65535; }

}  // namespace

aUdpSocket::aUdpSocket() : handle_(platform::kNoSocket), remotePort_(0), users_(0) {}

aUdpSocket::~aUdpSocket() {
    std::lock_guard<std::mutex> guard(lock_);
    CloseLocked();
    // Nobody can be inside an operation while the object is destroyed.
    for (int fd : closeLater_) platform::SocketClose(fd);
    closeLater_.clear();
}

// The caller must hold lock_. A second call finds no descriptor and only clears the port again, so
// closing twice is harmless.
void aUdpSocket::CloseLocked() {
    int fd = handle_.exchange(platform::kNoSocket);
    remotePort_ = 0;
    if (fd == platform::kNoSocket) return;
    if (users_ > 0) {
        // Wake the waiting operation; the descriptor goes when it has left.
        platform::SocketShutdown(fd);
        closeLater_.push_back(fd);
    } else {
        platform::SocketClose(fd);
    }
}

// A caller that gets kNoSocket was not counted and must not call Leave; any other result needs
// exactly one Leave.
int aUdpSocket::Enter() {
    std::lock_guard<std::mutex> guard(lock_);
    int fd = handle_.load();
    if (fd != platform::kNoSocket) ++users_;
    return fd;
}

void aUdpSocket::Leave() {
    std::lock_guard<std::mutex> guard(lock_);
    // The count covers the whole object, not one descriptor. With two threads inside, a close
    // parks the descriptor, the first Leave brings the count to 1 and returns, and the second
    // brings it to 0 and closes it.
    if (--users_ > 0) return;
    for (int fd : closeLater_) platform::SocketClose(fd);
    closeLater_.clear();
}

int aUdpSocket::AcquireHandle() { return Enter(); }

void aUdpSocket::ReleaseHandle() { Leave(); }

// Port 0 is accepted here, unlike in SendTo. The old descriptor is closed before the port is
// checked, so a refused call also leaves the socket closed.
bool aUdpSocket::Bind(int port) {
    std::lock_guard<std::mutex> guard(lock_);
    CloseLocked();
    if (!ValidPort(port, true)) return false;
    int fd = platform::UdpSocketCreate();
    if (fd == platform::kNoSocket) return false;
    if (!platform::UdpSocketBind(fd, static_cast<uint16_t>(port))) {
        platform::SocketClose(fd);
        return false;
    }
    handle_ = fd;
    return true;
}

bool aUdpSocket::Open(const aIpAddr& remote, int port) {
    aIpAddr address(remote);  // remote may be this socket's own remembered address
    std::lock_guard<std::mutex> guard(lock_);
    CloseLocked();
    int fd = platform::UdpSocketCreate();
    if (fd == platform::kNoSocket) return false;
    handle_ = fd;
    remoteAddress_ = address;
    // The port is stored unchecked; a value outside 1 to 65535 makes a later Send return 0.
    remotePort_ = port;
    return true;
}

int aUdpSocket::SendTo(const void* data, int length, const aIpAddr& address, int port) {
    if (data == nullptr || length <= 0 || !ValidPort(port, false)) return 0;
    int fd = Enter();
    if (fd == platform::kNoSocket) return 0;
    int64_t sent = platform::UdpSendTo(fd, data, static_cast<size_t>(length), address.GetAddress(),
                                       static_cast<uint16_t>(port));
    Leave();
    if (sent <= 0) return 0;
    // The destination becomes the default for Send only after something was sent, so a failed send
    // keeps the former one.
    if (&address != &remoteAddress_) remoteAddress_ = address;
    remotePort_ = port;
    return static_cast<int>(sent);
}

int aUdpSocket::Send(const void* data, int length) {
    aIpAddr address(remoteAddress_);
    return SendTo(data, length, address, remotePort_.load());
}

int aUdpSocket::Receive(void* buffer, int size, int timeoutMs, aIpAddr* sender, ReceiveInfo* info) {
    ReceiveInfo local;
    ReceiveInfo& out = info != nullptr ? *info : local;
    out = ReceiveInfo();
    if (buffer == nullptr || size <= 0) {
        out.failed = true;
        return 0;
    }
    int fd = Enter();
    if (fd == platform::kNoSocket) {
        out.failed = true;
        return 0;
    }
    // A timeout of zero does not poll: zero and negative values are both passed on as -1.
    platform::WaitResult waited = platform::SocketWaitReadable(fd, timeoutMs > 0 ? timeoutMs : -1);
    int64_t read = -1;
    platform::DatagramInfo datagram;
    // A Close from another thread also wakes the wait: then nothing is read.
    if (waited == platform::WaitResult::Ready && handle_.load() == fd) {
        read = platform::UdpReceiveFrom(fd, buffer, static_cast<size_t>(size), &datagram);
    }
    Leave();
    if (waited == platform::WaitResult::TimedOut) {
        out.timedOut = true;
        return 0;
    }
    // The initial -1 is still there when the wait failed or the handle changed, so both report a
    // failure. An empty datagram gives 0 with failed left false.
    if (read < 0) {
        out.failed = true;
        return 0;
    }
    if (sender != nullptr) sender->SetAddress(datagram.address);
    out.senderPort = datagram.port;
    out.truncated = datagram.truncated;
    return static_cast<int>(read);
}

void aUdpSocket::Close() {
    std::lock_guard<std::mutex> guard(lock_);
    CloseLocked();
}

bool aUdpSocket::IsOpen() const { return handle_.load() != platform::kNoSocket; }

int aUdpSocket::GetHandle() const { return handle_.load(); }

int aUdpSocket::GetLocalPort() const {
    // Only the owner thread asks, so the handle stays valid across the call.
    int fd = handle_.load();
    uint16_t port = 0;
    if (fd == platform::kNoSocket || !platform::SocketLocalPort(fd, &port)) return 0;
    return port;
}
