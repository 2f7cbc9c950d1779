#include "CTrafficLightInfoMsgQ.h"

#include <cstdio>

IMPLEMENT_MSG_CREATOR(CTrafficLightInfoMsgQ)

CTrafficLightInfoMsgQ::CTrafficLightInfoMsgQ(const uint8_t* bytes, int32_t length) : CMsg(bytes, length) {}

void CTrafficLightInfoMsgQ::Dump() const
{
    DumpBegin("CTrafficLightInfoMsgQ");
    std::printf("Index = %u\n", static_cast<unsigned>(GetIndex()));
    DumpEnd("CTrafficLightInfoMsgQ");
}
