/*
 * Builds and prints a query that says everything by its type, with no payload field.
 */
#include "CVersionMsgQ.h"

#include "MsgBuild.h"
#include "aGuard.h"

#include <cstdio>

IMPLEMENT_MSG_CREATOR(CVersionMsgQ)

CVersionMsgQ::CVersionMsgQ(const uint8_t* bytes, int32_t length) : CMsg(bytes, length) {}

void CVersionMsgQ::Dump() const
{
    DumpBegin("CVersionMsgQ");
    DumpEnd("CVersionMsgQ");
}

// Each query built takes its own id from NextMsgId, which a reply then repeats.
CVersionMsgQ::CVersionMsgQ(uint32_t unitId)
    : CMsg(kType, MsgLengthFor(kType, 0))
{
    A_GUARD_BEGIN
    WriteHeader(unitId, kType, BuildVersion(kType), NextMsgId());
    A_GUARD_END
}
