#include "CRebootMsgQ.h"

#include <cstdio>

IMPLEMENT_MSG_CREATOR(CRebootMsgQ)

CRebootMsgQ::CRebootMsgQ(const uint8_t* bytes, int32_t length) : CMsg(bytes, length) {}

void CRebootMsgQ::Dump() const
{
    DumpBegin("CRebootMsgQ");
    std::printf("Operation = %c\n", static_cast<char>(GetOperation()));
    DumpEnd("CRebootMsgQ");
}
