#include "CConfigLoginMsgQ.h"

IMPLEMENT_MSG_CREATOR(CConfigLoginMsgQ)

CConfigLoginMsgQ::CConfigLoginMsgQ(const uint8_t* bytes, int32_t length) : CMsg(bytes, length) {}
