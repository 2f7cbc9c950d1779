/*
 * Passes a received password change request, bytes and length unchanged, to CMsg.
 */
#include "CConfigPasswordChangeMsgQ.h"

IMPLEMENT_MSG_CREATOR(CConfigPasswordChangeMsgQ)

CConfigPasswordChangeMsgQ::CConfigPasswordChangeMsgQ(const uint8_t* bytes, int32_t length) : CMsg(bytes, length) {}
