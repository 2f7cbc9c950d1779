// Test peers standing in for units: an encoder and decoder of the frame written here on its own (so the
// library's encoder is never checked against itself), a UDP peer bound to a loopback alias, and helpers for
// temporary folders, free ports, files and waiting.
#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace fake {

using Bytes = std::vector<uint8_t>;

// Message types as the unit's protocol numbers them (written here on their own, not taken from the library).
namespace msg {
enum : uint16_t {
    kSummaryEvent = 2,
    kIncidenceEvent = 3,
    kRealTimeEvent = 4,
    kVersionQuery = 32,
    kRealTimeQuery = 33,
    kStatusQuery = 34,
    kIOQuery = 35,
    kImageQuery = 36,
    kSnapshotQuery = 37,
    kUnitTasksQuery = 38,
    kDetectorTasksQuery = 39,
    kDetectorsCountQuery = 40,
    kDetectorInfoQuery = 41,
    kLightsCountQuery = 45,
    kLightInfoQuery = 46,
    kSetUnitTasksQuery = 47,
    kSetDetectorTasksQuery = 48,
    kOutputQuery = 49,
    kRebootQuery = 50,
    kVideoQuery = 52,
    kVersionResponse = 64,
    kRealTimeResponse = 65,
    kStatusResponse = 66,
    kIOResponse = 67,
    kImageResponse = 68,
    kSnapshotResponse = 69,
    kUnitTasksResponse = 70,
    kDetectorTasksResponse = 71,
    kDetectorsCountResponse = 72,
    kRedLightInfo = 73,  // the detector records, one response type a kind
    kSpeedInfo = 74,
    kPresenceInfo = 75,
    kQueueInfo = 76,
    kLightsCountResponse = 77,
    kLightInfoResponse = 78,
    kStoppedCarInfo = 79,
    kVideoResponse = 84,
    kAck = 192,
    kNak = 193,
};
}  // namespace msg

struct Frame {
    uint32_t unitId = 0;
    uint32_t length = 0;   // the header's length field
    uint16_t type = 0;
    uint16_t version = 0;
    uint32_t id = 0;
    Bytes payload;         // bytes 17 .. length-3 of the datagram
    bool frameOk = false;  // STX and ETX in place
    bool checkOk = false;  // XOR check byte right
    size_t size = 0;       // bytes received
};

// Frame with the XOR check byte and ETX; the header's length is the real length.
Bytes Encode(uint32_t unitId, uint16_t type, uint16_t version, uint32_t id, const Bytes& payload = Bytes());
// False for fewer than 19 bytes.
bool Decode(const Bytes& bytes, Frame& out);

// NAK payload: code and subcode.
inline Bytes NakPayload(uint8_t code, uint8_t subcode = 0) { return Bytes{code, subcode}; }

// Little-endian fields written into and read from a payload in place; std::out_of_range past its end.
void PutU16(Bytes& b, size_t at, uint16_t v);
void PutU32(Bytes& b, size_t at, uint32_t v);
uint32_t ReadU32(const Bytes& b, size_t at);
// A payload of one little-endian 32-bit field.
inline Bytes U32(uint32_t v) { return Bytes{uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)}; }
// size bytes of a pattern that differs with the seed and does not repeat every 256 bytes.
Bytes Blob(size_t size, uint8_t seed);

class UdpPeer {
public:
    // Binds ip:port (port 0 takes a free one).
    explicit UdpPeer(const char* ip = "127.0.0.2", uint16_t port = 0);
    ~UdpPeer();
    UdpPeer(const UdpPeer&) = delete;
    UdpPeer& operator=(const UdpPeer&) = delete;

    bool IsOpen() const { return fd_ >= 0; }
    uint16_t Port() const { return port_; }
    const std::string& Ip() const { return ip_; }
    bool SendTo(const Bytes& bytes, uint16_t port, const char* ip = "127.0.0.1");
    // One datagram within timeoutMs; false on time-out.
    bool Receive(Bytes& out, int timeoutMs, std::string* fromIp = nullptr, uint16_t* fromPort = nullptr);
    // Receives until a frame of the given type arrives (others are dropped) or the time runs out.
    bool ReceiveType(uint16_t type, Frame& out, int timeoutMs);

private:
    int fd_ = -1;
    uint16_t port_ = 0;
    std::string ip_;
};

// A peer with a thread that hands every received frame to a handler, which may answer through the peer.
class Responder {
public:
    using Handler = std::function<void(const Frame& frame, UdpPeer& peer)>;
    Responder(const char* ip, Handler handler);
    ~Responder();
    uint16_t Port() const { return peer_.Port(); }
    UdpPeer& Peer() { return peer_; }
    void Stop();

private:
    UdpPeer peer_;
    Handler handler_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// A UDP port on 127.0.0.1 that was free a moment ago.
uint16_t FreeUdpPort();

class TempDir {
public:
    TempDir();
    ~TempDir();
    const std::string& Path() const { return path_; }
    std::string File(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& text);
// Polls the predicate every 5 ms until it holds or timeoutMs passes.
bool WaitFor(const std::function<bool()>& predicate, int timeoutMs = 10000);
// Milliseconds of a steady clock.
int64_t NowMs();

}  // namespace fake
