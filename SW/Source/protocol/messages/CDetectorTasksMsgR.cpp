/*
 * Builds, wraps and prints the answer to a tasks query, leaving the payload work to the base class
 * through PutTasks and DumpTasks.
 */
#include "CDetectorTasksMsgR.h"

#include "MsgFields.h"
#include "aGuard.h"

IMPLEMENT_MSG_CREATOR(CDetectorTasksMsgR)

CDetectorTasksMsgR::CDetectorTasksMsgR(const uint8_t* bytes, int32_t length) : CDetectorTasksMsg(bytes, length) {}

CDetectorTasksMsgR::CDetectorTasksMsgR(uint32_t unitId, uint32_t queryId, uint32_t detectorId, bool detectSum, bool detectInc, bool sendSum, bool sendInc, bool sendRT)
    : CDetectorTasksMsg(kType, MsgLengthFor(kType, GetMsgCurrentVersion(kType)))
{
    A_GUARD_BEGIN
    PutTasks(detectorId, detectSum, detectInc, sendSum, sendInc, sendRT);
    // The query's id is used here instead of a new one, which ties the answer to its question.
    WriteHeader(unitId, kType, static_cast<uint16_t>(GetMsgCurrentVersion(kType)), queryId);
    A_GUARD_END
}

void CDetectorTasksMsgR::Dump() const
{
    DumpTasks("CDetectorTasksMsgR", "DetectorId");
}
