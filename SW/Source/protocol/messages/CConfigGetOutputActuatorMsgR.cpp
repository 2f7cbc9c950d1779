/*
 * Creates the one-actuator reply from received bytes, which go to the record template.
 */
#include "CConfigGetOutputActuatorMsgR.h"

IMPLEMENT_MSG_CREATOR(CConfigGetOutputActuatorMsgR)

CConfigGetOutputActuatorMsgR::CConfigGetOutputActuatorMsgR(const uint8_t* bytes, int32_t length)
    : TOutputActuatorRecordMsg(bytes, length)
{
}
