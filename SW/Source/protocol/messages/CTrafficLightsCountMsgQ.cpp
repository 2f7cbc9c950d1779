#include "CTrafficLightsCountMsgQ.h"

#include <cstdio>

IMPLEMENT_MSG_CREATOR(CTrafficLightsCountMsgQ)

CTrafficLightsCountMsgQ::CTrafficLightsCountMsgQ(const uint8_t* bytes, int32_t length) : CMsg(bytes, length) {}

void CTrafficLightsCountMsgQ::Dump() const
{
    DumpBegin("CTrafficLightsCountMsgQ");
    DumpEnd("CTrafficLightsCountMsgQ");
}
