/*
 * Passes a received output actuator request to TOutputActuatorRecordMsg; the sending constructor
 * is a template.
 */
#include "CConfigSetOutputActuatorMsgQ.h"

IMPLEMENT_MSG_CREATOR(CConfigSetOutputActuatorMsgQ)

CConfigSetOutputActuatorMsgQ::CConfigSetOutputActuatorMsgQ(const uint8_t* bytes, int32_t length)
    : TOutputActuatorRecordMsg(bytes, length)
{
}
