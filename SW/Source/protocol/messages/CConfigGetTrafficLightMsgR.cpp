/*
 * Supplies the traffic light reply's creator; its constructors are inherited.
 */
#include "CConfigGetTrafficLightMsgR.h"

IMPLEMENT_MSG_CREATOR(CConfigGetTrafficLightMsgR)
