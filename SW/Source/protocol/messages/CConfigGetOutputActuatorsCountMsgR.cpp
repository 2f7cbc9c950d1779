/*
 * Creates the actuator count reply from received bytes through CMsg alone.
 */
#include "CConfigGetOutputActuatorsCountMsgR.h"

IMPLEMENT_MSG_CREATOR(CConfigGetOutputActuatorsCountMsgR)

CConfigGetOutputActuatorsCountMsgR::CConfigGetOutputActuatorsCountMsgR(const uint8_t* bytes, int32_t length) : CMsg(bytes, length) {}
