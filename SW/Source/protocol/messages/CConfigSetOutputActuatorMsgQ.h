// CConfigSetOutputActuatorMsgQ: the configuration request to add or change an output actuator
// (type 178, 200 bytes): SessionId at 17, Action at 21, the output-actuator record at 23, OldId at
// 194. The configuration server refuses it.
#pragma once
#include "MsgBuild.h"
#include "TOutputActuatorRecordMsg.h"
#include "aGuard.h"

class CConfigSetOutputActuatorMsgQ : public TOutputActuatorRecordMsg<23> {
public:
    static constexpr uint16_t kType = MT_CNF_SET_OUTPUT_ACTUATOR_QUERY;

    // Built for sending: a new message id, version current[178]. The actuator writes its 171-byte
    // record with Store(uint8_t* record, size_t size) (the client library's COutputActuatorData).
    template <class Actuator>
    CConfigSetOutputActuatorMsgQ(uint32_t unitId, int32_t sessionId, uint16_t action, int32_t oldId,
                                 const Actuator& actuator)
        : TOutputActuatorRecordMsg(kType, MsgLengthFor(kType, 0))
    {
        A_GUARD_BEGIN
        PutI32(17, sessionId);
        PutU16(21, action);
        if (uint8_t* record = MutableBytes(kRecordOffset, kRecordSize))
            actuator.Store(record, static_cast<size_t>(kRecordSize));
        PutI32(194, oldId);
        WriteHeader(unitId, kType, BuildVersion(kType), NextMsgId());
        A_GUARD_END
    }
    // From a received datagram.
    CConfigSetOutputActuatorMsgQ(const uint8_t* bytes, int32_t length);

    int32_t GetSessionId() const { return GetI32(17); }
    uint16_t GetAction() const { return GetU16(21); }
    int32_t GetOldId() const { return GetI32(194); }
};
