#include "CSetDetectorTasksMsgQ.h"

IMPLEMENT_MSG_CREATOR(CSetDetectorTasksMsgQ)

CSetDetectorTasksMsgQ::CSetDetectorTasksMsgQ(const uint8_t* bytes, int32_t length) : CDetectorTasksMsg(bytes, length) {}

void CSetDetectorTasksMsgQ::Dump() const
{
    DumpTasks("CSetDetectorTasksMsgQ", "DetectId");
}
