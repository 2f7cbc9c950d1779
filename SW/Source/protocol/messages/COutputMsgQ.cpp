/*
 * Builds, wraps and prints a command made of an output byte and a time.
 */
#include "COutputMsgQ.h"

#include "MsgBuild.h"
#include "aGuard.h"

#include <cstdio>

IMPLEMENT_MSG_CREATOR(COutputMsgQ)

COutputMsgQ::COutputMsgQ(const uint8_t* bytes, int32_t length) : CMsg(bytes, length) {}

void COutputMsgQ::Dump() const
{
    DumpBegin("COutputMsgQ");
    std::printf("Bit  = %c\n", static_cast<char>(GetBit()));
    std::printf("Time = %d\n", static_cast<int>(GetTime()));
    DumpEnd("COutputMsgQ");
}

COutputMsgQ::COutputMsgQ(uint32_t unitId, uint8_t output, int32_t timeMs)
    : CMsg(kType, MsgLengthFor(kType, 0))
{
    A_GUARD_BEGIN
    PutU8(17, output);
    // The time is a signed 32-bit value right after the one-byte output, so it fills 18 to 21 and
    // is stored unchecked.
    PutI32(18, timeMs);
    WriteHeader(unitId, kType, BuildVersion(kType), NextMsgId());
    A_GUARD_END
}
