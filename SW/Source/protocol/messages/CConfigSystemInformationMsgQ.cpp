/*
 * Passes a received system information request, bytes and length unchanged, to CMsg.
 */
#include "CConfigSystemInformationMsgQ.h"

IMPLEMENT_MSG_CREATOR(CConfigSystemInformationMsgQ)

CConfigSystemInformationMsgQ::CConfigSystemInformationMsgQ(const uint8_t* bytes, int32_t length) : CMsg(bytes, length) {}
