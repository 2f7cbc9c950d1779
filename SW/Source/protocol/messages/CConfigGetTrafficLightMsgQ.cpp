/*
 * Creates the one-traffic-light request from received bytes through CMsg alone.
 */
#include "CConfigGetTrafficLightMsgQ.h"

IMPLEMENT_MSG_CREATOR(CConfigGetTrafficLightMsgQ)

CConfigGetTrafficLightMsgQ::CConfigGetTrafficLightMsgQ(const uint8_t* bytes, int32_t length) : CMsg(bytes, length) {}
