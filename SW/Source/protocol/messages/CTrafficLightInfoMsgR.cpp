#include "CTrafficLightInfoMsgR.h"

#include "MsgFields.h"
#include "aGuard.h"

IMPLEMENT_MSG_CREATOR(CTrafficLightInfoMsgR)

namespace {

uint16_t VersionAtMostCurrent(uint16_t version)
{
    const int32_t current = GetMsgCurrentVersion(CTrafficLightInfoMsgR::kType);
    return static_cast<uint16_t>(version < current ? version : current);
}

}  // namespace

CTrafficLightInfoMsgR::CTrafficLightInfoMsgR(uint32_t unitId, uint32_t queryId, uint16_t version,
                                             const CTrafficLightData& light)
    : CTrafficLightRecordMsg(kType, MsgLengthFor(kType, VersionAtMostCurrent(version)))
{
    A_GUARD_BEGIN
    const uint16_t written = VersionAtMostCurrent(version);
    WriteRecord(kRecordOffset, light, written);
    WriteHeader(unitId, kType, written, queryId);
    A_GUARD_END
}

CTrafficLightInfoMsgR::CTrafficLightInfoMsgR(const uint8_t* bytes, int32_t length) : CTrafficLightRecordMsg(bytes, length)
{
}

void CTrafficLightInfoMsgR::Dump() const
{
    DumpBegin("CTrafficLightInfoMsgR");
    DumpEnd("CTrafficLightInfoMsgR");
}
