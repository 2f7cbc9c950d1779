/*
 * Passes a received output actuator removal request, bytes and length unchanged, to CMsg.
 */
#include "CConfigRemoveOutputActuatorMsgQ.h"

IMPLEMENT_MSG_CREATOR(CConfigRemoveOutputActuatorMsgQ)

CConfigRemoveOutputActuatorMsgQ::CConfigRemoveOutputActuatorMsgQ(const uint8_t* bytes, int32_t length) : CMsg(bytes, length) {}
