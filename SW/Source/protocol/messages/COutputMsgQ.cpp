#include "COutputMsgQ.h"

#include <cstdio>

IMPLEMENT_MSG_CREATOR(COutputMsgQ)

COutputMsgQ::COutputMsgQ(const uint8_t* bytes, int32_t length) : CMsg(bytes, length) {}

void COutputMsgQ::Dump() const
{
    DumpBegin("COutputMsgQ");
    std::printf("Bit  = %c\n", static_cast<char>(GetBit()));
    std::printf("Time = %d\n", static_cast<int>(GetTime()));
    DumpEnd("COutputMsgQ");
}
