/*
 * Builds, receives and prints the query that sets one detector's tasks. The layout of the id and
 * flags belongs to the base class: PutTasks writes them here and DumpTasks prints them, so the
 * field offsets stay out of this class.
 */
#include "CSetDetectorTasksMsgQ.h"

#include "MsgBuild.h"
#include "aGuard.h"

IMPLEMENT_MSG_CREATOR(CSetDetectorTasksMsgQ)

CSetDetectorTasksMsgQ::CSetDetectorTasksMsgQ(const uint8_t* bytes, int32_t length) : CDetectorTasksMsg(bytes, length) {}

void CSetDetectorTasksMsgQ::Dump() const
{
    DumpTasks("CSetDetectorTasksMsgQ", "DetectId");
}

CSetDetectorTasksMsgQ::CSetDetectorTasksMsgQ(uint32_t unitId, uint32_t detectorId, bool detectSum, bool detectInc,
                                             bool sendSum, bool sendInc, bool sendRT)
    : CDetectorTasksMsg(kType, MsgLengthFor(kType, 0))
{
    A_GUARD_BEGIN
    PutTasks(detectorId, detectSum, detectInc, sendSum, sendInc, sendRT);
    WriteHeader(unitId, kType, BuildVersion(kType), NextMsgId());
    A_GUARD_END
}
