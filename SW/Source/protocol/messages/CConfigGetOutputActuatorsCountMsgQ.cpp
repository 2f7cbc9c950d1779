/*
 * Creates the actuator count request from received bytes through CMsg alone.
 */
#include "CConfigGetOutputActuatorsCountMsgQ.h"

IMPLEMENT_MSG_CREATOR(CConfigGetOutputActuatorsCountMsgQ)

CConfigGetOutputActuatorsCountMsgQ::CConfigGetOutputActuatorsCountMsgQ(const uint8_t* bytes, int32_t length) : CMsg(bytes, length) {}
