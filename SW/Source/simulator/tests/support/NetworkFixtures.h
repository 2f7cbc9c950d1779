// Test support for the unit's network tasks: an independent frame encoder, raw loopback sockets
// (through the platform layer, never through the datagram layer under test), a python relay that
// sends from the loopback aliases 127.0.0.2 (the central system) and 127.0.0.3 (a foreign host),
// a settings file writer and a fake of the unit state the tasks read.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "IMessageTaskHost.h"
#include "platform/Clock.h"
#include "platform/Process.h"
#include "platform/Socket.h"

namespace nettest {

typedef std::vector<uint8_t> Bytes;

// A frame as the unit protocol lays it out: STX, unit, length, type, version, id, zero payload,
// XOR check byte, ETX; all little-endian.
inline Bytes Frame(uint32_t unit, uint16_t type, uint16_t version, uint32_t id, int32_t length)
{
    Bytes f(static_cast<size_t>(length < 19 ? 19 : length), 0);
    auto put32 = [&f](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            f[at + i] = static_cast<uint8_t>(v >> (8 * i));
    };
    f[0] = 0x02;
    put32(1, unit);
    put32(5, static_cast<uint32_t>(f.size()));
    f[9] = static_cast<uint8_t>(type);
    f[10] = static_cast<uint8_t>(type >> 8);
    f[11] = static_cast<uint8_t>(version);
    f[12] = static_cast<uint8_t>(version >> 8);
    put32(13, id);
    uint8_t check = 0;
    for (size_t i = 0; i + 2 < f.size(); ++i)
        check ^= f[i];
    f[f.size() - 2] = check;
    f[f.size() - 1] = 0x03;
    return f;
}

inline void Reseal(Bytes& f)
{
    uint8_t check = 0;
    for (size_t i = 0; i + 2 < f.size(); ++i)
        check ^= f[i];
    f[f.size() - 2] = check;
}

inline uint16_t TypeOf(const Bytes& f) { return f.size() >= 11 ? static_cast<uint16_t>(f[9] | (f[10] << 8)) : 0xFFFF; }
inline uint16_t VersionOf(const Bytes& f) { return f.size() >= 13 ? static_cast<uint16_t>(f[11] | (f[12] << 8)) : 0xFFFF; }
inline uint32_t IdOf(const Bytes& f)
{
    if (f.size() < 17)
        return 0;
    return static_cast<uint32_t>(f[13]) | (static_cast<uint32_t>(f[14]) << 8) | (static_cast<uint32_t>(f[15]) << 16) |
           (static_cast<uint32_t>(f[16]) << 24);
}

inline std::string Hex(const Bytes& bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (uint8_t b : bytes) {
        text += digits[b >> 4];
        text += digits[b & 15];
    }
    return text;
}

// A raw datagram socket bound to a free port on every local address.
class RawSocket {
public:
    RawSocket() : fd_(platform::UdpSocketCreate())
    {
        if (fd_ != platform::kNoSocket && platform::UdpSocketBind(fd_, 0))
            platform::SocketLocalPort(fd_, &port_);
    }
    ~RawSocket()
    {
        if (fd_ != platform::kNoSocket)
            platform::SocketClose(fd_);
    }
    RawSocket(const RawSocket&) = delete;
    RawSocket& operator=(const RawSocket&) = delete;

    uint16_t Port() const { return port_; }
    bool SendTo(const Bytes& bytes, uint16_t port, const uint8_t address[4] = nullptr)
    {
        static const uint8_t loopback[4] = {127, 0, 0, 1};
        return platform::UdpSendTo(fd_, bytes.data(), bytes.size(), address ? address : loopback, port) ==
               static_cast<int64_t>(bytes.size());
    }
    // The next datagram within timeoutMs; false when none came. arrivalMs: monotonic time.
    bool Receive(Bytes& out, int32_t timeoutMs, int64_t* arrivalMs = nullptr, uint8_t* from = nullptr)
    {
        if (platform::SocketWaitReadable(fd_, timeoutMs) != platform::WaitResult::Ready)
            return false;
        out.assign(70000, 0);
        platform::DatagramInfo info{};
        const int64_t got = platform::UdpReceiveFrom(fd_, out.data(), out.size(), &info);
        if (got < 0)
            return false;
        out.resize(static_cast<size_t>(got));
        if (arrivalMs)
            *arrivalMs = platform::MonotonicMs();
        if (from)
            std::memcpy(from, info.address, 4);
        return true;
    }

private:
    int fd_;
    uint16_t port_ = 0;
};

// A port that was free a moment ago. Drawn below the kernel's ephemeral range (32768 and up), so that
// sockets that parallel tests bind to port 0 cannot take it before the caller binds it.
inline int32_t FreePort()
{
    static std::atomic<uint32_t> drawn{0};
    std::minstd_rand random(platform::ProcessId() * 2654435761u + drawn.fetch_add(1) * 40503u);
    for (int attempt = 0; attempt < 500; ++attempt) {
        const uint16_t port = static_cast<uint16_t>(20000 + random() % 12000);
        const int fd = platform::UdpSocketCreate();
        if (fd == platform::kNoSocket)
            break;
        const bool bound = platform::UdpSocketBind(fd, port);
        platform::SocketClose(fd);
        if (bound)
            return port;
    }
    RawSocket probe;
    return probe.Port();
}

// The python relay: sends bytes from a chosen loopback address to 127.0.0.1:<port>.
class Relay {
public:
    Relay()
    {
        const std::string command = std::string(KIT_PYTHON) + " " + KIT_SOURCE_DIR +
                                    "/SW/Source/simulator/tests/peers/udp_relay.py";
        pipe_ = popen(command.c_str(), "r");
        char line[128];
        if (pipe_ && std::fgets(line, sizeof line, pipe_) && std::strncmp(line, "PORT ", 5) == 0)
            port_ = static_cast<uint16_t>(std::atoi(line + 5));
    }
    ~Relay()
    {
        if (!pipe_)
            return;
        std::string quit = "QUIT";
        control_.SendTo(Bytes(quit.begin(), quit.end()), port_);
        char rest[128];
        while (std::fgets(rest, sizeof rest, pipe_)) {
        }
        pclose(pipe_);
    }
    Relay(const Relay&) = delete;
    Relay& operator=(const Relay&) = delete;

    bool Ready() const { return port_ != 0; }
    // True once the relay has sent the datagram.
    bool Send(const char* source, int32_t port, const Bytes& bytes)
    {
        const std::string text = std::string("SEND ") + source + " " + std::to_string(port) + " " + Hex(bytes);
        if (!control_.SendTo(Bytes(text.begin(), text.end()), port_))
            return false;
        Bytes reply;
        return control_.Receive(reply, 10000) && std::string(reply.begin(), reply.end()) == "SENT";
    }

private:
    FILE* pipe_ = nullptr;
    uint16_t port_ = 0;
    RawSocket control_;
};

inline std::string WriteFile(const std::string& folder, const std::string& name, const std::string& text)
{
    const std::string path = folder + "/" + name;
    std::ofstream out(path);
    out << text;
    return path;
}

class FakeUnitState : public IMessageTaskHost {
public:
    bool IsTerminating() const override { return terminating.load(); }
    bool IsCommunicationOn() const override { return communicationOn.load(); }
    std::atomic<bool> terminating{false};
    std::atomic<bool> communicationOn{true};
};

}  // namespace nettest
