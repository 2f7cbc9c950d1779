/*
 * Builds the request to add or change a traffic light, and steps it down from version 1 to 0,
 * either while building or through DowngradeLayout.
 */
#include "CConfigSetTrafficLightMsgQ.h"

#include "MsgBuild.h"
#include "aGuard.h"

IMPLEMENT_MSG_CREATOR(CConfigSetTrafficLightMsgQ)

CConfigSetTrafficLightMsgQ::CConfigSetTrafficLightMsgQ(const uint8_t* bytes, int32_t length)
    : CTrafficLightRecordMsg(bytes, length)
{
}

bool CConfigSetTrafficLightMsgQ::DowngradeLayout(int32_t fromVersion, int32_t toVersion)
{
    if (fromVersion != 1 || toVersion != 0) return false;
    return DowngradeAt(kRecordOffset);
}

CConfigSetTrafficLightMsgQ::CConfigSetTrafficLightMsgQ(uint32_t unitId, int32_t sessionId, uint16_t action,
                                                       const CTrafficLightData& light, int32_t oldId)
    : CTrafficLightRecordMsg(kType, MsgLengthFor(kType, 1))
{
    A_GUARD_BEGIN
    const uint16_t version = BuildVersion(kType);
    PutI32(17, sessionId);
    PutU16(21, action);
    WriteRecord(kRecordOffset, light, 1);
    PutI32(63, oldId);
    // The header says 1 because the record was just written in that layout; DowngradeAt runs last,
    // on a complete version-1 frame.
    WriteHeader(unitId, kType, 1, NextMsgId());
    if (version == 0) DowngradeAt(kRecordOffset);
    A_GUARD_END
}
