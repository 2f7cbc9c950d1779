#include "CConfigRemoveDetectorMsgQ.h"

IMPLEMENT_MSG_CREATOR(CConfigRemoveDetectorMsgQ)

CConfigRemoveDetectorMsgQ::CConfigRemoveDetectorMsgQ(const uint8_t* bytes, int32_t length) : CMsg(bytes, length) {}
