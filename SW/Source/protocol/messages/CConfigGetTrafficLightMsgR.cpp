#include "CConfigGetTrafficLightMsgR.h"

#include "MsgFields.h"
#include "aGuard.h"

IMPLEMENT_MSG_CREATOR(CConfigGetTrafficLightMsgR)

namespace {

uint16_t VersionAtMostCurrent(uint16_t version)
{
    const int32_t current = GetMsgCurrentVersion(CConfigGetTrafficLightMsgR::kType);
    return static_cast<uint16_t>(version < current ? version : current);
}

}  // namespace

CConfigGetTrafficLightMsgR::CConfigGetTrafficLightMsgR(uint32_t unitId, uint32_t queryId, uint16_t version,
                                                       const CTrafficLightData& light)
    : CTrafficLightRecordMsg(kType, MsgLengthFor(kType, VersionAtMostCurrent(version)))
{
    A_GUARD_BEGIN
    const uint16_t written = VersionAtMostCurrent(version);
    WriteRecord(kRecordOffset, light, written);
    WriteHeader(unitId, kType, written, queryId);
    A_GUARD_END
}

CConfigGetTrafficLightMsgR::CConfigGetTrafficLightMsgR(const uint8_t* bytes, int32_t length)
    : CTrafficLightRecordMsg(bytes, length)
{
}
