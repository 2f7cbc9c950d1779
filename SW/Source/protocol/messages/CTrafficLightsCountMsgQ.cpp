/*
 * Builds the header-only query and prints it; a received datagram goes to the base class as it
 * comes.
 */
#include "CTrafficLightsCountMsgQ.h"

#include "MsgBuild.h"
#include "aGuard.h"

#include <cstdio>

IMPLEMENT_MSG_CREATOR(CTrafficLightsCountMsgQ)

CTrafficLightsCountMsgQ::CTrafficLightsCountMsgQ(const uint8_t* bytes, int32_t length) : CMsg(bytes, length) {}

void CTrafficLightsCountMsgQ::Dump() const
{
    DumpBegin("CTrafficLightsCountMsgQ");
    DumpEnd("CTrafficLightsCountMsgQ");
}

// The frame length is the one for version 0, whatever version the header then carries.
CTrafficLightsCountMsgQ::CTrafficLightsCountMsgQ(uint32_t unitId)
    : CMsg(kType, MsgLengthFor(kType, 0))
{
    A_GUARD_BEGIN
    WriteHeader(unitId, kType, BuildVersion(kType), NextMsgId());
    A_GUARD_END
}
