// A fake unit for whole sessions through the library's exports: it answers every query an application can
// make (status, version, detectors of the five kinds, one traffic light, real-time information, inputs and
// outputs, tasks, outputs, reboot, snapshot, incidence pictures and video in chunks) with frames of its own
// encoder, records what it received, and sends incidence, summary and real-time events on request.
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "FakeUnit.h"

namespace fake {

class SessionUnit {
public:
    static constexpr const char* kVersionName = "Session Unit";  // 12 characters
    static constexpr int32_t kIncidenceId = 42;
    static constexpr int32_t kDetectorsCount = 5;  // ids 10 (speed) .. 14 (stopped car), types 1 .. 5
    static constexpr int32_t kTrafficLightId = 7;  // three lamps

    explicit SessionUnit(const char* ip = "127.0.0.2");
    ~SessionUnit();

    uint16_t Port() const { return responder_->Port(); }
    // The library's listening port, where answers and events go.
    void SetListeningPort(uint16_t port) { listeningPort_ = port; }

    // The frames received of a type, in order.
    std::vector<Frame> Received(uint16_t type);

    // The blobs served: picture 0 and 1 of the incidence, its video, the snapshot.
    static const Bytes& Picture(int index);
    static const Bytes& Video();
    static const Bytes& Snapshot();

    // Events, sent from the unit's own socket with fresh message ids.
    // Without video, the incidence announces none (width and height 0).
    void SendIncidence(bool withVideo = true);
    void SendSummary();  // speed detector 10: speeds 3, 5, 2 below 50, 90; no other lists
    void SendRealTime();  // detector 11 (queue), speed 0, occupation 75, occupied
    // The start-up time the status responses carry; a new one makes the library reload the unit's items.
    void SetUpTime(uint32_t upTime) { upTime_ = upTime; }

private:
    void Handle(const Frame& frame, UdpPeer& peer);
    void Answer(const Frame& query, uint16_t type, uint16_t version, const Bytes& payload, UdpPeer& peer);

    std::atomic<uint16_t> listeningPort_{0};
    std::atomic<uint32_t> upTime_{0x1234};
    std::atomic<uint32_t> nextEventId_{5001};  // odd, growing by 2
    std::mutex mutex_;
    std::vector<Frame> received_;
    std::unique_ptr<Responder> responder_;
};

}  // namespace fake
