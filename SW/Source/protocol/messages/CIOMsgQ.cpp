/*
 * Builds, wraps and prints a query that consists of its header alone, so the sending constructor
 * writes no payload before WriteHeader.
 */
#include "CIOMsgQ.h"

#include "MsgBuild.h"
#include "aGuard.h"

#include <cstdio>

IMPLEMENT_MSG_CREATOR(CIOMsgQ)

CIOMsgQ::CIOMsgQ(const uint8_t* bytes, int32_t length) : CMsg(bytes, length) {}

void CIOMsgQ::Dump() const
{
    DumpBegin("CIOMsgQ");
    DumpEnd("CIOMsgQ");
}

CIOMsgQ::CIOMsgQ(uint32_t unitId)
    : CMsg(kType, MsgLengthFor(kType, 0))
{
    A_GUARD_BEGIN
    WriteHeader(unitId, kType, BuildVersion(kType), NextMsgId());
    A_GUARD_END
}
