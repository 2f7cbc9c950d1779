#include "CStatusMsgQ.h"

#include <cstdio>

IMPLEMENT_MSG_CREATOR(CStatusMsgQ)

CStatusMsgQ::CStatusMsgQ(const uint8_t* bytes, int32_t length) : CMsg(bytes, length) {}

void CStatusMsgQ::Dump() const
{
    DumpBegin("CStatusMsgQ");
    DumpEnd("CStatusMsgQ");
}
