#include "CDetectorTasksMsgQ.h"

#include <cstdio>

IMPLEMENT_MSG_CREATOR(CDetectorTasksMsgQ)

CDetectorTasksMsgQ::CDetectorTasksMsgQ(const uint8_t* bytes, int32_t length) : CMsg(bytes, length) {}

void CDetectorTasksMsgQ::Dump() const
{
    DumpBegin("CDetectorTasksMsgQ");
    std::printf("DetectorId         = %u\n", static_cast<unsigned>(GetDetectorId()));
    DumpEnd("CDetectorTasksMsgQ");
}
