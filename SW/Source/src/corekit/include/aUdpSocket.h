// aUdpSocket: a plain IPv4 datagram socket, bound to a local port for receiving or opened towards
// a remembered remote address for sending. Owned by one task; another thread may call Close to
// stop it, which ends a Receive waiting on it (it returns 0).
#pragma once
#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>
#include "aCommChannel.h"
#include "aIpAddr.h"

class aUdpSocket : public aCommChannel {
public:
    // What the last Receive saw, beyond its byte count.
    struct ReceiveInfo {
        int senderPort = 0;      // the sender's port when a datagram was read
        bool timedOut = false;   // nothing arrived within the time-out
        bool failed = false;     // the wait or the read failed, or the socket was closed
        bool truncated = false;  // the datagram was longer than the buffer and was cut
    };

    aUdpSocket();
    ~aUdpSocket() override;
    aUdpSocket(const aUdpSocket&) = delete;
    aUdpSocket& operator=(const aUdpSocket&) = delete;

    // Closes any socket held, then binds a new one to the port (0: a free one, see GetLocalPort)
    // on every local address. On failure the object holds no socket.
    bool Bind(int port);
    // Closes any socket held, makes a new unbound one and remembers the remote address and port.
    bool Open(const aIpAddr& remote, int port);
    // One datagram; 0 on failure, else the bytes sent, and address and port become the remote.
    int SendTo(const void* data, int length, const aIpAddr& address, int port);
    // SendTo the remembered remote.
    int Send(const void* data, int length);
    // Waits at most timeoutMs (0 or less: without limit) for a datagram and reads it, cut to size
    // bytes. 0 on a time-out, a failure or a close from another thread (never an empty datagram).
    // The sender's bytes go to *sender when given; info, when given, tells the rest.
    int Receive(void* buffer, int size, int timeoutMs, aIpAddr* sender, ReceiveInfo* info = nullptr);
    // Safe from another thread while Receive waits: the wait ends, and the descriptor is released
    // once that Receive has returned. Handle -1 and remote port 0 afterwards.
    void Close();

    bool IsOpen() const override;
    int GetHandle() const override;
    // The local port of the socket; 0 when it has none or is not bound yet.
    int GetLocalPort() const;
    const aIpAddr& GetRemoteAddress() const { return remoteAddress_; }
    int GetRemotePort() const { return remotePort_.load(); }

protected:
    int AcquireHandle() override;
    void ReleaseHandle() override;

private:
    // Takes the handle for one operation (-1 when none); Leave releases descriptors closed
    // meanwhile once nobody uses them.
    int Enter();
    void Leave();
    void CloseLocked();

    mutable std::mutex lock_;
    std::atomic<int> handle_;
    aIpAddr remoteAddress_;
    std::atomic<int> remotePort_;
    int users_;                    // operations in progress on a handle
    std::vector<int> closeLater_;  // shut down, closed when users_ drops to 0
};
