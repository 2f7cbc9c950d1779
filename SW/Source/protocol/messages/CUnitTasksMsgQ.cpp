/*
 * Builds a query made of a header alone, and prints it without any field of its own.
 */
#include "CUnitTasksMsgQ.h"

#include "MsgBuild.h"
#include "aGuard.h"

#include <cstdio>

IMPLEMENT_MSG_CREATOR(CUnitTasksMsgQ)

CUnitTasksMsgQ::CUnitTasksMsgQ(const uint8_t* bytes, int32_t length) : CMsg(bytes, length) {}

void CUnitTasksMsgQ::Dump() const
{
    DumpBegin("CUnitTasksMsgQ");
    DumpEnd("CUnitTasksMsgQ");
}

// With no payload to put in, the header is all this constructor writes.
CUnitTasksMsgQ::CUnitTasksMsgQ(uint32_t unitId)
    : CMsg(kType, MsgLengthFor(kType, 0))
{
    A_GUARD_BEGIN
    WriteHeader(unitId, kType, BuildVersion(kType), NextMsgId());
    A_GUARD_END
}
