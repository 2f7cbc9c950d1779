#include "CConfigSetTrafficLightMsgQ.h"

IMPLEMENT_MSG_CREATOR(CConfigSetTrafficLightMsgQ)

CConfigSetTrafficLightMsgQ::CConfigSetTrafficLightMsgQ(const uint8_t* bytes, int32_t length)
    : CTrafficLightRecordMsg(bytes, length)
{
}

bool CConfigSetTrafficLightMsgQ::DowngradeLayout(int32_t fromVersion, int32_t toVersion)
{
    if (fromVersion != 1 || toVersion != 0) return false;
    return DowngradeAt(kRecordOffset);
}
