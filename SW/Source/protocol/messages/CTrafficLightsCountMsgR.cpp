/*
 * Puts one 32-bit count at byte 17, straight after the header, and reads it back from there when
 * printing.
 */
#include "CTrafficLightsCountMsgR.h"

#include <cstdio>

#include "MsgFields.h"
#include "aGuard.h"

IMPLEMENT_MSG_CREATOR(CTrafficLightsCountMsgR)

CTrafficLightsCountMsgR::CTrafficLightsCountMsgR(const uint8_t* bytes, int32_t length) : CMsg(bytes, length) {}

// The count goes in before the header, and queryId takes the header's id place so the asker can
// match the answer.
CTrafficLightsCountMsgR::CTrafficLightsCountMsgR(uint32_t unitId, uint32_t queryId, uint32_t count)
    : CMsg(kType, MsgLengthFor(kType, GetMsgCurrentVersion(kType)))
{
    A_GUARD_BEGIN
    PutU32(17, count);
    WriteHeader(unitId, kType, static_cast<uint16_t>(GetMsgCurrentVersion(kType)), queryId);
    A_GUARD_END
}

void CTrafficLightsCountMsgR::Dump() const
{
    DumpBegin("CTrafficLightsCountMsgR");
    std::printf("Count = %u\n", static_cast<unsigned>(GetCount()));
    DumpEnd("CTrafficLightsCountMsgR");
}
