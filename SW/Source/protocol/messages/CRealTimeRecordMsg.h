// CRealTimeRecordMsg: the layout shared by the real-time information event (type 4) and the
// real-time response (type 65): one detector's real-time record (27 bytes) at 17 of a 46-byte frame.
#pragma once
#include <cstdint>

#include "CMsg.h"
#include "CRealTimeInfoData.h"

class CRealTimeRecordMsg : public CMsg {
public:
    static constexpr int32_t kRecordOffset = 17;

    int32_t GetDetectorId() const { return GetI32(17); }
    uint8_t GetDetectorType() const { return GetU8(21); }
    uint32_t GetTimestamp() const { return GetU32(22); }      // seconds since the epoch
    uint32_t GetTimestampUSec() const { return GetU32(26); }  // microseconds
    int32_t GetSpeed() const { return GetI32(30); }
    int32_t GetVehicleLength() const { return GetI32(34); }
    bool GetWrongWay() const { return GetFlag(38); }
    int32_t GetOccupation() const { return GetI32(39); }
    bool GetIsOccupied() const { return GetFlag(43); }

    // Fills the record from the message (the unit id from the header); false when it is too short.
    bool ReadRecord(CRealTimeInfoData& record) const;

protected:
    CRealTimeRecordMsg(const uint8_t* bytes, int32_t length) : CMsg(bytes, length) {}
    // Writes the record and the header (version current[type]).
    CRealTimeRecordMsg(uint16_t type, uint32_t unitId, uint32_t msgId, const CRealTimeInfoData& record);

    struct SDumpLabels {
        const char* detectorId;
        const char* detectorType;
        const char* timestamp;
        const char* timestampUSec;
        const char* wrongWay;
        const char* speed;
        const char* length;
        const char* occupation;
        const char* isOccupied;
    };
    // The event and the response print the same fields with their own labels and order.
    void DumpFields(const char* className, const SDumpLabels& labels, bool typeBeforeTimestamp) const;
};
