/*
 * Passes a received configuration logout request, bytes and length unchanged, to CMsg.
 */
#include "CConfigLogoutMsgQ.h"

IMPLEMENT_MSG_CREATOR(CConfigLogoutMsgQ)

CConfigLogoutMsgQ::CConfigLogoutMsgQ(const uint8_t* bytes, int32_t length) : CMsg(bytes, length) {}
