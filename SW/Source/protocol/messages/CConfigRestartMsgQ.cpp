/*
 * Passes a received configuration restart request, bytes and length unchanged, to CMsg.
 */
#include "CConfigRestartMsgQ.h"

IMPLEMENT_MSG_CREATOR(CConfigRestartMsgQ)

CConfigRestartMsgQ::CConfigRestartMsgQ(const uint8_t* bytes, int32_t length) : CMsg(bytes, length) {}
