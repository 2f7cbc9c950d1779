// CDetectorTasksMsgR: the detector tasks response (type 71): a detector id and its five task flags.
#pragma once
#include <cstdint>

#include "CMsg.h"

class CDetectorTasksMsgR : public CMsg {
public:
    static constexpr uint16_t kType = MT_DETECTOR_TASKS_RESPONSE;

    // Built for sending: answers the message whose id is queryId, version current[type].
    CDetectorTasksMsgR(uint32_t unitId, uint32_t queryId, uint32_t detectorId, bool detectSum, bool detectInc, bool sendSum, bool sendInc, bool sendRT);
    // From a received datagram; the length rule comes from the type table.
    CDetectorTasksMsgR(const uint8_t* bytes, int32_t length);

    uint32_t GetDetectorId() const { return GetU32(17); }
    bool GetDetectSum() const { return GetFlag(21); }  // summaries computed
    bool GetDetectInc() const { return GetFlag(22); }  // incidences detected
    bool GetSendSum() const { return GetFlag(23); }  // summaries sent
    bool GetSendInc() const { return GetFlag(24); }  // incidences sent
    bool GetSendRT() const { return GetFlag(25); }  // real-time information sent

    void Dump() const override;
};
