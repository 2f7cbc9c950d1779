#include "CConfigSetTimeMsgQ.h"

IMPLEMENT_MSG_CREATOR(CConfigSetTimeMsgQ)

CConfigSetTimeMsgQ::CConfigSetTimeMsgQ(const uint8_t* bytes, int32_t length) : CMsg(bytes, length) {}
