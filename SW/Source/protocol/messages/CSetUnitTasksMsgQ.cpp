#include "CSetUnitTasksMsgQ.h"

#include <cstdio>

IMPLEMENT_MSG_CREATOR(CSetUnitTasksMsgQ)

CSetUnitTasksMsgQ::CSetUnitTasksMsgQ(const uint8_t* bytes, int32_t length) : CMsg(bytes, length) {}

void CSetUnitTasksMsgQ::Dump() const
{
    DumpBegin("CSetUnitTasksMsgQ");
    std::printf("SendInputChanges = %s\n", GetSendInputChanges() ? "Yes" : "No");
    DumpEnd("CSetUnitTasksMsgQ");
}
