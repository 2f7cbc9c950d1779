// CSnapshotMsgR: the snapshot response (type 69): focus, the loop states of up to 40 detectors
// (15 in version 0), the red flags of up to 3 traffic lights, inputs, outputs and one chunk of the
// JPEG snapshot (at most 64,000 bytes). Version 1 is Length + 210 bytes, version 0 Length + 110.
// Accessors read each field at its place in the message's own version.
#pragma once
#include <cstdint>

#include "CMsg.h"

class CSnapshotMsgR : public CMsg {
public:
    static constexpr uint16_t kType = MT_SNAPSHOT_RESPONSE;
    static constexpr uint32_t kMaxChunk = 64000;
    static constexpr uint32_t kMaxTrafficLights = 3;

    // Built for sending: answers the query whose id is queryId, in min(version, current[69]). The
    // counts are clipped to the layout's places, the chunk to 64,000 bytes; no chunk gives Length 0.
    CSnapshotMsgR(uint32_t unitId, uint32_t queryId, uint16_t version, uint32_t focus, uint32_t detectorsCount,
                  const uint32_t* detectorsStatus, uint32_t trafficLightsCount, const uint8_t* redFlags,
                  uint32_t inputs, uint32_t outputs, uint32_t imageSize, const uint8_t* chunk, uint32_t chunkLength);
    // From a received datagram: the table's rule (Length + 110 or + 210, in 64-bit) and Length at
    // most 64,000.
    CSnapshotMsgR(const uint8_t* bytes, int32_t length);

    // Places for detector states in a version's layout: 40, or 15 in version 0.
    static uint32_t DetectorPlaces(int32_t version) { return version == 0 ? 15 : 40; }

    uint32_t GetFocus() const { return GetU32(17); }
    uint32_t GetDetectorsCount() const { return GetU32(21); }
    // State of detector i; 0 for i at or past the count or the layout's places.
    uint32_t GetDetectorStatus(uint32_t i) const;
    uint32_t GetTrafficLightsCount() const { return GetU32(TrafficLightsAt()); }
    // True when traffic light i shows red (its byte is 1); false outside the count or the 3 places.
    bool GetRedFlag(uint32_t i) const;
    uint32_t GetInputs() const { return GetU32(TrafficLightsAt() + 7); }
    uint32_t GetOutputs() const { return GetU32(TrafficLightsAt() + 11); }
    uint32_t GetImageSize() const { return GetU32(TrafficLightsAt() + 15); }
    uint32_t GetChunkLength() const { return GetU32(TrafficLightsAt() + 19); }
    // The chunk's bytes, or null when there are none.
    const uint8_t* GetChunk() const;

    // Rewrites a version-0 response as version 1 (counts at most 15 and 3, places past them 0);
    // true when it holds version 1.
    bool Upgrade();

    // The same fields read by a holder that may change the message: a version-0 response is first
    // rewritten as version 1 (pointers into the old datagram are then stale), so a second read
    // converts nothing.
    uint32_t GetFocus() { return Upgraded().GetFocus(); }
    uint32_t GetDetectorsCount() { return Upgraded().GetDetectorsCount(); }
    uint32_t GetDetectorStatus(uint32_t i) { return Upgraded().GetDetectorStatus(i); }
    uint32_t GetTrafficLightsCount() { return Upgraded().GetTrafficLightsCount(); }
    bool GetRedFlag(uint32_t i) { return Upgraded().GetRedFlag(i); }
    uint32_t GetInputs() { return Upgraded().GetInputs(); }
    uint32_t GetOutputs() { return Upgraded().GetOutputs(); }
    uint32_t GetImageSize() { return Upgraded().GetImageSize(); }
    uint32_t GetChunkLength() { return Upgraded().GetChunkLength(); }
    const uint8_t* GetChunk() { return Upgraded().GetChunk(); }

    // Prints the fields and writes the chunk to a new file in the temporary folder.
    void Dump() const override;

private:
    struct SExactVersion {};
    const CSnapshotMsgR& Upgraded()
    {
        Upgrade();
        return *this;
    }
    // Built in exactly the layout of written (0 or 1), whatever the version table says; the public
    // constructor reads the table once and comes here.
    CSnapshotMsgR(SExactVersion, uint16_t written, uint32_t unitId, uint32_t queryId, uint32_t focus,
                  uint32_t detectorsCount, const uint32_t* detectorsStatus, uint32_t trafficLightsCount,
                  const uint8_t* redFlags, uint32_t inputs, uint32_t outputs, uint32_t imageSize, const uint8_t* chunk,
                  uint32_t chunkLength);

    // Offset of TrafficLightsCount in the message's version; the fields after it follow it.
    int32_t TrafficLightsAt() const { return 25 + 4 * static_cast<int32_t>(DetectorPlaces(GetVersion())); }
    int32_t ChunkAt() const { return TrafficLightsAt() + 23; }
};
