#include "CConfigRestoreFirmwareMsgQ.h"

IMPLEMENT_MSG_CREATOR(CConfigRestoreFirmwareMsgQ)

CConfigRestoreFirmwareMsgQ::CConfigRestoreFirmwareMsgQ(const uint8_t* bytes, int32_t length) : CMsg(bytes, length) {}
