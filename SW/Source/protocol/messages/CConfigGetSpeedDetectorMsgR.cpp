/*
 * Supplies the speed detector reply's creator; its constructors are inherited.
 */
#include "CConfigGetSpeedDetectorMsgR.h"

IMPLEMENT_MSG_CREATOR(CConfigGetSpeedDetectorMsgR)
