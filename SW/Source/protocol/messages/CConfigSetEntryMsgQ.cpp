#include "CConfigSetEntryMsgQ.h"

IMPLEMENT_MSG_CREATOR(CConfigSetEntryMsgQ)

CConfigSetEntryMsgQ::CConfigSetEntryMsgQ(const uint8_t* bytes, int32_t length) : CMsg(bytes, length) {}
