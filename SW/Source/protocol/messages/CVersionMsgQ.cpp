#include "CVersionMsgQ.h"

#include <cstdio>

IMPLEMENT_MSG_CREATOR(CVersionMsgQ)

CVersionMsgQ::CVersionMsgQ(const uint8_t* bytes, int32_t length) : CMsg(bytes, length) {}

void CVersionMsgQ::Dump() const
{
    DumpBegin("CVersionMsgQ");
    DumpEnd("CVersionMsgQ");
}
