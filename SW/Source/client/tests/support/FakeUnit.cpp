/*
 * Gives the tests a frame codec, UDP sockets and small helpers for files, ports and waiting. A
 * Responder runs a thread that receives datagrams through its UdpPeer, decodes them and calls the
 * handler, which can answer through the same peer. Timed waits measure against NowMs, a steady
 * clock, so a change of the system time does not disturb them.
 */
#include "FakeUnit.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

namespace fake {

void PutU16(Bytes& b, size_t at, uint16_t v)
{
    b.at(at) = static_cast<uint8_t>(v);
    b.at(at + 1) = static_cast<uint8_t>(v >> 8);
}
void PutU32(Bytes& b, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i) b.at(at + i) = static_cast<uint8_t>(v >> (8 * i));
}
uint32_t ReadU32(const Bytes& b, size_t at)
{
    uint32_t v = 0;
    // Starts at the highest byte, so the bytes 78 56 34 12 give 0x12345678.
    for (int i = 3; i >= 0; --i) v = (v << 8) | b.at(at + i);
    return v;
}

Bytes Blob(size_t size, uint8_t seed)
{
    Bytes b(size);
    // 131 is odd, so the product takes 256 different byte values in 256 steps; the XOR with i >> 9
    // alters the pattern from one 512-byte stretch to the next.
    for (size_t i = 0; i < size; ++i) b[i] = static_cast<uint8_t>((i * 131 + seed) ^ (i >> 9));
    return b;
}

Bytes Encode(uint32_t unitId, uint16_t type, uint16_t version, uint32_t id, const Bytes& payload)
{
    // 17 header bytes, the payload, the check byte and ETX: a 2-byte payload gives 21 bytes, with
    // the check byte at 19 and ETX at 20.
    Bytes b(19 + payload.size());
    b[0] = 0x02;
    PutU32(b, 1, unitId);
    PutU32(b, 5, static_cast<uint32_t>(b.size()));
    PutU16(b, 9, type);
    PutU16(b, 11, version);
    PutU32(b, 13, id);
    std::copy(payload.begin(), payload.end(), b.begin() + 17);
    uint8_t x = 0;
    // Covers STX up to the last payload byte and stops before the check byte.
    for (size_t i = 0; i + 2 < b.size(); ++i) x ^= b[i];
    b[b.size() - 2] = x;
    b[b.size() - 1] = 0x03;
    return b;
}

bool Decode(const Bytes& b, Frame& f)
{
    // The minimum keeps the fixed positions below in range. A frame with bad markers or a bad
    // check byte still returns true, with frameOk or checkOk false; the length field is stored
    // without being compared to the size.
    if (b.size() < 19) return false;
    f.size = b.size();
    f.unitId = ReadU32(b, 1);
    f.length = ReadU32(b, 5);
    f.type = static_cast<uint16_t>(b[9] | b[10] << 8);
    f.version = static_cast<uint16_t>(b[11] | b[12] << 8);
    f.id = ReadU32(b, 13);
    f.payload.assign(b.begin() + 17, b.end() - 2);
    uint8_t x = 0;
    for (size_t i = 0; i + 2 < b.size(); ++i) x ^= b[i];
    f.checkOk = x == b[b.size() - 2];
    f.frameOk = b[0] == 0x02 && b.back() == 0x03;
    return true;
}

UdpPeer::UdpPeer(const char* ip, uint16_t port) : ip_(ip)
{
    fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0) return;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    inet_pton(AF_INET, ip, &a.sin_addr);
    // A failed bind leaves the port at 0 and does not throw; FreeUdpPort relies on this to
    // recognise a taken port.
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        ::close(fd_);
        fd_ = -1;
        return;
    }
    socklen_t len = sizeof a;
    // Asks the kernel for the bound port, which is not known beforehand when port 0 was requested.
    getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
}

UdpPeer::~UdpPeer()
{
    if (fd_ >= 0) ::close(fd_);
}

bool UdpPeer::SendTo(const Bytes& bytes, uint16_t port, const char* ip)
{
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    inet_pton(AF_INET, ip, &a.sin_addr);
    return ::sendto(fd_, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&a), sizeof a) ==
           static_cast<ssize_t>(bytes.size());
}

