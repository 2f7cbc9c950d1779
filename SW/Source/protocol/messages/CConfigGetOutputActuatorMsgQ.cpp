/*
 * Creates the one-actuator request from received bytes through CMsg alone.
 */
#include "CConfigGetOutputActuatorMsgQ.h"

IMPLEMENT_MSG_CREATOR(CConfigGetOutputActuatorMsgQ)

CConfigGetOutputActuatorMsgQ::CConfigGetOutputActuatorMsgQ(const uint8_t* bytes, int32_t length) : CMsg(bytes, length) {}
