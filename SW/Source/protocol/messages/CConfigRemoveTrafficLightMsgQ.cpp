/*
 * Passes a received traffic light removal request, bytes and length unchanged, to CMsg.
 */
#include "CConfigRemoveTrafficLightMsgQ.h"

IMPLEMENT_MSG_CREATOR(CConfigRemoveTrafficLightMsgQ)

CConfigRemoveTrafficLightMsgQ::CConfigRemoveTrafficLightMsgQ(const uint8_t* bytes, int32_t length) : CMsg(bytes, length) {}
