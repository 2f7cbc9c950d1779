#include "CSetDetectorTasksMsgQ.h"

#include <cstdio>

IMPLEMENT_MSG_CREATOR(CSetDetectorTasksMsgQ)

CSetDetectorTasksMsgQ::CSetDetectorTasksMsgQ(const uint8_t* bytes, int32_t length) : CMsg(bytes, length) {}

void CSetDetectorTasksMsgQ::Dump() const
{
    DumpBegin("CSetDetectorTasksMsgQ");
    std::printf("DetectId   = %u\n", static_cast<unsigned>(GetDetectId()));
    std::printf("DetectSum  = %s\n", GetDetectSum() ? "Yes" : "No");
    std::printf("DetectInc  = %s\n", GetDetectInc() ? "Yes" : "No");
    std::printf("SendSum    = %s\n", GetSendSum() ? "Yes" : "No");
    std::printf("SendInc    = %s\n", GetSendInc() ? "Yes" : "No");
    std::printf("SendRT     = %s\n", GetSendRT() ? "Yes" : "No");
    DumpEnd("CSetDetectorTasksMsgQ");
}
