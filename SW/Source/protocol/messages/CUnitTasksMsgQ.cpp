#include "CUnitTasksMsgQ.h"

#include <cstdio>

IMPLEMENT_MSG_CREATOR(CUnitTasksMsgQ)

CUnitTasksMsgQ::CUnitTasksMsgQ(const uint8_t* bytes, int32_t length) : CMsg(bytes, length) {}

void CUnitTasksMsgQ::Dump() const
{
    DumpBegin("CUnitTasksMsgQ");
    DumpEnd("CUnitTasksMsgQ");
}
