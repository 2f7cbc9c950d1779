/*
 * Builds, receives and prints a query that carries a single flag at offset 17. The sending
 * constructor stores it with PutFlag and the getter reads it back with GetFlag, so both sides must
 * keep the same offset.
 */
#include "CSetUnitTasksMsgQ.h"

#include "MsgBuild.h"
#include "aGuard.h"

#include <cstdio>

IMPLEMENT_MSG_CREATOR(CSetUnitTasksMsgQ)

CSetUnitTasksMsgQ::CSetUnitTasksMsgQ(const uint8_t* bytes, int32_t length) : CMsg(bytes, length) {}

void CSetUnitTasksMsgQ::Dump() const
{
    DumpBegin("CSetUnitTasksMsgQ");
    std::printf("SendInputChanges = %s\n", GetSendInputChanges() ? "Yes" : "No");
    DumpEnd("CSetUnitTasksMsgQ");
}

CSetUnitTasksMsgQ::CSetUnitTasksMsgQ(uint32_t unitId, bool sendInputChanges)
    : CMsg(kType, MsgLengthFor(kType, 0))
{
    A_GUARD_BEGIN
    PutFlag(17, sendInputChanges);
    WriteHeader(unitId, kType, BuildVersion(kType), NextMsgId());
    A_GUARD_END
}
