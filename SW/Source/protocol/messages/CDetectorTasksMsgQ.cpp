/*
 * Builds, wraps and prints a query whose only payload is a detector id at 17. The frame gets the
 * type's version-0 length, while the version in the header comes from BuildVersion.
 */
#include "CDetectorTasksMsgQ.h"

#include "MsgBuild.h"
#include "aGuard.h"

#include <cstdio>

IMPLEMENT_MSG_CREATOR(CDetectorTasksMsgQ)

CDetectorTasksMsgQ::CDetectorTasksMsgQ(const uint8_t* bytes, int32_t length) : CMsg(bytes, length) {}

void CDetectorTasksMsgQ::Dump() const
{
    DumpBegin("CDetectorTasksMsgQ");
    std::printf("DetectorId         = %u\n", static_cast<unsigned>(GetDetectorId()));
    DumpEnd("CDetectorTasksMsgQ");
}

CDetectorTasksMsgQ::CDetectorTasksMsgQ(uint32_t unitId, uint32_t detectorId)
    : CMsg(kType, MsgLengthFor(kType, 0))
{
    A_GUARD_BEGIN
    PutU32(17, detectorId);
    WriteHeader(unitId, kType, BuildVersion(kType), NextMsgId());
    A_GUARD_END
}
