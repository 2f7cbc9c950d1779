#include "CDetectorTasksMsgR.h"

#include <cstdio>

#include "MsgFields.h"
#include "aGuard.h"

IMPLEMENT_MSG_CREATOR(CDetectorTasksMsgR)

CDetectorTasksMsgR::CDetectorTasksMsgR(const uint8_t* bytes, int32_t length) : CMsg(bytes, length) {}

CDetectorTasksMsgR::CDetectorTasksMsgR(uint32_t unitId, uint32_t queryId, uint32_t detectorId, bool detectSum, bool detectInc, bool sendSum, bool sendInc, bool sendRT)
    : CMsg(kType, MsgLengthFor(kType, GetMsgCurrentVersion(kType)))
{
    A_GUARD_BEGIN
    PutU32(17, detectorId);
    PutFlag(21, detectSum);
    PutFlag(22, detectInc);
    PutFlag(23, sendSum);
    PutFlag(24, sendInc);
    PutFlag(25, sendRT);
    WriteHeader(unitId, kType, static_cast<uint16_t>(GetMsgCurrentVersion(kType)), queryId);
    A_GUARD_END
}

void CDetectorTasksMsgR::Dump() const
{
    DumpBegin("CDetectorTasksMsgR");
    std::printf("DetectorId = %u\n", static_cast<unsigned>(GetDetectorId()));
    std::printf("DetectSum  = %s\n", GetDetectSum() ? "Yes" : "No");
    std::printf("DetectInc  = %s\n", GetDetectInc() ? "Yes" : "No");
    std::printf("SendSum    = %s\n", GetSendSum() ? "Yes" : "No");
    std::printf("SendInc    = %s\n", GetSendInc() ? "Yes" : "No");
    std::printf("SendRT     = %s\n", GetSendRT() ? "Yes" : "No");
    DumpEnd("CDetectorTasksMsgR");
}
