/*
 * Creates the traffic light count request from received bytes through CMsg alone.
 */
#include "CConfigGetTrafficLightsCountMsgQ.h"

IMPLEMENT_MSG_CREATOR(CConfigGetTrafficLightsCountMsgQ)

CConfigGetTrafficLightsCountMsgQ::CConfigGetTrafficLightsCountMsgQ(const uint8_t* bytes, int32_t length) : CMsg(bytes, length) {}
