// CConfigSetTrafficLightMsgQ: the configuration request to add or change a traffic light (type
// 170, 69 bytes): SessionId at 17, Action at 21, the record at 23, OldId at 63. A refusal steps a
// version-1 request down to version 0 (lamps divided by 4); there is no other step.
#pragma once
#include "CTrafficLightRecordMsg.h"

class CConfigSetTrafficLightMsgQ : public CTrafficLightRecordMsg {
public:
    static constexpr uint16_t kType = MT_CNF_SET_TRAFFIC_LIGHT_QUERY;
    static constexpr int32_t kRecordOffset = 23;

    // Built for sending: a new message id, the version-1 record (lamps at full scale), rebuilt as
    // version 0 (lamps divided by 4) when current[170] is 0.
    CConfigSetTrafficLightMsgQ(uint32_t unitId, int32_t sessionId, uint16_t action, const CTrafficLightData& light,
                               int32_t oldId);
    // From a received datagram (kept in the layout received).
    CConfigSetTrafficLightMsgQ(const uint8_t* bytes, int32_t length);

    int32_t GetSessionId() const { return GetI32(17); }
    uint16_t GetAction() const { return GetU16(21); }
    int32_t GetOldId() const { return GetI32(63); }
    const uint8_t* GetRecord() const { return RecordAt(kRecordOffset); }
    // Reads the record of either version at full scale.
    bool ReadTrafficLight(CTrafficLightData& light) const { return ReadRecordAt(kRecordOffset, light); }

protected:
    bool DowngradeLayout(int32_t fromVersion, int32_t toVersion) override;
};
