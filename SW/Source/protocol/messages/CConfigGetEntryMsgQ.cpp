#include "CConfigGetEntryMsgQ.h"

IMPLEMENT_MSG_CREATOR(CConfigGetEntryMsgQ)

CConfigGetEntryMsgQ::CConfigGetEntryMsgQ(const uint8_t* bytes, int32_t length) : CMsg(bytes, length) {}
