/*
 * Builds, receives and prints a query that names a traffic light by a 32-bit index at offset 17.
 * The index is stored as given, with no range check here.
 */
#include "CTrafficLightInfoMsgQ.h"

#include "MsgBuild.h"
#include "aGuard.h"

#include <cstdio>

IMPLEMENT_MSG_CREATOR(CTrafficLightInfoMsgQ)

CTrafficLightInfoMsgQ::CTrafficLightInfoMsgQ(const uint8_t* bytes, int32_t length) : CMsg(bytes, length) {}

void CTrafficLightInfoMsgQ::Dump() const
{
    DumpBegin("CTrafficLightInfoMsgQ");
    std::printf("Index = %u\n", static_cast<unsigned>(GetIndex()));
    DumpEnd("CTrafficLightInfoMsgQ");
}

CTrafficLightInfoMsgQ::CTrafficLightInfoMsgQ(uint32_t unitId, uint32_t index)
    : CMsg(kType, MsgLengthFor(kType, 0))
{
    A_GUARD_BEGIN
    PutU32(17, index);
    WriteHeader(unitId, kType, BuildVersion(kType), NextMsgId());
    A_GUARD_END
}