bool UdpPeer::Receive(Bytes& out, int timeoutMs, std::string* fromIp, uint16_t* fromPort)
{
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, timeoutMs) <= 0) return false;
    // Larger than the largest UDP datagram, so nothing is cut off; the buffer is shrunk to the
    // received size afterwards.
    out.resize(70000);
    sockaddr_in a{};
    socklen_t len = sizeof a;
    ssize_t n = ::recvfrom(fd_, out.data(), out.size(), 0, reinterpret_cast<sockaddr*>(&a), &len);
    if (n < 0) return false;
    out.resize(static_cast<size_t>(n));
    if (fromIp) {
        char text[INET_ADDRSTRLEN] = {};
        inet_ntop(AF_INET, &a.sin_addr, text, sizeof text);
        *fromIp = text;
    }
    if (fromPort) *fromPort = ntohs(a.sin_port);
    return true;
}

bool UdpPeer::ReceiveType(uint16_t type, Frame& out, int timeoutMs)
{
    // The deadline is fixed once, so dropped frames do not extend the wait. After a false return,
    // out may hold the last dropped frame.
    int64_t end = NowMs() + timeoutMs;
    for (;;) {
        int64_t left = end - NowMs();
        if (left <= 0) return false;
        Bytes bytes;
        if (!Receive(bytes, static_cast<int>(left))) return false;
        if (Decode(bytes, out) && out.type == type) return true;
    }
}

Responder::Responder(const char* ip, Handler handler) : peer_(ip), handler_(std::move(handler))
{
    thread_ = std::thread([this] {
        while (!stop_) {
            Bytes bytes;
            // The short time-out lets the loop notice stop_ within about 20 ms when no traffic
            // arrives.
            if (!peer_.Receive(bytes, 20)) continue;
            Frame f;
            if (Decode(bytes, f)) handler_(f, peer_);
        }
    });
}

Responder::~Responder() { Stop(); }

void Responder::Stop()
{
    stop_ = true;
    // The joinable test lets the destructor follow an explicit Stop. A handler must not call this,
    // since a thread cannot join itself.
    if (thread_.joinable()) thread_.join();
}

uint16_t FreeUdpPort()
{
    // Drawn below the kernel's ephemeral range (32768 and up), so that sockets that parallel tests
    // bind to port 0 cannot take the port before the caller binds it.
    static std::atomic<uint32_t> drawn{0};
    // The process id and the counter vary the seed between parallel test processes and between
    // calls.
    std::minstd_rand random(static_cast<uint32_t>(getpid()) * 2654435761u + drawn.fetch_add(1) * 40503u);
    for (int attempt = 0; attempt < 500; ++attempt) {
        const uint16_t port = static_cast<uint16_t>(20000 + random() % 12000);
        // Draws from 20000 to 31999 and binds on all addresses, so a port in use on a loopback
        // alias is passed over too. The probe closes at the end of each round, so the returned
        // port is not reserved.
        UdpPeer probe("0.0.0.0", port);
        if (probe.Port() == port) return port;
    }
    UdpPeer p("127.0.0.1", 0);
    return p.Port();
}

TempDir::TempDir()
{
    char pattern[] = "/tmp/keltotest-XXXXXX";
    const char* made = mkdtemp(pattern);
    // When no folder can be made, files go straight into /tmp, which the destructor must then
    // leave alone.
    path_ = made ? made : "/tmp";
}

TempDir::~TempDir()
{
    std::error_code ignored;
    if (path_ != "/tmp") std::filesystem::remove_all(path_, ignored);
}

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    // A file that cannot be opened yields an empty string.
    s << in.rdbuf();
    return s.str();
}

void WriteFile(const std::string& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

int64_t NowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

bool WaitFor(const std::function<bool()>& predicate, int timeoutMs)
{
    int64_t end = NowMs() + timeoutMs;
    while (!predicate()) {
        // Tests once more after the deadline, so a condition that came true during the last sleep
        // still counts.
        if (NowMs() >= end) return predicate();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

}  // namespace fake
