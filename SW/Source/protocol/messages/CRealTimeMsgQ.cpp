/*
 * Builds, wraps and prints a query for one detector, whose id is the whole payload. The id is
 * stored at 17 first, then WriteHeader adds the version and a new message id.
 */
#include "CRealTimeMsgQ.h"

#include "MsgBuild.h"
#include "aGuard.h"

#include <cstdio>

IMPLEMENT_MSG_CREATOR(CRealTimeMsgQ)

CRealTimeMsgQ::CRealTimeMsgQ(const uint8_t* bytes, int32_t length) : CMsg(bytes, length) {}

void CRealTimeMsgQ::Dump() const
{
    DumpBegin("CRealTimeMsgQ");
    std::printf("Id = %u\n", static_cast<unsigned>(GetDetectorId()));
    DumpEnd("CRealTimeMsgQ");
}

CRealTimeMsgQ::CRealTimeMsgQ(uint32_t unitId, uint32_t detectorId)
    : CMsg(kType, MsgLengthFor(kType, 0))
{
    A_GUARD_BEGIN
    PutU32(17, detectorId);
    WriteHeader(unitId, kType, BuildVersion(kType), NextMsgId());
    A_GUARD_END
}
