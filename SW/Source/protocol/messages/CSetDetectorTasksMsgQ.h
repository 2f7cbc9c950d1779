// CSetDetectorTasksMsgQ: the set-detector-tasks query (type 48): a detector id and its five task flags.
#pragma once
#include <cstdint>

#include "CMsg.h"

class CSetDetectorTasksMsgQ : public CMsg {
public:
    static constexpr uint16_t kType = MT_SET_DETECTOR_TASKS_QUERY;

    // From a received datagram; the length rule comes from the type table.
    CSetDetectorTasksMsgQ(const uint8_t* bytes, int32_t length);

    uint32_t GetDetectId() const { return GetU32(17); }
    bool GetDetectSum() const { return GetFlag(21); }  // summaries computed
    bool GetDetectInc() const { return GetFlag(22); }  // incidences detected
    bool GetSendSum() const { return GetFlag(23); }  // summaries sent
    bool GetSendInc() const { return GetFlag(24); }  // incidences sent
    bool GetSendRT() const { return GetFlag(25); }  // real-time information sent

    void Dump() const override;
};
