/*
 * Builds, receives and prints a query made of a header alone, so the sending constructor has no
 * field to write before WriteHeader.
 */
#include "CStatusMsgQ.h"

#include "MsgBuild.h"
#include "aGuard.h"

#include <cstdio>

IMPLEMENT_MSG_CREATOR(CStatusMsgQ)

CStatusMsgQ::CStatusMsgQ(const uint8_t* bytes, int32_t length) : CMsg(bytes, length) {}

void CStatusMsgQ::Dump() const
{
    DumpBegin("CStatusMsgQ");
    DumpEnd("CStatusMsgQ");
}

CStatusMsgQ::CStatusMsgQ(uint32_t unitId)
    : CMsg(kType, MsgLengthFor(kType, 0))
{
    A_GUARD_BEGIN
    WriteHeader(unitId, kType, BuildVersion(kType), NextMsgId());
    A_GUARD_END
}
