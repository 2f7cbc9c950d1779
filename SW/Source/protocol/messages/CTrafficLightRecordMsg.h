// CTrafficLightRecordMsg: the base of the messages that carry one 40-byte traffic-light record:
// the traffic-light information response (78, at 17), the configuration traffic-light reply (190,
// at 17) and the set-traffic-light request (170, at 23). Version 1 carries lamp coordinates and
// radius as they are, version 0 at a quarter. Holds no data: the record's place comes from the class.
#pragma once
#include <cstdint>

#include "CMsg.h"
#include "CTrafficLightData.h"

class CTrafficLightRecordMsg : public CMsg {
public:
    static constexpr int32_t kRecordSize = 40;

protected:
    CTrafficLightRecordMsg(const uint8_t* bytes, int32_t length) : CMsg(bytes, length) {}
    CTrafficLightRecordMsg(uint16_t type, int32_t length) : CMsg(type, length) {}
    // A reply of type built for sending with the light's record at offset: answers the message whose
    // id is queryId, in min(version, current[type]).
    CTrafficLightRecordMsg(uint16_t type, int32_t offset, uint32_t unitId, uint32_t queryId, uint16_t version,
                           const CTrafficLightData& light);

    // The record as held (the layout of the message's version), or null when it is not all inside.
    const uint8_t* RecordAt(int32_t offset) const { return GetBytes(offset, kRecordSize); }
    // Writes the record at offset in the layout of version 0 or 1.
    bool WriteRecord(int32_t offset, const CTrafficLightData& light, int32_t version);
    // Reads the record in the layout of the message's version into a traffic light.
    bool ReadRecordAt(int32_t offset, CTrafficLightData& light) const;
    // A version-0 datagram: the lamps multiplied by 4 and the header rewritten as version 1. True
    // when the datagram now holds version 1.
    bool UpgradeAt(int32_t offset);
    // A version-1 datagram: the lamps divided by 4 and the header rewritten as version 0.
    bool DowngradeAt(int32_t offset);
};
