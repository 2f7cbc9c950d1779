#include "CConfigPingMsgQ.h"

IMPLEMENT_MSG_CREATOR(CConfigPingMsgQ)

CConfigPingMsgQ::CConfigPingMsgQ(const uint8_t* bytes, int32_t length) : CMsg(bytes, length) {}
