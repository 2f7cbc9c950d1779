#include "CRealTimeMsgQ.h"

#include <cstdio>

IMPLEMENT_MSG_CREATOR(CRealTimeMsgQ)

CRealTimeMsgQ::CRealTimeMsgQ(const uint8_t* bytes, int32_t length) : CMsg(bytes, length) {}

void CRealTimeMsgQ::Dump() const
{
    DumpBegin("CRealTimeMsgQ");
    std::printf("Id = %u\n", static_cast<unsigned>(GetDetectorId()));
    DumpEnd("CRealTimeMsgQ");
}
